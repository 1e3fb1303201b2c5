// Saved games through the engine program: a scene of layers, tweens, two message
// layers with text and ruby, music and a looping effect, loaded through a
// cross-fade, comes back pixel for pixel and plays again; "g." and "s." variables and the read marks outlive the run;
// the autosaves at exit and at a click wait; the backlog's pages, tween sets and
// settings across a save; records that hold tags no record may hold refuse the
// save; and saves written while the program is killed at random moments.
#include "display/Png.h"
#include "display/Surface.h"
#include "interpreter/MainScript.h"
#include "resources/Serializer.h"
#include "script/QelVariables.h"

#include "common/EngineRunTest.h"
#include "common/PngPixels.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using namespace quorvel;

namespace {

std::string Png(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    return test::EncodeTestPng(w, h, pixel);
}

// A second of a sine tone, 16-bit mono PCM in a WAV file.
std::string ToneWav(double hz)
{
    const uint32_t rate = 22050;
    std::vector<int16_t> samples(rate);
    for (uint32_t i = 0; i < rate; ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * hz * i / rate));
    return test::EncodeTestWav(rate, 1, samples);
}

// The bytes of a game save with its header, as the engine writes them.
std::string SaveFile(CSerializer& s)
{
    const CBinaryStream::CMemoryInfo& m = s.Finish();
    std::string bytes("BOWS\xE8\x03\x00\x00", 8);
    bytes.append(reinterpret_cast<const char*>(m.data), m.size);
    return bytes;
}

class SaveGameTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        Write("game/system.ini", "[WINDOW]\nWIDTH=160\nHEIGHT=120\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/bg.png", Png(160, 120, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x << 16 | y); }));
        Write("game/spr.png", Png(32, 24, [](int32_t x, int32_t y) {
                  return (x < 3 || y < 3 ? 0x80000000u : 0xFF000000u) | 0x20C0E0u | uint32_t(x * 4 << 16);
              }));
    }
    int Run(const std::string& game, const std::string& args)
    {
        return RunEngine(tmp + "/" + game, "-savedir '" + tmp + "/save' " + args);
    }
    std::vector<uint8_t> Shot(const std::string& name) const { return test::ReadPngRgb(tmp + "/" + name); }
};

} // namespace

TEST_F(SaveGameTest, SceneComesBackPixelForPixelAndItsSoundPlaysAgain)
{
    Write("game/music.wav", ToneWav(440));
    Write("game/rain.wav", ToneWav(660));
    Write("game/main.iet", "[lyc id=bg file=bg.png]\n"
                           "[lyc id=bg.spr file=spr.png]\n"
                           "[lyprop id=bg.spr left=10 top=20]\n"
                           "[lyprop id=bg.spr alpha=200]\n"
                           "[lytween id=bg.spr param=top from=20 to=50 msec=100]\n"
                           "[splay file=music.wav loop=1]\n"
                           "[seplay id=rain file=rain.wav loop=1]\n"
                           "[font left=4 top=60 width=150 height=28 size=18 color=FFFFFF]\n"
                           "\\あい[ruby text=かん]漢[/ruby]\n"
                           "[chgmsg id=m2]\n"
                           "[font left=4 top=90 width=150 height=28 size=18 color=FFFF00]\n"
                           "\\うえ\n"
                           "[/chgmsg]\n"
                           "[flip]\n"
                           "[wait time=300]\n"
                           "[save file=save\\\\slot.dat]\n"
                           "[if estimate=\"g.loaded == 1\"]\n"
                           "[var name=f.si system=get_sound_info]\n"
                           "[stop]\n"
                           "[/if]\n"
                           "[var name=g.loaded data=1]\n"
                           "[lydel id=bg.spr]\n"
                           "[lyprop id=bg left=40]\n"
                           "[sstop]\n"
                           "[sestop id=rain]\n"
                           "[rp]\n"
                           "\\かわった\n"
                           "[flip]\n"
                           "[wait time=300]\n"
                           "[var name=g.gone system=get_sound_info]\n"
                           "[load file=save\\\\slot.dat type=1 time=100]\n");
    ASSERT_EQ(Run("game", "-frames 70 -audio-out '" + tmp + "/out.wav' -shot '15:" + tmp + "/before.png,35:" + tmp
                              + "/changed.png,65:" + tmp + "/after.png'"),
              0);
    const std::string log = Read("log.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp + "/save/save/slot.dat")) << log;
    const std::vector<uint8_t> before = Shot("before.png"), changed = Shot("changed.png"), after = Shot("after.png");
    ASSERT_EQ(before.size(), 160u * 120u * 3u) << log;
    ASSERT_EQ(after.size(), before.size()) << log;
    EXPECT_NE(changed, before) << "the change before loading shows";
    EXPECT_TRUE(after == before) << "the loaded scene differs from the saved one\n" << log;

    auto vars = Vars();
    EXPECT_EQ(vars["g.gone.playing"], "0") << "stopped before loading";
    EXPECT_EQ(vars["g.gone.size"], "0");
    EXPECT_NE(vars["f.si.playing"], "0") << log;
    EXPECT_EQ(vars["f.si.size"], "1");
    EXPECT_EQ(vars["f.si.0.id"], "rain");
    EXPECT_NE(vars["f.si.0.playing"], "0");
}

TEST_F(SaveGameTest, GlobalAndSystemVariablesAndReadMarksOutliveTheRun)
{
    Write("game/main.iet", "[font left=0 top=0 width=160 height=40 size=16 color=FFFFFF]\n"
                           "\\one@\n"
                           "[var name=f.p data=1]\n"
                           "\\two@\n"
                           "[var name=f.p data=2]\n"
                           "[if estimate=\"g.run == 1\"]\n"
                           "\\three@\n"
                           "[var name=f.p data=3]\n"
                           "[/if]\n"
                           "[var name=g.run data=1]\n"
                           "[var name=s.custom data=5]\n"
                           "[stop]\n");
    Write("input1.txt", "10 click 10 10\n20 click 10 10\n");
    ASSERT_EQ(Run("game", "-frames 40 -input '" + tmp + "/input1.txt'"), 0);
    ASSERT_EQ(Vars()["f.p"], "2");
    // Shift starts the command skip at the first click wait: it passes the pages
    // read in the first run and stops at the one never shown.
    Write("input2.txt", "10 key shift\n");
    ASSERT_EQ(Run("game", "-frames 60 -input '" + tmp + "/input2.txt'"), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["g.run"], "1");
    EXPECT_EQ(vars["s.custom"], "5");
    EXPECT_EQ(vars["f.p"], "2") << Read("log.txt");
    EXPECT_EQ(vars["s.status.commandskip"], "0");
}

// Saves are written on the writer's thread while the script goes on; a load of
// the same file right after must still read the last save, not an older one or
// none: the first save returns to a point that records 1, the second to one that
// records 2. The phase goes to saveg.dat with a save, as the reset reads it back.
TEST_F(SaveGameTest, ALoadRightAfterASaveReadsThatSave)
{
    Write("game/main.iet", "[var name=f.n data=1]\n"
                           "[save file=save\\\\quick.dat]\n"
                           "[if estimate=\"g.phase == 2\"][var name=g.got data=\"$f.n\"][stop][/if]\n"
                           "[var name=f.n data=2]\n"
                           "[var name=g.phase data=1]\n"
                           "[save file=save\\\\quick.dat]\n"
                           "[if estimate=\"g.phase == 2\"][var name=g.got data=\"$f.n\"][stop][/if]\n"
                           "[var name=g.phase data=2]\n"
                           "[save file=other.dat]\n"
                           "[load file=save\\\\quick.dat]\n"
                           "[var name=g.got data=none]\n"
                           "[stop]\n");
    ASSERT_EQ(Run("game", "-frames 10"), 0);
    EXPECT_EQ(Vars()["g.got"], "2") << Read("log.txt");
}

TEST_F(SaveGameTest, AutosavesAtExitAndAtClickWaits)
{
    struct Case {
        const char* allow;
        const char* input; // a click ends the wait; the script then turns autosave off
        bool saved;
    } cases[] = {
        {"1", "", true},                 // the run ends in the click wait: saved at exit
        {"2", "20 click 10 10\n", true}, // saved when the click wait began
        {"1", "20 click 10 10\n", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(tmp + "/save");
        Write("game/main.iet", "[jump file=play.iet]\n");
        Write("game/play.iet", std::string("[autosave allow=") + c.allow
                                   + "]\n[lyc id=bg file=bg.png]\n[flip]\n"
                                     "[var name=f.v data=5]\n\\hello@\n[autosave allow=0]\n[var name=f.v data=6]\n"
                                     "[stop]\n");
        Write("input.txt", c.input);
        ASSERT_EQ(Run("game", "-frames 40 -input '" + tmp + "/input.txt' -shot '40:" + tmp + "/first.png'"), 0);
        EXPECT_EQ(std::filesystem::exists(tmp + "/save/autosave.dat"), c.saved) << c.allow << c.input;

        Write("game/main.iet", "[load file=autosave.dat]\n[var name=f.refused data=1]\n[stop]\n");
        ASSERT_EQ(Run("game", "-frames 10 -shot '10:" + tmp + "/second.png'"), 0);
        auto vars = Vars();
        if (!c.saved) {
            EXPECT_EQ(vars["f.refused"], "1");
            continue;
        }
        EXPECT_EQ(vars["f.refused"], "") << c.allow << c.input;
        EXPECT_EQ(vars["f.v"], "5") << c.allow << c.input;
        if (*c.input == 0) {
            EXPECT_TRUE(Shot("first.png") == Shot("second.png")) << "the scene at exit comes back";
        }
    }
}

namespace {

const std::string kFontTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-font";

// What a 320x160 shot shows in the rows [top, top + 40): lit pixels, their
// leftmost and rightmost columns, and how many are pure green.
struct SBand {
    int lit = 0, left = -1, right = -1, green = 0;
};

SBand Band(const std::vector<uint8_t>& rgb, int top)
{
    SBand band;
    if (rgb.size() != 320u * 160u * 3u)
        return band;
    for (int y = top; y < top + 40; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            ++band.lit;
            band.left = band.left < 0 ? x : std::min(band.left, x);
            band.right = std::max(band.right, x);
            band.green += p[1] > 0 && p[0] == 0 && p[2] == 0;
        }
    return band;
}

// Full-width characters of the 24 px face a band shows, counted from its first
// lit column.
int Chars(const SBand& band)
{
    return band.right < 0 ? 0 : (band.right - band.left) / 24 + 1;
}

// The colour of a pixel to four bits a channel, so that rounding in the
// blending does not matter.
uint32_t PixelAt(const std::vector<uint8_t>& rgb, int x, int y)
{
    if (rgb.size() != 320u * 160u * 3u)
        return 0xDEADu;
    const uint8_t* p = &rgb[(size_t(y) * 320 + size_t(x)) * 3];
    return (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) & 0xF0F0F0u;
}

} // namespace

// A game with two read pages is saved by the save tag, by the autosave at exit
// and by the autosave at a click wait, and loaded in a second run. The backlog
// tag's settings (allow, includefont, its own message layer, a companion layer
// and a hide list) and the backlog's tween sets come back with every save; its
// pages come back with the first two only.
TEST_F(SaveGameTest, BacklogPagesTweensAndSettingsComeBackWithTheGame)
{
    ASSERT_TRUE(std::filesystem::exists(kFontTool)) << "build the quorvel-font target first";
    struct Case {
        const char* autosave; // the autosave tag before the pages
        const char* save;     // what runs after the pages
        const char* input;    // the first run's
        const char* file;     // what the second run loads
        int pages;            // the backlog's pages after loading
        bool styled;          // the backlog's layer is "bl", styled by the script, or "plain"
    } cases[] = {
        {"", "[save file=slot.dat]", "", "slot.dat", 2, true},
        {"[autosave allow=1]", "", "", "autosave.dat", 2, true},                 // saved at exit
        {"[autosave allow=2]", "", "20 click 10 10\n", "autosave.dat", 0, true}, // saved at the click wait
        // A layer the backlog tag made and nothing else touched is made again.
        {"", "[save file=slot.dat]", "", "slot.dat", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.autosave + (c.styled ? "" : " plain"));
        std::filesystem::remove_all(tmp + "/save");
        std::filesystem::remove_all(tmp + "/bl");
        Write("bl/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=160\n[SYSTEM]\nCHARSET=utf-8\n");
        const std::string build =
            "'" + kFontTool + "' build 'ＭＳ ゴシック' 24 '" + tmp + "/bl/F_24.rft' --text '漢' --utf8 >/dev/null";
        ASSERT_EQ(std::system(build.c_str()), 0) << build;
        Write("bl/comp.png", Png(8, 8, [](int32_t, int32_t) { return 0xFF0000FFu; }));
        Write("bl/gone.png", Png(8, 8, [](int32_t, int32_t) { return 0xFFFF0000u; }));
        Write("bl/main.iet", "[jump file=play.iet]\n");
        // The main page across the top in white; the backlog's layer "bl" below it
        // in green. Opening the backlog brings its page in from 100 px to the right
        // over a long time, so that a shot shows it still far from its place.
        Write("bl/play.iet", std::string(c.autosave)
                                 + "\n[lyc id=comp file=comp.png][lyprop id=comp left=300 top=60 visible=0]\n"
                                   "[lyc id=gone file=gone.png][lyprop id=gone left=280 top=60]\n"
                                   "[backlog allow=1 includefont=0 messagelayer="
                                 + (c.styled ? "bl" : "plain")
                                 + " layer=comp hide=gone]\n"
                                   "[chgmsg id=bl][font left=0 top=100 width=320 height=40 face=F size=24 rendered=1 "
                                   "color=00FF00][/chgmsg]\n"
                                   "[font left=0 top=0 width=320 height=40 face=F size=24 rendered=1 color=FFFFFF]\n"
                                   "[scetween mode=add type=backlog_down_in param=left diff=100 msec=1000000]\n"
                                   "[flip]\n"
                                   "[font color=FF0000]漢[/font][rp]漢漢[rp]\n"
                                   "[var name=f.size system=get_backlog_size]\n"
                                   "[var name=f.page0 system=get_backlog_tags page=0 allfont=1]\n"
                                   "[var name=f.page1 system=get_backlog_tags page=1 allfont=1]\n"
                                 + c.save
                                 + "\n漢漢漢@\n[autosave allow=0]\n"
                                   "[var name=f.size2 system=get_backlog_size]\n"
                                   "[var name=f.page0b system=get_backlog_tags page=0 allfont=1]\n"
                                   "[var name=f.page1b system=get_backlog_tags page=1 allfont=1]\n"
                                   "[font color=FF0000]漢[/font][rp]\n"
                                   "[var name=f.new system=get_backlog_tags page=$f.size2 allfont=1]\n"
                                   "[stop]\n");
        Write("input.txt", c.input);
        ASSERT_EQ(Run("bl", "-frames 40 -input '" + tmp + "/input.txt'"), 0);
        ASSERT_TRUE(std::filesystem::exists(tmp + "/save/" + c.file)) << Read("log.txt");

        Write("bl/main.iet", std::string("[load file=") + c.file + "]\n[var name=f.refused data=1]\n[stop]\n");
        // Open the backlog, close it with Down on its newest page, go on.
        Write("input.txt", "20 wheel up\n30 key down\n40 click 10 10\n");
        ASSERT_EQ(Run("bl", "-frames 60 -input '" + tmp + "/input.txt' -shot '25:" + tmp + "/open.png,35:" + tmp
                                + "/closed.png'"),
                  0);
        const std::string log = Read("log.txt");
        auto vars = Vars();
        ASSERT_EQ(vars["f.refused"], "") << log;
        EXPECT_EQ(vars["f.size"], "2") << "before saving";
        EXPECT_EQ(vars["f.size2"], std::to_string(c.pages)) << log;
        for (const char* page : {"0", "1"}) {
            const std::string before = std::string("f.page") + page, after = before + "b";
            EXPECT_NE(vars[before + ".size"], "") << before;
            EXPECT_EQ(vars[after + ".size"], c.pages ? vars[before + ".size"] : "") << after;
            for (int i = 0; c.pages && i < 4; ++i)
                EXPECT_EQ(vars[after + "." + std::to_string(i)], vars[before + "." + std::to_string(i)]) << after;
        }
        // includefont=0 came back: the page read on after loading, the text waited
        // on and the red one, keeps no font tags.
        EXPECT_EQ(vars["f.new.size"], "2") << log;
        EXPECT_EQ(vars["f.new.0"], "\\\\\\\\,漢漢漢");
        EXPECT_EQ(vars["f.new.1"], "\\\\\\\\,漢");

        const std::vector<uint8_t> open = Shot("open.png"), closed = Shot("closed.png");
        EXPECT_EQ(Chars(Band(closed, 0)), 3) << "the page waited on comes back";
        EXPECT_EQ(Band(closed, 100).lit, 0);
        EXPECT_EQ(PixelAt(closed, 284, 64), 0xF00000u) << "the hidden layer shows again";
        EXPECT_EQ(PixelAt(closed, 304, 64), 0u) << "the companion layer hides again";
        const SBand shown = Band(open, 100);
        if (!c.styled) {
            // "plain" keeps the default place and look, over the main page.
            EXPECT_EQ(shown.lit, 0) << "not in bl";
            EXPECT_EQ(PixelAt(open, 304, 64), 0x0000F0u) << "open: the companion layer shows\n" << log;
            continue;
        }
        if (!c.pages) {
            EXPECT_EQ(shown.lit, 0) << "no page to open";
            EXPECT_EQ(PixelAt(open, 284, 64), 0xF00000u);
            continue;
        }
        EXPECT_EQ(Chars(Band(open, 0)), 3) << "the page waited on stays";
        // The newest page, in the backlog's own layer and font, brought in by its tween set.
        EXPECT_EQ(Chars(shown), 2) << log;
        EXPECT_EQ(shown.green, shown.lit);
        EXPECT_GE(shown.left, 90) << "the tween set of opening came back";
        EXPECT_EQ(PixelAt(open, 304, 64), 0x0000F0u) << "the companion layer shows";
        EXPECT_EQ(PixelAt(open, 284, 64), 0u) << "the hidden layer hides";
    }
}

TEST_F(SaveGameTest, RecordsRunOnlyTheTagsTheirRulesRecord)
{
    Write("game/victim.txt", "keep me");
    Write("game/main.iet", "[var name=f.x data=1]\n[load file=hand.dat]\n[var name=f.refused data=1]\n[stop]\n");
    Write("game/after.iet", "[var name=f.after data=$f.x]\n[stop]\n");

    // A save made by hand: the game goes on in after.iet, and the layer, music,
    // effect and text records hold what they may hold; the hostile copy holds
    // beside it, in every record, tags that would delete a file and set a variable.
    CScriptBlock lyc(CScriptBlock::KIND_TAG, 1, "lyc");
    lyc.attributes = {{"id", "bg"}, {"file", "bg.png"}};
    CScriptBlock erase(CScriptBlock::KIND_TAG, 2, "file");
    erase.attributes = {{"command", "delete"}, {"target", "victim.txt"}};
    CScriptBlock var(CScriptBlock::KIND_TAG, 3, "var");
    var.attributes = {{"name", "f.x"}, {"data", "2"}};
    CScriptBlock lyprop(CScriptBlock::KIND_TAG, 4, "lyprop");
    lyprop.attributes = {{"id", "bg"}, {"left", "30"}};
    // A record tag this engine has no handler for must not turn into a macro call.
    CScriptBlock unknown(CScriptBlock::KIND_TAG, 6, "video");
    Write("game/macro.iet", "*video\n[var name=f.x data=3]\n[return]\n");
    auto save = [&](bool hostile) {
        std::map<std::string, std::vector<CScriptBlock>> layers{{"bg", {lyc, lyprop}}};
        std::map<std::string, std::vector<CScriptBlock>> texts{{"", {CScriptBlock(CScriptBlock::KIND_TEXT, 5, "hi")}}};
        std::map<std::string, CScriptBlock> effects;
        if (hostile) {
            layers["bg"] = {lyc, erase, var, lyprop, unknown};
            texts[""].push_back(var);
            effects["e"] = erase;
        }
        CMainScript::CCaret caret;
        caret.file = "after.iet";
        CSerializer s;
        s.Write(caret, 3);
        s.Write(texts, 24);
        s.Write(layers, 26);
        s.Write(effects, 53);
        s.Write(hostile, 28);
        if (hostile)
            s.Write(var, 29);
        Write("save/hand.dat", SaveFile(s));
    };

    // A record holding a tag outside its rules refuses the whole save: nothing of
    // it runs and the game goes on where it was.
    save(true);
    ASSERT_EQ(Run("game", "-frames 10"), 0);
    std::string log = Read("log.txt");
    auto vars = Vars();
    EXPECT_EQ(vars["f.refused"], "1") << log;
    EXPECT_EQ(vars["f.after"], "") << log;
    EXPECT_EQ(vars["f.x"], "1") << log;
    EXPECT_EQ(Read("game/victim.txt"), "keep me");
    EXPECT_NE(log.find("\"hand.dat\" は読み込みません"), std::string::npos) << log;
    EXPECT_NE(log.find("[file]"), std::string::npos) << log;

    // Records holding only their own tags load, and the layer comes back as its
    // record built it: as a script that runs the same blocks draws it.
    save(false);
    ASSERT_EQ(Run("game", "-frames 10 -shot '10:" + tmp + "/shot.png'"), 0);
    log = Read("log.txt");
    vars = Vars();
    EXPECT_EQ(vars["f.refused"], "") << log;
    EXPECT_EQ(vars["f.after"], "1") << log;
    const std::vector<uint8_t> shot = Shot("shot.png");
    ASSERT_EQ(shot.size(), 160u * 120u * 3u);
    Write("game/main.iet", "[lyc id=bg file=bg.png]\n[lyprop id=bg left=30]\n[flip]\n\\hi\n[stop]\n");
    ASSERT_EQ(Run("game", "-frames 10 -shot '10:" + tmp + "/direct.png'"), 0);
    EXPECT_TRUE(shot == Shot("direct.png"));
}

// Saves written in a loop while the program is killed at random moments: after
// every kill the save is whole, its two counters agree, and the program loads it.
TEST_F(SaveGameTest, KilledWhileSavingLeavesAWholeSave)
{
    const std::string loop = "*top\n"
                             "[var name=f.n data=\"$f.n + 1\"]\n"
                             "[var name=f.m data=\"$f.m + 1\"]\n"
                             "[save file=slot.dat]\n"
                             "[if estimate=\"t.on != 1\"][var name=t.on data=1][var name=f.first data=$f.n]"
                             "[var name=f.firstm data=$f.m][/if]\n"
                             "[wait time=5]\n"
                             "[jump label=top]\n";
    Write("writer/system.ini", "[WINDOW]\nWIDTH=32\nHEIGHT=32\n");
    Write("writer/main.iet", "[jump file=loop.iet]\n");
    Write("writer/loop.iet", loop);
    Write("reader/system.ini", "[WINDOW]\nWIDTH=32\nHEIGHT=32\n");
    Write("reader/main.iet", "[load file=slot.dat]\n[var name=f.refused data=1]\n[stop]\n");
    Write("reader/loop.iet", loop);
    const std::string slot = tmp + "/save/slot.dat";

    std::mt19937 random(20240611);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    int loads = 0;
    for (int kill = 0; kill < 30; ++kill) {
        const std::string game = tmp + "/writer", save = tmp + "/save";
        const char* argv[] = {test::kEngineProgram.c_str(),
                              game.c_str(),
                              "-headless",
                              "-frames",
                              "1000000",
                              "-savedir",
                              save.c_str(),
                              nullptr};
        std::error_code ec;
        const auto last = std::filesystem::last_write_time(slot, ec);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ), 0);
        // Killed once this run is saving: at any moment of its loop.
        for (int i = 0; i < 300 && std::filesystem::last_write_time(slot, ec) == last; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

        // The save is whole and its counters agree.
        const std::string bytes = Read("save/slot.dat");
        ASSERT_GT(bytes.size(), 8u) << "kill " << kill;
        ASSERT_EQ(bytes.substr(0, 4), "BOWS");
        CSerializer s;
        s.Load(bytes.data() + 8, bytes.size() - 8);
        CQelVariables vars;
        ASSERT_TRUE(s.Read(vars, 30));
        ASSERT_FALSE(s.HadShortRead()) << "kill " << kill;
        ASSERT_GE(vars.GetInt("f.n"), 1);
        ASSERT_EQ(vars.GetString("f.n"), vars.GetString("f.m"));

        // Now and then the program itself loads it.
        if (kill % 10 == 9) {
            ASSERT_EQ(Run("reader", "-frames 3"), 0);
            auto loaded = Vars();
            EXPECT_EQ(loaded["f.refused"], "");
            EXPECT_EQ(loaded["f.first"], vars.GetString("f.n"));
            EXPECT_EQ(loaded["f.firstm"], vars.GetString("f.m"));
            ++loads;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    EXPECT_EQ(loads, 3);
}
