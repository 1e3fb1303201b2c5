// Game saves kept as files: rich game states built by scripts are saved and
// compared byte for byte with the save files committed under tests/data/saves
// (with the global file saveg.dat and the system file system.dat of the first),
// so a change in how a save is written shows up as a changed byte; and each
// committed file loads back into the state it was made from and, saved again
// at once, gives the same bytes; the engine program loads them too. Set QUORVEL_WRITE_SAVE_FIXTURES=1 to write the
// files anew after a deliberate change of the format.
#include "common/EngineRunTest.h"
#include "common/FileBytes.h"
#include "common/TestMedia.h"
#include "interpreter/ScriptHarness.h"
#include "resources/Serializer.h"
#include "sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::test::CScriptHarness;
using quorvel::test::ReadBytes;
using quorvel::test::SGameFiles;
using quorvel::test::WriteBytes;

namespace {

const std::string kFixtures = std::string(QUORVEL_SOURCE_DIR) + "/tests/data/saves/";

std::string Wav()
{
    std::vector<int16_t> samples(2205);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i % 50) * 300 - 7500);
    return test::EncodeTestWav(22050, 1, samples);
}

std::string Png(uint32_t colour)
{
    return test::EncodeTestPng(16, 12, [colour](int32_t x, int32_t y) { return colour | uint32_t(x * 8 << 8 | y); });
}

// Players that play silently, so that the sound tags run and record what they
// started as they do with a sound device.
class CSilentPlayer : public ISoundPlayer {
public:
    void Close() override {}
    void Refill() override {}
    CStatus Play(bool loop) override
    {
        m_state = loop ? SOUND_PLAYING_LOOP : SOUND_PLAYING_ONCE;
        return CStatus::Ok();
    }
    void Stop() override { m_state = SOUND_STOPPED; }
    int IsPlaying() override { return m_state; }
    int32_t GetVolume() const override { return m_volume; }
    uint64_t GetPlayedFrames() override { return 0; }
    void SetVolume(int32_t volume) override { m_volume = volume; }
    CStatus OpenBuffered(std::shared_ptr<ISound> sound, bool, uint32_t) override
    {
        return CStatus::FromFailed(sound == nullptr);
    }

private:
    int m_state = SOUND_STOPPED;
    int32_t m_volume = 1000;
};

class CSilentFactory : public ISoundPlayerFactory {
public:
    std::unique_ptr<ISoundPlayer> Create() override { return std::make_unique<CSilentPlayer>(); }
};

// One game state: the game's files, whether it draws on a screen, and what the
// state holds once loaded back.
struct SScene {
    const char* name;
    std::function<SGameFiles()> files;
    bool screen;
    bool withBacklog; // whether the save carries the backlog
    std::function<void(CScriptHarness&)> check;
};

// Modes, handlers, Lua hooks, macros, variables of every prefix, a call stack
// and a backlog, without a screen.
SGameFiles StoryGame()
{
    return {
        {"main.iet",
         "[macroadd file=more.iet]\n"
         "[var name=f.score data=7][var name=f.name data=Alice][var name=g.best data=9][var name=s.volume data=3]\n"
         "[automode allow=1 syncse=a,b stopbyclick=0 stopbystop=0][skip allow=0][hide allow=1 window=a,b]\n"
         "[rclick allow=1 file=menu.iet][autosave allow=1][backlog allow=1]\n"
         "[setonpush key=13 label=enter][setonpush key=27 label=escape][setonautomodein label=ain]\n"
         "[setonbacklogout label=bout][setondirchg label=dir]\n"
         "[lua]function f(o) end function arm(o) o:setEventHandler{onEnterFrame='f', onClickWaitIn='f', "
         "onClickWaitOut='f'} end[/lua][calllua function=arm]\n"
         "[var name=f.first data=1]The first page.\n"
         "[call label=inner][stop]\n"
         "*enter\n*escape\n*ain\n*bout\n*dir\n[return]\n"
         "*inner\n"
         "[var name=f.depth data=1]The second page.[stop]\n"},
        {"more.iet", "*more\n[return]\n"},
        {"menu.iet", "[return]\n"},
    };
}

// Layers, two message layers with fonts, character tweens and a glyph, the
// backlog's settings, music and a looping effect, on a screen; saved without
// the backlog.
SGameFiles StageGame()
{
    return {
        {"main.iet", "[lyc id=bg file=bg.png][lyprop id=bg left=4 top=6 alpha=200]\n"
                     "[lyc id=g file=g.png][lyprop id=g visible=0]\n"
                     "[font left=0 top=0 width=160 height=40 size=16 color=FFFFFF]\n"
                     "[chgmsg id=m2][font left=0 top=60 width=160 height=40 size=16 color=00FF00]\n"
                     "[scetween mode=add type=in param=alpha diff=-255 msec=300 delay=40]\n"
                     "[scetween mode=add type=out param=left diff=20 msec=200]\n"
                     "[glyph layer=g homing=1]\n"
                     "[backlog allow=1 includefont=0 messagelayer=bl layer=g hide=bg][writebacklog mode=0]\n"
                     "[splay file=a.wav loop=1][seplay id=x file=b.wav loop=1]\n"
                     "[var name=f.where data=stage]Stage text.[stop]\n"},
        {"bg.png", Png(0xFF000000u)},
        {"g.png", Png(0x80000000u)},
        {"a.wav", Wav()},
        {"b.wav", Wav()},
    };
}

const SScene kScenes[] = {
    {"story", StoryGame, false, true,
     [](CScriptHarness& h) {
         EXPECT_EQ(h.script->GetCaret().file, "main.iet");
         EXPECT_EQ(h.script->GetCallDepth(), 1u);
         EXPECT_EQ(h.Var("f.score"), "7");
         EXPECT_EQ(h.Var("f.name"), "Alice");
         EXPECT_EQ(h.Var("f.depth"), "1");
         EXPECT_EQ(h.script->GetKeyHandlers().size(), 2u);
         EXPECT_EQ(h.script->GetHideList(), (std::vector<std::string>{"a", "b"}));
     }},
    {"stage", StageGame, true, false,
     [](CScriptHarness& h) {
         EXPECT_EQ(h.Var("f.where"), "stage");
         EXPECT_EQ(h.script->GetCurrentMessageLayer(), "m2");
         EXPECT_EQ(h.script->GetLayerRecords().Get().count("bg"), 1u);
         EXPECT_EQ(h.script->GetLayerRecords().Get().count("g"), 1u);
         EXPECT_TRUE(h.script->GetSoundRecords().musicRecorded);
         EXPECT_EQ(h.script->GetSoundRecords().effects.size(), 1u);
     }},
};

std::unique_ptr<CScriptHarness> Start(const SScene& scene, SGameFiles files)
{
    auto h = scene.screen ? std::make_unique<CScriptHarness>(files, "utf-8", 160, 120)
                          : std::make_unique<CScriptHarness>(files);
    EXPECT_FALSE(h->failedToStart);
    h->script->SetSoundPlayerFactory(std::make_shared<CSilentFactory>());
    return h;
}

// Saves the running game under name and returns the file's bytes.
std::string SaveNow(CScriptHarness& h, const std::string& name, bool withBacklog)
{
    EXPECT_FALSE(h.script->SaveGame(name, withBacklog).Failed());
    h.script->GetSaveData().Flush();
    return ReadBytes(h.Dir() / name);
}

class SaveFixtureRun : public test::CEngineRunTest {};

} // namespace

TEST(SaveFixture, GameStatesSaveToTheCommittedBytes)
{
    const bool rewrite = std::getenv("QUORVEL_WRITE_SAVE_FIXTURES") != nullptr;
    for (const SScene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        auto h = Start(scene, scene.files());
        h->Run(20);
        const std::string bytes = SaveNow(*h, "slot.dat", scene.withBacklog);
        ASSERT_GT(bytes.size(), 8u);
        const std::string fixture = kFixtures + scene.name + ".dat";
        if (rewrite)
            WriteBytes(fixture, bytes);
        EXPECT_TRUE(bytes == ReadBytes(fixture)) << "the save differs from " << fixture;
        if (std::string(scene.name) == "story") {
            // The global file (read marks, "g." variables) and the system file
            // ("s." variables) of the same run. The game's folders are the only
            // values that differ from run to run; they are given fixed names.
            h->script->GetVariables().SetString("s.datapath", "game");
            h->script->GetVariables().SetString("s.savepath", "save");
            h->script->SaveGlobal();
            h->script->SaveSystem();
            h->script->GetSaveData().Flush();
            for (const char* file : {"saveg.dat", "system.dat"}) {
                const std::string kept = kFixtures + scene.name + "-" + file;
                const std::string written = ReadBytes(h->Dir() / file);
                ASSERT_GT(written.size(), 8u) << file;
                if (rewrite)
                    WriteBytes(kept, written);
                EXPECT_TRUE(written == ReadBytes(kept)) << "the file differs from " << kept;
            }
        }
        // The same state saved twice gives the same bytes: nothing in a save
        // depends on the clock or the machine.
        EXPECT_TRUE(bytes == SaveNow(*h, "again.dat", scene.withBacklog));
    }
}

TEST(SaveFixture, CommittedSavesLoadBackAndSaveAgainUnchanged)
{
    for (const SScene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const std::string fixture = ReadBytes(kFixtures + scene.name + ".dat");
        ASSERT_GT(fixture.size(), 8u);
        // Nothing of the game has run: only the load can bring the state back.
        auto h = Start(scene, scene.files());
        WriteBytes(h->Dir() / "slot.dat", fixture);
        if (h->script->LoadFile("slot.dat").Failed()) {
            for (const std::string& line : h->Log())
                ADD_FAILURE() << line;
            continue;
        }
        scene.check(*h);
        if (std::string(scene.name) == "story") {
            // The global and system files load back as well.
            for (const char* file : {"saveg.dat", "system.dat"})
                WriteBytes(h->Dir() / file, ReadBytes(kFixtures + scene.name + "-" + file));
            ASSERT_FALSE(h->script->LoadFile("saveg.dat").Failed());
            ASSERT_FALSE(h->script->LoadFile("system.dat").Failed());
            EXPECT_EQ(h->Var("g.best"), "9");
            EXPECT_EQ(h->Var("s.volume"), "3");
            EXPECT_FALSE(h->script->GetReadMarks().at("main.iet").empty());
        }
        // A load resumes a stopped game as one coming back from the stop, which
        // the caret's previous state shows; everything else is as it was read.
        CSerializer s;
        s.Load(fixture.data() + 8, fixture.size() - 8);
        CMainScript::CCaret saved;
        ASSERT_TRUE(s.Read(saved, 3));
        EXPECT_EQ(h->script->GetCaret().previousState, STATE_STOPPED);
        h->script->GetCaret().previousState = saved.previousState;
        EXPECT_TRUE(SaveNow(*h, "again.dat", scene.withBacklog) == fixture) << "a loaded save saved again differs";
    }
}

// The engine program, started on the first state's game with a boot script that
// loads the kept save, goes on in that game with its variables.
TEST_F(SaveFixtureRun, TheEngineProgramLoadsAKeptSave)
{
    for (const auto& [name, text] : StoryGame().files)
        Write("game/" + name, text);
    Write("game/system.ini", "[WINDOW]\nWIDTH=160\nHEIGHT=120\n[SYSTEM]\nCHARSET=utf-8\nBOOT=boot.iet\n");
    Write("game/boot.iet", "[load file=slot.dat]\n");
    Write("save/slot.dat", ReadBytes(kFixtures + "story.dat"));
    ASSERT_EQ(RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames 10"), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.score"], "7") << Read("log.txt");
    EXPECT_EQ(vars["f.name"], "Alice");
    EXPECT_EQ(vars["f.depth"], "1");
}
