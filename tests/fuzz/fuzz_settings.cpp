// Start-up inputs from outside: the same bytes as system.ini (parsed and stored
// into the settings), as a command line (with the platform switches read from
// it) and as a headless input script. None of them may crash, hang or read out
// of bounds, whatever the bytes.
#include "app/CommandLine.h"
#include "app/Ini.h"
#include "app/LaunchOptions.h"
#include "app/Startup.h"
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "platform/headless/InputScript.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    static bool quiet = CScriptLog::Instance().OpenFile("/dev/null").Succeeded();
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);

    CIni ini;
    ini.Parse(text);
    StoreIniSettings(ini);
    CDynamicVariables::Destroy();

    SLaunchOptions options;
    SLaunchOptions::Parse(ParseCommandLine(text), options).Ignore(); // failing is an expected outcome

    CInputScript script;
    script.Parse(text, "fuzz").Ignore();
    CScriptLog::Instance().ClearRecent();
    return 0;
}
