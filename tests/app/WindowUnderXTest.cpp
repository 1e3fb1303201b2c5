// The engine in a real window on an X server without a screen (Xvfb), played
// through xdotool: quick clicks and key taps each turn one page, and a game
// larger than the screen opens in a window that fits, its scene scaled down whole.
// The X runs skip when Xvfb or xdotool is missing; the scaled scene is also
// checked headless, where the desktop is 1920x1080.
#include "common/EngineRunTest.h"
#include "common/PngPixels.h"
#include "common/WindowRunTest.h"
#include "common/XServer.h"
#include "common/XwdImage.h"

#include <png.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quorvel::test::CXServer;
using quorvel::test::HaveProgram;
using quorvel::test::kEngineProgram;

class WindowUnderXTest : public quorvel::test::CWindowRunTest {
protected:
    // A game of the given size, black, with four markers, each a tenth of the game in
    // both directions, in its corners: red top left, green top right, blue bottom
    // left, white bottom right.
    void WriteMarkerGame(int width, int height, const std::string& extraIni)
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=" + std::to_string(width) + "\nHEIGHT=" + std::to_string(height)
                                     + "\n" + extraIni + "[SYSTEM]\nCHARSET=utf-8\n");
        const int mw = width / 10, mh = height / 10;
        struct Marker {
            const char* id;
            uint8_t r, g, b;
            int left, top;
        };
        const Marker markers[] = {{"tl", 255, 0, 0, 0, 0},
                                  {"tr", 0, 255, 0, width - mw, 0},
                                  {"bl", 0, 0, 255, 0, height - mh},
                                  {"br", 255, 255, 255, width - mw, height - mh}};
        std::string script;
        for (const Marker& m : markers) {
            std::vector<uint8_t> rgb(static_cast<size_t>(mw) * mh * 3);
            for (size_t i = 0; i < rgb.size(); i += 3) {
                rgb[i] = m.r;
                rgb[i + 1] = m.g;
                rgb[i + 2] = m.b;
            }
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            image.width = static_cast<png_uint_32>(mw);
            image.height = static_cast<png_uint_32>(mh);
            image.format = PNG_FORMAT_RGB;
            std::filesystem::create_directories(tmp + "/game");
            ASSERT_TRUE(
                png_image_write_to_file(&image, (tmp + "/game/" + m.id + ".png").c_str(), 0, rgb.data(), 0, nullptr));
            script += std::string("[lyc id=") + m.id + " file=" + m.id + ".png][lyprop id=" + m.id
                      + " left=" + std::to_string(m.left) + " top=" + std::to_string(m.top) + "]\n";
        }
        Write("game/main.iet", script + "[flip]\n[stop]\n");
    }
};

struct SRgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const SRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Checks a window-sized picture of the marker game scaled to fit: every marker is
// where the fit puts it, corner pixels included, and the middle is black.
void ExpectMarkers(int width, int height, const std::function<SRgb(int x, int y)>& at)
{
    const int mw = width / 10, mh = height / 10;
    const SRgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    struct Probe {
        int x, y;
        SRgb colour;
    };
    const Probe probes[] = {
        {mw / 2, mh / 2, red},
        {1, 1, red},
        {width - mw / 2, mh / 2, green},
        {width - 2, 1, green},
        {mw / 2, height - mh / 2, blue},
        {1, height - 2, blue},
        {width - mw / 2, height - mh / 2, white},
        {width - 2, height - 2, white},
        {width / 2, height / 2, black},
        {mw * 2, mh / 2, black},
        {mw / 2, mh * 2, black},
    };
    for (const Probe& p : probes) {
        SRgb c = at(p.x, p.y);
        EXPECT_TRUE(c == p.colour) << "at " << p.x << "," << p.y << ": " << c.r << "," << c.g << "," << c.b;
    }
}

// A PNG file as RGB rows; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const std::string& path, int& width, int& height)
{
    return quorvel::test::ReadPngRgb(path, &width, &height);
}

} // namespace

TEST_F(WindowUnderXTest, QuickClicksAndKeyTapsEachTurnOnePage)
{
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    CXServer server;
    ASSERT_FALSE(server.Start(640, 480));
    Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
    // Twenty click waits; the script ends itself after the twentieth page.
    Write("game/main.iet", "[var name=f.page data=0]\n*page\n@\n[var name=f.page data=\"$f.page + 1\"]\n"
                           "[if estimate=\"f.page < 20\"][jump label=page][/if]\n[exit]\n");
    // A click or a key tap from xdotool is far shorter than a frame.
    for (const char* action : {"click 1", "key Return"}) {
        StartEngine(server.Display(), "-frames 3600");
        std::string window = EngineWindow(server.Display());
        ASSERT_FALSE(window.empty()) << action << Read("stderr.txt");
        Xdotool(server.Display(), "windowfocus --sync " + window);
        Xdotool(server.Display(), "mousemove --window " + window + " 160 120");
        // Each input is sent once the script waits for it, as a player's would be;
        // a loaded machine may take seconds to get there.
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(WaitForLog("main.iet(3): @", i + 1, 30s)) << action << " " << i << "\n" << Read("log.txt");
            Xdotool(server.Display(), action);
        }
        EXPECT_EQ(WaitForEngine(20s), 0) << action;
        EXPECT_EQ(Vars()["f.page"], "20") << action << "\n" << Read("log.txt");
        EXPECT_EQ(Read("log.txt").find("ended after 3600 frames"), std::string::npos) << action;
    }
}

TEST_F(WindowUnderXTest, GameLargerThanTheScreenIsScaledIntoAFittingWindow)
{
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    CXServer server;
    ASSERT_FALSE(server.Start(1280, 720));
    WriteMarkerGame(1920, 1080, "");
    StartEngine(server.Display(), "-frames 240 -shot 200:'" + tmp + "/shot.png'");
    std::string window = EngineWindow(server.Display());
    ASSERT_FALSE(window.empty()) << Read("stderr.txt");
    std::string geometry = Xdotool(server.Display(), "getwindowgeometry " + window);
    EXPECT_NE(geometry.find("Geometry: 1280x720"), std::string::npos) << geometry;
    // The screen is dumped until the scene is up (the top-left marker shows), for at
    // most ten seconds; the engine shows it for four.
    quorvel::test::CXwdImage screen;
    bool grabbed = false;
    for (int i = 0; HaveProgram("xwd") && i < 50; ++i) {
        grabbed = std::system(
                      ("xwd -root -silent -display " + server.Display() + " -out '" + tmp + "/screen.xwd' 2>/dev/null")
                          .c_str())
                      == 0
                  && !screen.Load(tmp + "/screen.xwd");
        if (grabbed && screen.Pixel(1, 1) == 0xFF0000u)
            break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(WaitForEngine(30s), 0) << Read("stderr.txt");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("window (sdl): client 1280x720 at 0,0"), std::string::npos) << log;
    EXPECT_EQ(log.find("デスクトップ解像度"), std::string::npos) << log;
    // What the X server shows.
    if (grabbed) {
        ASSERT_EQ(screen.Width(), 1280);
        ASSERT_EQ(screen.Height(), 720);
        ExpectMarkers(1280, 720, [&](int x, int y) {
            uint32_t c = screen.Pixel(x, y);
            return SRgb{static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
        });
    }
    // What the engine presented.
    int w = 0, h = 0;
    std::vector<uint8_t> shot = ReadPng(tmp + "/shot.png", w, h);
    ASSERT_FALSE(shot.empty());
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    ExpectMarkers(w, h, [&](int x, int y) {
        const uint8_t* p = &shot[(static_cast<size_t>(y) * w + x) * 3];
        return SRgb{p[0], p[1], p[2]};
    });
}

TEST_F(WindowUnderXTest, GameLargerThanTheDesktopIsScaledHeadless)
{
    // A frameless 3840x2160 game on the headless 1920x1080 desktop: half size.
    WriteMarkerGame(3840, 2160, "FRAMELESS=1\n");
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 20 -shot 20:'" + tmp + "/shot.png'"), 0);
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("window (headless): client 1920x1080 at 0,0"), std::string::npos) << log;
    int w = 0, h = 0;
    std::vector<uint8_t> shot = ReadPng(tmp + "/shot.png", w, h);
    ASSERT_FALSE(shot.empty());
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    ExpectMarkers(w, h, [&](int x, int y) {
        const uint8_t* p = &shot[(static_cast<size_t>(y) * w + x) * 3];
        return SRgb{p[0], p[1], p[2]};
    });
}
