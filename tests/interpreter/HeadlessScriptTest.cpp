// Runs small games through the engine program, headless, and checks the variables
// it writes at exit (-vars) and its script log (-log).
#include "display/Png.h"
#include "resources/Disk.h"
#include "resources/PackFile.h"

#include "common/EngineRunTest.h"
#include "common/XServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kGames = std::string(QUORVEL_SOURCE_DIR) + "/tests/games";

class HeadlessScriptTest : public quorvel::test::CEngineRunTest {
protected:
    int Run(const std::string& game, const std::string& args)
    {
        return RunEngine(kGames + "/" + game, "-savedir '" + tmp + "/save' -seed 7 " + args);
    }
};

} // namespace

TEST_F(HeadlessScriptTest, ControlFlowMacrosAndVarEndTheProgram)
{
    ASSERT_EQ(Run("script_flow", "-frames 100"), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.branch"], "second");
    EXPECT_EQ(vars["f.i"], "3");
    EXPECT_EQ(vars["f.remembered"], "x3");
    EXPECT_EQ(vars["f.tagged"], "yes");
    EXPECT_EQ(vars["f.list.size"], "3");
    EXPECT_EQ(vars["f.joined"], "a+b+c");
    EXPECT_EQ(vars["s.engineversion"], "1.39.0.1060");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("\nmain.iet(12): [nosuchtag] 未知のタグ、または未定義のマクロです。\n"), std::string::npos)
        << log;
    // Two call levels deep: four spaces before the file name.
    EXPECT_NE(log.find("\n    main.iet(20): [jump file=\"\" label=\"nowhere\"] 指定された場所は見つかりません。\n"),
              std::string::npos)
        << log;
    // The script exited before the frame limit.
    EXPECT_EQ(log.find("ended after 100 frames"), std::string::npos) << log;
}

TEST_F(HeadlessScriptTest, PlainWaitIgnoresControlSkip)
{
    // Control also runs frames back to back (fast mode); on the virtual clock each
    // such frame takes 1 ms.
    std::ofstream(tmp + "/input.txt") << "1 down ctrl\n";
    ASSERT_EQ(Run("script_wait", "-frames 450 -input '" + tmp + "/input.txt'"), 0);
    EXPECT_EQ(Vars().count("f.done"), 0u);
    EXPECT_EQ(Vars()["s.status.controlskip"], "1");
    ASSERT_EQ(Run("script_wait", "-frames 600 -input '" + tmp + "/input.txt'"), 0);
    EXPECT_EQ(Vars()["f.done"], "1");
}

TEST_F(HeadlessScriptTest, EndlessJumpLoopStillEndsAtTheFrameLimit)
{
    ASSERT_EQ(Run("script_endless", "-frames 3"), 0);
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("blocks ran in one frame without waiting"), std::string::npos);
    EXPECT_NE(log.find("ended after 3 frames"), std::string::npos)
        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

namespace {

// Writes a solid 64x48 PNG.
void SolidPng(const std::string& path, uint32_t colour)
{
    quorvel::CSurface s;
    EXPECT_FALSE(s.create(64, 48, quorvel::SURFACE_FORMAT_RGB, false));
    s.fill(colour);
    std::string png;
    ASSERT_FALSE(quorvel::CPng().Encode(&s, -1, quorvel::CPng::TextMap(), png).Failed());
    std::ofstream(path, std::ios::binary) << png;
}

uint32_t ShotPixel(const std::string& path, int32_t x, int32_t y)
{
    quorvel::CSurface s;
    quorvel::CFile file; // an absolute path: read as the engine reads its own files
    if (file.Open(quorvel::CDisk::FromNative(path)) || quorvel::CPng().load(&s, file))
        return 0xFFFFFFFFu;
    return s.getPixel(quorvel::CPoint(x, y)) & 0xFFFFFF;
}

} // namespace

TEST_F(HeadlessScriptTest, CrossFadeFramesAndScreenshotFiles)
{
    std::string game = tmp + "/fade";
    std::system(("mkdir -p '" + game + "'").c_str());
    std::ofstream(game + "/system.ini") << "[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nCHARSET=utf-8\n";
    SolidPng(game + "/red.png", 0xFFFF0000u);
    SolidPng(game + "/blue.png", 0xFF0000FFu);
    // Frame 1 shows red; frame 5, past the 50 ms wait, captures it and starts a
    // 500 ms fade to blue. The tween starts with frame 6, so frame 6 + 15 (250 ms)
    // is half-way and frame 40 is past the end.
    std::ofstream(game + "/main.iet") << "[lyc id=bg file=red.png][flip][wait time=50][takess]"
                                         "[savess file=thumb\\\\001 width=16 height=9][lyc id=bg file=blue.png]"
                                         "[trans type=1 time=500 input=0][stop]";
    std::string shots = "1:" + tmp + "/f1.png," + "21:" + tmp + "/f21.png," + "40:" + tmp + "/f40.png";
    std::string command = "'" + quorvel::test::kEngineProgram + "' '" + game + "' -headless -frames 40 -savedir '" + tmp
                          + "/save' -shot " + shots + " -log '" + tmp + "/log.txt' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ShotPixel(tmp + "/f1.png", 10, 10), 0xFF0000u);
    uint32_t mid = ShotPixel(tmp + "/f21.png", 10, 10);
    EXPECT_NEAR(int(mid >> 16), 128, 3) << std::hex << mid;
    EXPECT_NEAR(int(mid & 0xFF), 127, 3) << std::hex << mid;
    EXPECT_EQ(ShotPixel(tmp + "/f40.png", 10, 10), 0x0000FFu);
    // The screenshot was taken while the old scene showed.
    EXPECT_EQ(ShotPixel(tmp + "/save/thumb/001.png", 8, 4), 0xFF0000u);
}

TEST_F(HeadlessScriptTest, ShiftJisGameKeepsTrailBytesIntact)
{
    ASSERT_EQ(Run("sjis_text", "-frames 30 -shot 5:'" + tmp + "/f.png'"), 0);
    auto vars = Vars();
    // 表示 in Shift_JIS: 95 5C 8E A6, the 5C written doubled in the dump.
    EXPECT_EQ(vars["f.word"], "\x95\\\\\x8e\xa6");
    EXPECT_EQ(vars["f.same"], "1");
    EXPECT_EQ(vars["f.len"], "4");
    EXPECT_EQ(Read("log.txt").find("不正なタグです"), std::string::npos);
    int lit = 0;
    for (int x = 0; x < 160; ++x)
        for (int y = 0; y < 30; ++y)
            lit += ShotPixel(tmp + "/f.png", x, y) != 0;
    EXPECT_GT(lit, 100);
}

// The demo's input file plays it as a player would: the settings, both
// branches of the story, the backlog, hiding, a save and its load, auto mode,
// and the title's QUIT button, which ends the run before its frame limit.
TEST_F(HeadlessScriptTest, DemoGameRunsFromStartToEndWithItsInputFile)
{
    const std::string demo = std::string(QUORVEL_SOURCE_DIR) + "/examples/demo";
    ASSERT_EQ(RunEngine(demo, "-frames 3000 -input '" + demo + "/demo-input.txt' -savedir '" + tmp
                                  + "/save' -shot 760:'" + tmp + "/f760.png'"),
              0);
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("おしまい。ありがとうございました。"), std::string::npos);
    EXPECT_EQ(log.find("ended after 3000 frames"), std::string::npos); // QUIT ended it
    for (const char* error : {"見つかりません", "不正", "未知", "非対応", "[Lua]", "パラメータ", "あふれ"})
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
    auto vars = Vars();
    EXPECT_EQ(vars["g.ending_mountain"], "1"); // the first time through
    EXPECT_EQ(vars["g.ending_sea"], "1");      // after loading slot 1
    EXPECT_EQ(vars["s.bgmvol"], "466");        // the music slider, dragged
    EXPECT_FALSE(Read("save/slot1.dat").empty());
    // The page with the auto-mode sign shows the scene, not a black screen.
    EXPECT_NE(ShotPixel(tmp + "/f760.png", 480, 100), 0u);
}

TEST(DemoGame, RunsInAWindowUnderXvfb)
{
    if (!quorvel::test::HaveProgram("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    quorvel::test::CXServer server;
    ASSERT_FALSE(server.Start(1280, 800));
    const std::string demo = std::string(QUORVEL_SOURCE_DIR) + "/examples/demo";
    char pattern[] = "/tmp/quorvel-demo-XXXXXX";
    std::string tmp = ::mkdtemp(pattern);
    // The X libraries keep memory to the end of the process; under the leak
    // checker only the engine's own headless runs are checked for leaks.
    std::string command = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy DISPLAY="
                          + server.Display() + " '" + quorvel::test::kEngineProgram + "' '" + demo
                          + "' -frames 120 -savedir '" + tmp + "' -log '" + tmp + "/log.txt' 2>/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(tmp + "/log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("ended after 120 frames"), std::string::npos) << s.str();
    std::system(("rm -rf '" + tmp + "'").c_str());
}
