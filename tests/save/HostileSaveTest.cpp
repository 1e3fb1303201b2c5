// Saves made by hand to attack the player: blocks outside what their place may
// hold (the queue of a script position, the handler slots, the replay records),
// script positions outside the script or in states no save is written in, loads
// that would cause loads, the engine's own files named by the save tag, and save
// files too large to read. Each is refused with a level-1 message and the game
// goes on as it was; the last test runs the engine program on such a save.
#include "common/FileBytes.h"
#include "interpreter/GameState.h"
#include "interpreter/ScriptHarness.h"
#include "resources/Serializer.h"

#include "base/Limits.h"
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

using quorvel::test::ReadBytes;
using quorvel::test::WriteBytes;

CScriptBlock Tag(const std::string& name, CScriptBlock::Attributes attributes = {})
{
    CScriptBlock block(CScriptBlock::KIND_TAG, 1, name);
    block.attributes = std::move(attributes);
    return block;
}

// The bytes of a game save: the header, then the fields the function writes.
std::string GameSave(const std::function<void(CSerializer&)>& fields)
{
    CSerializer s;
    fields(s);
    const CBinaryStream::CMemoryInfo& m = s.Finish();
    std::string bytes("BOWS\xE8\x03\x00\x00", 8);
    bytes.append(reinterpret_cast<const char*>(m.data), m.size);
    return bytes;
}

// A save that goes on in after.iet, with `change` applied to its record first.
std::string SaveGoingTo(const std::function<void(CMainScript::CCaret&, CSerializer&)>& change)
{
    return GameSave([&](CSerializer& s) {
        CMainScript::CCaret caret;
        caret.file = "after.iet";
        change(caret, s);
        s.Write(caret, 3);
    });
}

// The game the saves are loaded into: it stops in main.iet; after.iet is where
// a save that loads goes on.
const char kMain[] = "[var name=f.x data=1][stop]";
const char kAfter[] = "[var name=f.after data=1][stop]";

std::string Snapshot(CScriptHarness& h)
{
    std::string text;
    for (auto& [name, value] : h.script->GetVariables().Collect(""))
        text += name + "=" + value + "\n";
    const CMainScript::CCaret& caret = h.script->GetCaret();
    text += caret.file + ":" + std::to_string(caret.index) + ":" + std::to_string(caret.state) + ":"
            + std::to_string(caret.inserted.size()) + ":" + std::to_string(h.script->GetCallDepth());
    return text;
}

} // namespace

// The queue of a script position, the handler slots and the records each take
// only what their own tags put there; one block outside that refuses the save.
TEST(HostileSave, ABlockOutsideItsPlaceRefusesTheWholeSave)
{
    const CScriptBlock erase = Tag("file", {{"command", "delete"}, {"target", "save/victim.dat"}});
    const CScriptBlock inject = Tag("var", {{"name", "g.injected"}, {"data", "yes"}});
    using Change = std::function<void(CMainScript::CCaret&, CSerializer&)>;
    struct Case {
        const char* what;
        Change change;
    } cases[] = {
        {"queue: delete a file, set a variable",
         [&](CMainScript::CCaret& c, CSerializer&) {
             c.inserted = {erase, inject};
         }},
        {"queue: load this save",
         [](CMainScript::CCaret& c, CSerializer&) {
             c.inserted = {Tag("load", {{"file", "hostile.dat"}})};
         }},
        {"queue: a handler copy naming a tag no handler may name",
         [&](CMainScript::CCaret& c, CSerializer&) {
             CScriptBlock copy = erase;
             copy.attributes["handler"] = "file";
             c.inserted = {copy};
         }},
        {"queue of a call-stack position",
         [&](CMainScript::CCaret&, CSerializer& s) {
             CMainScript::CCaret below;
             below.file = "after.iet";
             below.inserted = {inject};
             s.Write(std::deque<CMainScript::CCaret>{below}, 4);
         }},
        {"key handler that is no setonpush block",
         [&](CMainScript::CCaret&, CSerializer& s) {
             s.Write(std::map<int32_t, CScriptBlock>{{13, erase}}, 56);
         }},
        {"mode handler naming the var tag",
         [](CMainScript::CCaret&, CSerializer& s) {
             s.Write(Tag("setonautomodein", {{"handler", "var"}, {"name", "g.injected"}, {"data", "yes"}}), 40);
         }},
        {"direction handler set by another tag",
         [](CMainScript::CCaret&, CSerializer& s) {
             s.Write(Tag("setonpush", {{"label", "x"}}), 33);
         }},
        {"layer click handler naming the file tag",
         [&](CMainScript::CCaret&, CSerializer& s) {
             CScriptBlock click = erase;
             click.name = "setonclick";
             click.attributes["handler"] = "file";
             s.Write(std::map<std::string, std::vector<CScriptBlock>>{{"bg", {click}}}, 26);
         }},
        {"text link naming the save tag",
         [](CMainScript::CCaret&, CSerializer& s) {
             s.Write(
                 std::map<std::string, std::vector<CScriptBlock>>{
                     {"", {Tag("link", {{"handler", "save"}, {"file", "x.dat"}})}}},
                 24);
         }},
        {"layer record holding a var tag",
         [&](CMainScript::CCaret&, CSerializer& s) {
             s.Write(std::map<std::string, std::vector<CScriptBlock>>{{"bg", {Tag("lyc", {{"id", "bg"}}), inject}}},
                     26);
         }},
        {"layer record holding a movie (a video tag without id)",
         [&](CMainScript::CCaret&, CSerializer& s) {
             s.Write(std::map<std::string, std::vector<CScriptBlock>>{{"bg", {Tag("video", {{"file", "m.webm"}})}}},
                     26);
         }},
        {"music record holding a delete",
         [&](CMainScript::CCaret&, CSerializer& s) {
             s.Write(true, 28);
             s.Write(erase, 29);
         }},
    };
    for (const Case& c : cases) {
        CScriptHarness h({{"main.iet", kMain}, {"after.iet", kAfter}, {"save/victim.dat", "keep me"}});
        h.Run(3);
        WriteBytes(h.Dir() / "hostile.dat", SaveGoingTo(c.change));
        const std::string before = Snapshot(h);
        EXPECT_TRUE(h.script->LoadFile("hostile.dat").Failed()) << c.what;
        EXPECT_EQ(Snapshot(h), before) << c.what;
        EXPECT_TRUE(h.LogHas("\"hostile.dat\" は読み込みません")) << c.what;
        h.Run(5);
        EXPECT_EQ(ReadBytes(h.Dir() / "save/victim.dat"), "keep me") << c.what;
        EXPECT_EQ(h.Var("g.injected"), "") << c.what;
        EXPECT_EQ(h.Var("f.after"), "") << c.what;
        EXPECT_EQ(h.script->GetCaret().file, "main.iet") << c.what;
    }

    // What the engine itself puts there loads: the rest of an overflowed page, a
    // handler copy naming a macro of the game, handlers their own tags set.
    CScriptHarness h(
        {{"main.iet", kMain}, {"after.iet", kAfter}, {"macro.iet", "*mark\n[var name=f.mark data=1][return]\n"}});
    h.Run(3);
    WriteBytes(
        h.Dir() / "fine.dat", SaveGoingTo([](CMainScript::CCaret& c, CSerializer& s) {
            c.inserted = {Tag("rp"), CScriptBlock(CScriptBlock::KIND_TEXT, 1, "rest"),
                          Tag("mark", {{"handler", "mark"}})};
            s.Write(std::map<int32_t, CScriptBlock>{{13, Tag("setonpush", {{"label", "x"}, {"call", "1"}})}}, 56);
            s.Write(Tag("setonautomodein", {{"handler", "calllua"}, {"function", "f"}}), 40);
        }));
    EXPECT_FALSE(h.script->LoadFile("fine.dat").Failed());
    h.Run(5);
    EXPECT_EQ(h.Var("f.mark"), "1");
    EXPECT_EQ(h.Var("f.after"), "1");
}

// Script positions: an index past the end or below zero, and states a save is
// never written in, refuse the save, in the current position and in the call
// stack; the end of the file itself is a place the game can be.
TEST(HostileSave, ScriptPositionsTheGameCannotBeAtAreRefused)
{
    using Change = std::function<void(CMainScript::CCaret&)>;
    struct Case {
        const char* what;
        Change change;
        bool inCallStack;
        bool refused;
    } cases[] = {
        {"index 2147483647", [](CMainScript::CCaret& c) { c.index = 2147483647; }, false, true},
        {"index -5", [](CMainScript::CCaret& c) { c.index = -5; }, false, true},
        {"state quit", [](CMainScript::CCaret& c) { c.state = STATE_QUIT; }, false, true},
        {"state save-or-load", [](CMainScript::CCaret& c) { c.state = STATE_SAVE_LOAD; }, false, true},
        {"state 9", [](CMainScript::CCaret& c) { c.state = 9; }, false, true},
        {"previous state quit", [](CMainScript::CCaret& c) { c.previousState = STATE_QUIT; }, false, true},
        {"call stack: index -5", [](CMainScript::CCaret& c) { c.index = -5; }, true, true},
        {"call stack: state quit", [](CMainScript::CCaret& c) { c.state = STATE_QUIT; }, true, true},
        {"call stack: no file", [](CMainScript::CCaret& c) { c.file.clear(); }, true, true},
        {"index at the end", [](CMainScript::CCaret& c) { c.index = 2; }, false, false},
        {"stopped", [](CMainScript::CCaret& c) { c.state = STATE_STOPPED; }, false, false},
    };
    for (const Case& c : cases) {
        CScriptHarness h({{"main.iet", kMain}, {"after.iet", kAfter}});
        h.Run(3);
        WriteBytes(h.Dir() / "hostile.dat", GameSave([&](CSerializer& s) {
                       CMainScript::CCaret caret;
                       caret.file = "after.iet";
                       if (c.inCallStack) {
                           CMainScript::CCaret below = caret;
                           c.change(below);
                           s.Write(std::deque<CMainScript::CCaret>{below}, 4);
                       } else {
                           c.change(caret);
                       }
                       s.Write(caret, 3);
                   }));
        const std::string before = Snapshot(h);
        EXPECT_EQ(h.script->LoadFile("hostile.dat").Failed(), c.refused) << c.what;
        if (c.refused) {
            EXPECT_EQ(Snapshot(h), before) << c.what;
            EXPECT_TRUE(h.LogHas("\"hostile.dat\"")) << c.what;
        }
        h.Run(3);
        if (c.refused) {
            EXPECT_EQ(h.script->GetState(), STATE_STOPPED) << c.what << ": the game goes on where it was";
        }
    }
}

// A load never causes a load: a save whose position is at a load of itself loads
// once and goes on past that load, which is refused until the game waits.
TEST(HostileSave, ALoadBeforeTheLoadedGameWaitsIsRefused)
{
    CScriptHarness h({{"main.iet", "[save file=self.dat]\n"
                                   "[var name=f.passes data=\"$f.passes + 1\"][load file=self.dat]\n"
                                   "[var name=f.after data=1][stop]\n"
                                   "*again\n[load file=self.dat]\n"}});
    const std::string refusal = "[load file=\"self.dat\"] 読み込んだゲームが待ちに入る前の読み込みは行いません。";
    auto refusals = [&h, &refusal] {
        int n = 0;
        for (const std::string& line : h.Log())
            n += line.find(refusal) != std::string::npos;
        return n;
    };
    h.Run(5);
    EXPECT_EQ(h.Var("f.after"), "1");
    EXPECT_EQ(h.Var("f.passes"), "1") << "the loaded game went past its load";
    EXPECT_EQ(refusals(), 1);
    // Once the game has waited, the player may load again.
    ASSERT_EQ(h.script->GetState(), STATE_STOPPED);
    ASSERT_FALSE(h.script->Goto("", "again").Failed());
    h.Run(3);
    EXPECT_EQ(refusals(), 2) << "the load ran, and the one the loaded game reached did not";
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
}

// The save tag never writes the files the engine keeps for itself, however the
// name is spelled.
TEST(HostileSave, TheSaveTagLeavesTheEngineFilesAlone)
{
    for (const char* name : {"system.dat", "SYSTEM.DAT", "./system.dat", "x/../saveg.dat", "Autosave.dat"}) {
        CScriptHarness h({{"main.iet", std::string("[var name=s.keep data=1][save file=\"") + name + "\"][stop]"}});
        h.Run(3);
        EXPECT_TRUE(h.LogHas("はエンジンが自分で書くファイルのため")) << name;
        for (const char* own : {"system.dat", "saveg.dat", "autosave.dat"}) {
            const std::string bytes = ReadBytes(h.Dir() / own);
            EXPECT_TRUE(bytes.size() < 4 || bytes[3] != 'S') << name << " wrote a game save over " << own;
        }
    }
}

// Save files larger than their kind's cap are refused before they are read; the
// engine's own file refused so is never replaced during the run.
TEST(HostileSave, TooLargeSaveFilesAreRefusedAndTheGlobalFileIsKept)
{
    CScriptHarness h({{"main.iet", "[var name=g.seen data=1][var name=s.seen data=1][stop]"}});
    auto sparse = [&h](const char* name, const char* header, size_t body) {
        WriteBytes(h.Dir() / name, std::string(header, 8));
        std::filesystem::resize_file(h.Dir() / name, 8 + body);
    };
    sparse("saveg.dat", "BOWG\xE8\x03\x00\x00", kMaxGlobalSaveBytes + 1);
    sparse("system.dat", "BOWX\xE8\x03\x00\x00", kMaxSystemSaveBytes + 1);
    sparse("big.dat", "BOWS\xE8\x03\x00\x00", kMaxGameSaveBytes + 1);
    ASSERT_FALSE(h.script->Initialize());
    EXPECT_TRUE(h.LogHas("\"saveg.dat\" は大きすぎる"));
    EXPECT_TRUE(h.LogHas("\"system.dat\" は大きすぎる"));
    h.Run(5);
    EXPECT_TRUE(h.script->LoadFile("big.dat").Failed());
    EXPECT_TRUE(h.LogHas("\"big.dat\" は大きすぎる"));
    h.script->SaveGlobal();
    h.script->SaveSystem();
    h.script->GetSaveData().Flush();
    EXPECT_EQ(std::filesystem::file_size(h.Dir() / "saveg.dat"), 8 + kMaxGlobalSaveBytes + 1);
    EXPECT_EQ(std::filesystem::file_size(h.Dir() / "system.dat"), 8 + kMaxSystemSaveBytes + 1);
    EXPECT_EQ(h.Var("g.seen"), "1") << "the game goes on";
}

namespace {

class HostileSaveRun : public quorvel::test::CEngineRunTest {
protected:
    // The most memory a run held (KiB), with the save folder in tmp/save; -1 when
    // it did not exit with status 0.
    long PeakKiB(const std::string& args)
    {
        const SMeasuredRun run = RunMeasured("-savedir '" + tmp + "/save' " + args);
        return run.status == 0 ? run.peakRssKb : -1;
    }
};

// Four-byte little-endian words.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words)
        bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

} // namespace

// The engine program loads a traded save whose queue would delete a file and set
// a variable: the save is refused, nothing runs, the game goes on. A 50 MB
// saveg.dat of real read marks is refused unread, costs no memory, and survives.
TEST_F(HostileSaveRun, TheProgramRefusesHostileSavesAndKeepsThePlayersFiles)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nCHARSET=utf-8\n");
    Write("game/main.iet", "[var name=f.x data=1]\n[load file=hand.dat]\n[var name=f.refused data=1]\n"
                           "[var name=g.touched data=1]\n[stop]\n");
    Write("game/after.iet", "[stop]\n");
    Write("save/victim.dat", "keep me");
    Write("outside.txt", "keep me too");
    Write("save/hand.dat", SaveGoingTo([](CMainScript::CCaret& c, CSerializer&) {
              c.inserted = {Tag("file", {{"command", "delete"}, {"target", "victim.dat"}}),
                            Tag("file", {{"command", "delete"}, {"target", "../outside.txt"}}),
                            Tag("var", {{"name", "g.injected"}, {"data", "yes"}})};
          }));
    // Read marks of one script: about 12.5 million ascending block indices.
    const uint32_t marks = 50u * 1024 * 1024 / 4;
    std::string global("BOWG\xE8\x03\x00\x00", 8);
    global += Words({1, 1, 12, 1, 8}) + "main.iet" + Words({marks});
    global.reserve(global.size() + size_t(marks) * 4);
    for (uint32_t i = 0; i < marks; ++i)
        global.append(reinterpret_cast<const char*>(&i), 4);
    Write("save/saveg.dat", global);
    const size_t globalSize = global.size();
    global.clear();
    global.shrink_to_fit();

    const long peak = PeakKiB("-frames 10");
    const std::string log = Read("log.txt");
    ASSERT_GT(peak, 0) << log;
    // The engine's own footprint headless is tens of megabytes; reading the marks
    // cost over 600.
    EXPECT_LT(peak, 200 * 1024) << log;
    auto vars = Vars();
    EXPECT_EQ(vars["f.refused"], "1") << log;
    EXPECT_EQ(vars["g.injected"], "") << log;
    EXPECT_EQ(Read("save/victim.dat"), "keep me");
    EXPECT_EQ(Read("outside.txt"), "keep me too");
    EXPECT_NE(log.find("\"hand.dat\" は読み込みません"), std::string::npos) << log;
    EXPECT_NE(log.find("[file]"), std::string::npos) << log;
    EXPECT_NE(log.find("\"saveg.dat\" は大きすぎる"), std::string::npos) << log;
    EXPECT_EQ(std::filesystem::file_size(tmp + "/save/saveg.dat"), globalSize)
        << "the player's read marks were replaced";
}
