// A UTF-8 byte-order mark at the start of a script, macro.iet, system.ini or
// tag.ini is skipped, so the first label, section or key still counts; a Shift_JIS
// game says that such a script looks like UTF-8.
#include "app/Startup.h"
#include "base/DynamicVariables.h"
#include "resources/Disk.h"
#include "script/ScriptStore.h"
#include "script/TagConfig.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

class ByteOrderMarkTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        CDisk::SetCurrentDirectory(CDisk::FromNative(tmp));
    }
};

} // namespace

TEST_F(ByteOrderMarkTest, SkippedAtTheStartOfEachTextFileKind)
{
    // Each kind: its file, a text whose first line matters, and what the engine read
    // from it (empty when the first line was lost).
    auto scriptLabel = [](const char* file, const char* label) {
        return [file, label](std::vector<std::string>& log, int charset) {
            CScriptStore store;
            store.SetCharset(charset);
            store.SetLogger(
                [&log](int level, const std::string& text) { log.push_back(std::to_string(level) + " " + text); });
            std::string name = file;
            return store.Load(name).Succeeded() && store.FindLabel(name, label) == 0 ? std::string(label)
                                                                                     : std::string();
        };
    };
    struct Case {
        const char* file;
        std::string text;
        std::string expected;
        std::function<std::string(std::vector<std::string>&, int)> read;
    } cases[] = {
        {"main.iet", "*start\n[exit]\n", "start", scriptLabel("main.iet", "start")},
        {"macro.iet", "*remember\n[return]\n", "remember", scriptLabel("macro.iet", "remember")},
        {"system.ini", "[WINDOW]\nWIDTH=96\n", "96",
         [](std::vector<std::string>&, int) {
             LoadSystemIni();
             return std::to_string(CDynamicVariables::Instance().GetInt("ini.Width"));
         }},
        {"tag.ini", "[remember]\n0=value\n", "value",
         [](std::vector<std::string>&, int charset) {
             CTagConfig config(charset);
             return config.Load("tag.ini").Failed() ? std::string("<none>") : config.Get("remember", "0");
         }},
    };
    for (const Case& c : cases) {
        for (int charset : {0, 2}) {
            for (bool bom : {false, true}) {
                Write(c.file, (bom ? kBom : "") + c.text);
                std::vector<std::string> log;
                EXPECT_EQ(c.read(log, charset), c.expected) << c.file << " charset " << charset << " bom " << bom;
                // Only a Shift_JIS game's script with a mark is reported, once, as a warning.
                bool script = std::string(c.file).ends_with(".iet");
                ASSERT_EQ(log.size(), script && bom && charset == 0 ? 1u : 0u) << c.file;
                if (!log.empty()) {
                    EXPECT_EQ(log[0].rfind(std::string("2 ") + c.file + ": ", 0), 0u) << log[0];
                }
            }
        }
    }
}

TEST_F(ByteOrderMarkTest, ShiftJisGameWithMarksRuns)
{
    Write("game/system.ini", kBom + "[WINDOW]\nWIDTH=96\nHEIGHT=64\n");
    Write("game/tag.ini", kBom + "[remember]\n0=value\n");
    Write("game/macro.iet", kBom + "*remember\n[var name=f.remembered data=$value]\n[return]\n");
    // The first line is a label the script jumps back to.
    Write("game/main.iet", kBom
                               + "*start\n[if estimate=\"f.again == 1\"][exit][/if]\n[var name=f.again data=1]\n"
                                 "remember hello\n[jump label=start]\n");
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 30"), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.remembered"], "hello");
    EXPECT_EQ(vars["f.again"], "1");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("client 96x64"), std::string::npos) << log;
    EXPECT_EQ(log.find("見つかりません"), std::string::npos) << log;
    EXPECT_EQ(log.find("未知のタグ"), std::string::npos) << log;
    // Both scripts are named as looking like UTF-8.
    for (const char* file : {"main.iet: ", "macro.iet: "})
        EXPECT_NE(log.find(std::string(file) + "ファイルの先頭に UTF-8 の BOM があります"), std::string::npos)
            << file << "\n"
            << log;
    EXPECT_EQ(log.find("ended after 30 frames"), std::string::npos) << log; // the script exited
}
