// Fuzz target for game saves: a valid header ("BOW", kind 'S', version 1000) and
// then the fuzzer's bytes as the stream, loaded into a running interpreter. A
// save that is refused must leave the game exactly as it was; one that loads
// must leave an interpreter that runs on. Probe tags stand in for every tag no
// part of a save may run (files, saves, loads, variables, resets, Lua chunks):
// one that runs while the save loads, or afterwards with a block the game's own
// scripts do not hold, stops the fuzzer.
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "display/Tween.h"
#include "interpreter/MainScript.h"
#include "resources/Disk.h"
#include "script/QelVariables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace quorvel;

namespace {

// The game every input is loaded into: two scripts, one of them called, with
// variables of every kind.
const char kMain[] = "[var name=f.a data=1][var name=g.b data=2][var name=s.c data=3][call file=sub.iet]"
                     "[var name=f.end data=1][stop]";
const char kSub[] = "[lyc id=bg file=none.png]text[rp][var name=f.sub data=1][stop]";

// Tags outside every place of a save: no record, queue or handler may run them.
const char* const kProbed[] = {"file",     "save",     "load",   "var",    "reset",    "exit", "lua",
                               "macroadd", "macrodel", "savess", "takess", "autosave", "tag",  "ime"};

// The blocks of the game's scripts that the probes stand in for, as name and
// attributes in order: the game may still run these after a load.
const char* const kGameBlocks[] = {"var data=1 name=f.a", "var data=2 name=g.b", "var data=3 name=s.c",
                                   "var data=1 name=f.end", "var data=1 name=f.sub"};

std::string Describe(const CScriptBlock& block)
{
    std::string text = block.name;
    for (const auto& [name, value] : block.attributes)
        text += " " + name + "=" + value;
    return text;
}

std::string Snapshot(CMainScript& script)
{
    std::string text;
    for (auto& [name, value] : script.GetVariables().Collect(""))
        text += name + "=" + value + "\n";
    const CMainScript::CCaret& caret = script.GetCaret();
    text += caret.file + ":" + std::to_string(caret.index) + ":" + std::to_string(caret.state) + ":"
            + std::to_string(caret.inserted.size()) + ":" + std::to_string(script.GetCallDepth()) + "\n";
    for (auto& [id, blocks] : script.GetLayerRecords().Get())
        text += id + "#" + std::to_string(blocks.size()) + "\n";
    return text;
}

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("quorvel-fuzz-save-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "main.iet", std::ios::binary) << kMain;
        std::ofstream(dir / "sub.iet", std::ios::binary) << kSub;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return dir;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = CScriptLog::Instance().OpenFile("/dev/null").Succeeded();
    (void)quiet;
    const std::filesystem::path& dir = Folder();
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetString("ini.Charset", "utf-8");
    settings.SetString("GameDataPath", CDisk::FromNative(dir.string()));
    settings.SetString("SaveDataPath", CDisk::FromNative(dir.string()));
    CDisk::SetCurrentDirectory(CDisk::FromNative(dir.string()));
    // Files the game writes are kept from one input to the next out of the way.
    for (const char* name : {"saveg.dat", "system.dat", "autosave.dat"})
        std::filesystem::remove(dir / name);
    {
        std::string bytes("BOWS\xE8\x03\x00\x00", 8);
        bytes.append(reinterpret_cast<const char*>(data), size);
        std::ofstream(dir / "fuzz.dat", std::ios::binary) << bytes;
    }

    CMainScript script(nullptr, nullptr);
    script.Seed(1);
    if (script.Initialize())
        std::abort();
    for (uint32_t frame = 1; frame <= 3; ++frame)
        script.Update(frame * 16);
    const std::string before = Snapshot(script);
    bool loading = true;
    for (const char* name : kProbed) {
        script.AddTag(name, [&loading](const CScriptBlock& block, bool) {
            const std::string text = Describe(block);
            bool known = false;
            for (const char* game : kGameBlocks)
                known = known || text == game;
            if (loading || !known) {
                std::fprintf(stderr, "a save ran [%s] %s\n", text.c_str(),
                             loading ? "while it loaded" : "after it loaded");
                std::abort();
            }
            return ETagFlow::Continue;
        });
    }
    const bool refused = script.LoadFile("fuzz.dat").Failed();
    loading = false;
    if (refused) {
        if (Snapshot(script) != before) {
            std::fprintf(stderr, "a refused save changed the game\n");
            std::abort();
        }
    } else {
        for (uint32_t frame = 4; frame <= 6; ++frame)
            script.Update(frame * 16);
    }
    CTweenRegistry::Instance().clear();
    CScriptLog::Instance().ClearRecent();
    return 0;
}
