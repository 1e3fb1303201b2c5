// Movies in a real window on an X server without a screen (Xvfb), on the real
// clock with SDL's dummy sound device taking the sound in real time: the picture
// follows the sound, the movie ends by itself and the script goes on, and a
// real click from xdotool ends a long one early. Skipped when Xvfb or xdotool is
// missing.
#include "common/PngPixels.h"
#include "common/WindowRunTest.h"
#include "common/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace quorvel::test;

namespace {

class MovieWindowTest : public CWindowRunTest {
protected:
    // A movie of `seconds`, left half red and right half blue, with a tone.
    bool MakeClip(int seconds)
    {
        std::filesystem::create_directories(tmp + "/game");
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=red:s=160x180:r=30[a];"
                                    "color=c=blue:s=160x180:r=30[b];[a][b]hstack\" -f lavfi -i sine -t "
                                    + std::to_string(seconds) + " -c:v libvpx -b:v 500k -c:a libvorbis '" + tmp
                                    + "/game/m.webm' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
};

} // namespace

TEST_F(MovieWindowTest, PlaysToItsEndOnTheRealClockAndAClickEndsOneEarly)
{
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    CXServer server;
    ASSERT_FALSE(server.Start(640, 480));
    Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
    Write("game/main.iet", "[video file=m.webm]\n[var name=s.after data=1]\n[exit]\n");

    // A two-second movie plays to its end; frame 40 is two thirds of a second in.
    ASSERT_TRUE(MakeClip(2));
    StartEngine(server.Display(), "-frames 3600 -shot 40:'" + tmp + "/shot.png'");
    ASSERT_EQ(WaitForEngine(60s), 0) << Read("stderr.txt");
    EXPECT_EQ(Vars()["s.after"], "1") << Read("log.txt");
    EXPECT_EQ(Vars().count("s.clickskip"), 0u);
    EXPECT_EQ(Read("log.txt").find("ended after 3600 frames"), std::string::npos);
    int w = 0, h = 0;
    const std::vector<uint8_t> shot = ReadPngRgb(tmp + "/shot.png", &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto at = [&](int x, int y) { return &shot[(size_t(y) * w + x) * 3]; };
    EXPECT_LT(at(80, 10)[0], 16); // the bar above the 16:9 picture (rows 30-209)
    EXPECT_GT(at(80, 120)[0], 200);
    EXPECT_LT(at(80, 120)[2], 60);
    EXPECT_GT(at(240, 120)[2], 200);
    EXPECT_LT(at(240, 120)[0], 60);

    // A long one ends at a click, once it is on screen.
    ASSERT_TRUE(MakeClip(30));
    StartEngine(server.Display(), "-frames 7200");
    const std::string window = EngineWindow(server.Display());
    ASSERT_FALSE(window.empty()) << Read("stderr.txt");
    ASSERT_TRUE(WaitForLog("main.iet(1): video", 1, 30s)) << Read("log.txt");
    Xdotool(server.Display(), "mousemove --window " + window + " 160 120");
    Xdotool(server.Display(), "click 1");
    ASSERT_EQ(WaitForEngine(20s), 0) << Read("stderr.txt");
    EXPECT_EQ(Vars()["s.after"], "1");
    EXPECT_EQ(Vars()["s.clickskip"], "1");
}
