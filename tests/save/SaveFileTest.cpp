// The save file layout and its checks, in-process: the header and the character
// tween encoding, names with folders and names that climb out of the save folder,
// file times, and game saves cut or patched by hand that must be refused with
// the running game left exactly as it was.
#include "common/FileBytes.h"
#include "interpreter/ScriptHarness.h"
#include "resources/Serializer.h"
#include "save/SaveData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

using quorvel::test::ReadBytes;
using quorvel::test::WriteBytes;

// Every variable of the store and the script position, as one comparable text.
std::string Snapshot(CScriptHarness& h)
{
    std::string text;
    for (auto& [name, value] : h.script->GetVariables().Collect(""))
        text += name + "=" + value + "\n";
    const CMainScript::CCaret& caret = h.script->GetCaret();
    text += caret.file + ":" + std::to_string(caret.index) + ":" + std::to_string(caret.state) + ":"
            + std::to_string(caret.inserted.size()) + ":" + std::to_string(h.script->GetCallDepth()) + "\n";
    for (auto& [id, blocks] : h.script->GetLayerRecords().Get())
        text += id + "#" + std::to_string(blocks.size()) + "\n";
    return text;
}

const char kGame[] = "[var name=f.score data=7][var name=g.best data=9][call label=inner][stop]\n"
                     "*inner\n"
                     "[var name=f.depth data=1]some text[save file=slot.dat][var name=f.after data=1][stop]\n";

} // namespace

TEST(SaveFile, HeaderKindVersionAndNumberedStream)
{
    CScriptHarness h({{"main.iet", kGame}});
    h.Run(5);
    const std::string game = ReadBytes(h.Dir() / "slot.dat");
    const std::string global = ReadBytes(h.Dir() / "saveg.dat");
    ASSERT_GT(game.size(), 8u);
    ASSERT_GT(global.size(), 8u);
    EXPECT_EQ(game.substr(0, 8), std::string("BOWS\xE8\x03\x00\x00", 8));
    EXPECT_EQ(global.substr(0, 8), std::string("BOWG\xE8\x03\x00\x00", 8));

    // The stream is a numbered serializer stream: the caret, the game variables
    // (without "g." ones) and the global file's "g." variables read back.
    CSerializer s;
    s.Load(game.data() + 8, game.size() - 8);
    CMainScript::CCaret caret;
    ASSERT_TRUE(s.Read(caret, 3));
    EXPECT_EQ(caret.file, "main.iet");
    std::deque<CMainScript::CCaret> stack;
    ASSERT_TRUE(s.Read(stack, 4));
    EXPECT_EQ(stack.size(), 1u);
    std::vector<std::string> macros;
    EXPECT_TRUE(s.Read(macros, 36));
    EXPECT_EQ(macros, std::vector<std::string>{"macro.iet"});
    EXPECT_FALSE(s.HasField(29)); // no music recorded
    EXPECT_TRUE(s.HasField(31));  // the save tag writes the backlog
    EXPECT_FALSE(s.HadShortRead());

    CSerializer g;
    g.Load(global.data() + 8, global.size() - 8);
    std::map<std::string, std::string> globals;
    ASSERT_TRUE(g.Read(globals, 2));
    EXPECT_EQ(globals["g.best"], "9");
    std::map<std::string, std::set<int32_t>> marks;
    ASSERT_TRUE(g.Read(marks, 1));
    EXPECT_FALSE(marks["main.iet"].empty());
}

TEST(SaveFile, TweenSettingsUseTheirOwnFieldNumbersWhileASaveDataLives)
{
    CTextRenderer::CTweenInfo info;
    info.param = 2;
    info.entire = true;
    info.ease = 7;
    info.diff = -255;
    info.msec = 300;
    info.delay = 40;
    info.randomdelay = true;
    info.yoyo = 3;
    info.direction = 1;
    auto write = [&info] {
        CSerializer s;
        s.WriteExtended(std::any(&info), 1);
        const CBinaryStream::CMemoryInfo& m = s.Finish();
        return std::string(reinterpret_cast<const char*>(m.data), m.size);
    };
    std::string bytes;
    {
        CSaveData data;
        bytes = write();
        CSerializer r;
        r.Load(bytes.data(), bytes.size());
        CTextRenderer::CTweenInfo back;
        ASSERT_TRUE(r.ReadExtended(std::any(&back), 1));
        EXPECT_EQ(back.param, 2);
        EXPECT_TRUE(back.entire);
        EXPECT_EQ(back.ease, 7);
        EXPECT_EQ(back.diff, -255);
        EXPECT_EQ(back.msec, 300);
        EXPECT_EQ(back.delay, 40);
        EXPECT_TRUE(back.randomdelay);
        EXPECT_EQ(back.yoyo, 3);
        EXPECT_EQ(back.direction, 1);
        EXPECT_FALSE(r.HadShortRead());
    }
    // The nested block: a table of nine fields, numbers 1..9 with the member each
    // one names at its recorded position.
    const size_t nested = 4 + 4 + 8 * 4; // outer table (one field), block length
    ASSERT_GT(bytes.size(), nested + 4 + 9 * 8);
    auto word = [&bytes](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const size_t block = 4 + 8 + 4; // table count, one pair, block length
    EXPECT_EQ(word(block), 9u);
    const int32_t expected[][2] = {{1, 1}, {2, 3}, {3, -255}, {4, 7}, {5, 2}, {6, 40}, {7, 300}};
    for (const auto& [field, value] : expected) {
        EXPECT_EQ(word(block + 4 + (field - 1) * 8), uint32_t(field));
        const uint32_t position = word(block + 8 + (field - 1) * 8);
        if (field == 1)
            EXPECT_EQ(uint8_t(bytes[block + position]), uint8_t(value)) << field;
        else
            EXPECT_EQ(int32_t(word(block + position)), value) << field;
    }
    // Once the save data is gone its extension is gone too: the value is then an
    // empty block.
    const std::string after = write();
    EXPECT_LT(after.size(), bytes.size());
}

TEST(SaveFile, NamesStayInsideTheSaveFolder)
{
    // A backslash in a tag's value is written twice.
    CScriptHarness h({{"main.iet", "[save file=\"save\\\\001.dat\"][save file=\"..\\\\out.dat\"]"
                                   "[save file=\"a/../b\\\\c\\\\002.dat\"][stop]"}});
    h.Run(5);
    EXPECT_TRUE(std::filesystem::is_regular_file(h.Dir() / "save" / "001.dat"));
    EXPECT_TRUE(std::filesystem::is_regular_file(h.Dir() / "b" / "c" / "002.dat"));
    EXPECT_FALSE(std::filesystem::exists(h.Dir().parent_path() / "out.dat"));
    EXPECT_TRUE(h.LogHas("..\\out.dat")) << "the refusal names the path";

    std::string time;
    EXPECT_TRUE(CSaveData::FileTime("missing.dat", "", time).Failed());
    EXPECT_TRUE(time.empty());
    ASSERT_FALSE(CSaveData::FileTime("save\\001.dat", "yy-M-d", time).Failed());
    EXPECT_EQ(std::count(time.begin(), time.end(), '-'), 2) << time;
}

// Every cut of a real save, a wrong kind and versions outside the range are
// refused, and the game keeps every variable and its place; versions inside the
// range load.
TEST(SaveFile, DamagedSavesAreRefusedAndTheGameGoesOn)
{
    CScriptHarness h({{"main.iet", kGame}, {"other.iet", "[var name=f.score data=1][stop]"}});
    h.Run(5);
    const std::string good = ReadBytes(h.Dir() / "slot.dat");
    ASSERT_GT(good.size(), 100u);
    ASSERT_FALSE(h.script->Goto("other.iet", "").Failed());
    h.Run(5);
    ASSERT_EQ(h.Var("f.score"), "1");

    const std::string before = Snapshot(h);
    auto refused = [&](const std::string& bytes) {
        WriteBytes(h.Dir() / "bad.dat", bytes);
        bool failed = h.script->LoadFile("bad.dat").Failed();
        EXPECT_EQ(Snapshot(h), before);
        return failed;
    };
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(refused(good.substr(0, cut))) << "cut at " << cut;
    std::string kind = good;
    kind[3] = 'Q';
    EXPECT_TRUE(refused(kind));
    for (int32_t version : {999, 1100, -1000, 0}) {
        std::string patched = good;
        std::memcpy(patched.data() + 4, &version, 4);
        EXPECT_TRUE(refused(patched)) << version;
    }
    // Files made for other purposes.
    EXPECT_TRUE(refused(std::string("BOW")));
    EXPECT_TRUE(refused(std::string("PNG\x89\x00\x00\x00\x00\x00", 9)));

    std::string newer = good;
    const int32_t version = 1050;
    std::memcpy(newer.data() + 4, &version, 4);
    WriteBytes(h.Dir() / "newer.dat", newer);
    EXPECT_FALSE(h.script->LoadFile("newer.dat").Failed());
    EXPECT_EQ(h.Var("f.after"), "") << "the variables are those of the save";
    EXPECT_EQ(h.Var("f.score"), "7");
    EXPECT_EQ(h.Var("f.depth"), "1");
    EXPECT_EQ(h.script->GetCallDepth(), 1u);
    h.Run(5);
    EXPECT_EQ(h.Var("f.after"), "1");

    // A game save under the global file's name is not taken for one by the reset
    // that reads that file (it would reset the game from inside its reset).
    WriteBytes(h.Dir() / "saveg.dat", good);
    EXPECT_FALSE(h.script->Initialize());
    EXPECT_EQ(h.script->GetCaret().index, 0);
    EXPECT_EQ(h.script->GetCallDepth(), 0u);
}
