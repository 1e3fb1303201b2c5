// Frames in which nothing visible changed are not composed again: a varied game
// (layer tweens, a cross-fade, revealed and cleared text, layers shown, hidden
// and faded, click waits answered by scripted clicks) shows exactly the same
// picture on every frame whether the engine skips unchanged frames or composes
// all of them, and a wait where nothing moves presents nothing.

#include "common/EngineRunTest.h"
#include "common/PngPixels.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace {

const std::string kEngine = std::string(QUORVEL_BINARY_DIR) + "/quorvel";

constexpr int32_t W = 160;
constexpr int32_t H = 120;

// Every kind of change the screen must notice, with idle stretches between them.
const char kScript[] = "[lyc id=bg file=bg.png]\n"
                       "[lyc id=ch file=ch.png]\n"
                       "[lyprop id=ch left=20 top=20]\n"
                       "[flip]\n"
                       "[font left=4 top=84 width=152 height=32 size=24 color=FFFFFF]\n"
                       "[scetween mode=add type=in param=alpha diff=-255 msec=300 delay=40]\n"
                       "\\あいうえ@\n"
                       "[rp]\n"
                       "[lytween id=ch param=left from=20 to=100 msec=400]\n"
                       "\\かきく@\n"
                       "[lyprop id=ch visible=0]\n"
                       "[lyc id=bg file=bg2.png]\n"
                       "[trans type=1 time=300 input=0]\n"
                       "[rp]\n"
                       "[lyprop id=ch visible=1 alpha=128]\n"
                       "[flip]\n"
                       "\\さしす@\n"
                       "[lytween id=ch param=rotate from=0 to=90 msec=250]\n"
                       "[wait time=300]\n"
                       "[lyprop id=ch xscale=50]\n"
                       "[flip]\n"
                       "[rp]\n"
                       "\\たち@\n"
                       "[rp]\n"
                       "[var name=f.end data=1]\n"
                       "[stop]\n";

// Clicks well after each reveal ended, so every click wait also idles a while.
const char kInput[] = "90 click 10 10\n"
                      "170 click 10 10\n"
                      "300 click 10 10\n"
                      "400 click 10 10\n"
                      "470 click 10 10\n";

class RedrawTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        Write("game/system.ini", "[WINDOW]\nWIDTH=160\nHEIGHT=120\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", kScript);
        Write("game/bg.png",
              test::EncodeTestPng(W, H, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x << 16 | y); }));
        Write("game/bg2.png",
              test::EncodeTestPng(W, H, [](int32_t x, int32_t) { return 0xFF003060u | uint32_t(x << 8); }));
        // Half-transparent edges show the blending of every transform.
        Write("game/ch.png", test::EncodeTestPng(40, 30, [](int32_t x, int32_t y) {
                  return (x < 4 || y < 4 ? 0x80000000u : 0xFF000000u) | 0xE0C020u | uint32_t(x * 5);
              }));
        Write("input.txt", kInput);
    }
    // Runs the game headless; returns the number of frames presented (-1 on failure).
    long Run(const std::string& name, uint32_t frames, const std::string& extra, uint32_t shotFrames = 0)
    {
        std::string shots;
        if (shotFrames) {
            std::system(("mkdir -p '" + tmp + "/" + name + "'").c_str());
            for (uint32_t f = 1; f <= shotFrames; ++f)
                shots += (shots.empty() ? "" : ",") + std::to_string(f) + ":" + tmp + "/" + name + "/"
                         + std::to_string(f) + ".png";
            shots = " -shot '" + shots + "'";
        }
        const std::string log = name + ".log";
        const std::string command = "'" + kEngine + "' '" + tmp + "/game' -headless -frames " + std::to_string(frames)
                                    + " -input '" + tmp + "/input.txt' -savedir '" + tmp + "/save' -log '" + tmp + "/"
                                    + log + "' " + extra + shots + " 2>/dev/null";
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        const std::string text = Read(log);
        const size_t at = text.find("ended after ");
        unsigned long ended = 0;
        long presented = 0;
        if (at == std::string::npos
            || std::sscanf(text.c_str() + at, "ended after %lu frames, %ld presented", &ended, &presented) != 2)
            return -1;
        EXPECT_EQ(ended, frames);
        return presented;
    }
    // The RGB pixels of a shot; empty when it cannot be read.
    std::vector<uint8_t> Pixels(const std::string& name)
    {
        return quorvel::test::ReadPngRgb((tmp + "/" + name).c_str());
    }
};

} // namespace

TEST_F(RedrawTest, SkippingUnchangedFramesShowsTheSamePictureOnEveryFrame)
{
    constexpr uint32_t kFrames = 560;
    const long always = Run("always", kFrames, "-redraw always", kFrames);
    const long changed = Run("changed", kFrames, "", kFrames);
    ASSERT_EQ(always, static_cast<long>(kFrames));
    ASSERT_GT(changed, 0);
    // The transforms, fades and reveals present every frame they run; the waits between them present nothing.
    EXPECT_LT(changed, always / 2);
    // A frame depends on the scene alone, so a skipped frame is exactly the one
    // that composing it again would give, down to the last level.
    int differing = 0;
    for (uint32_t f = 1; f <= kFrames; ++f) {
        const std::vector<uint8_t> a = Pixels("always/" + std::to_string(f) + ".png");
        const std::vector<uint8_t> b = Pixels("changed/" + std::to_string(f) + ".png");
        ASSERT_FALSE(a.empty()) << "frame " << f;
        ASSERT_EQ(a.size(), b.size()) << "frame " << f;
        if (a == b)
            continue;
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        if (++differing <= 5)
            ADD_FAILURE() << "frame " << f << " differs by up to " << worst;
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(RedrawTest, AnIdleWaitPresentsNothing)
{
    // Frame 80 waits for the first click with the text fully revealed; frame 600
    // is long after the script stopped.
    const long atClickWait = Run("wait", 80, "");
    const long laterAtClickWait = Run("wait2", 89, "");
    ASSERT_GT(atClickWait, 0);
    EXPECT_EQ(laterAtClickWait, atClickWait);
    const long stopped = Run("stop", 600, "");
    const long stoppedLonger = Run("stop2", 900, "");
    ASSERT_GT(stopped, 0);
    EXPECT_EQ(stoppedLonger, stopped);
    // Forced redraws present every frame.
    EXPECT_EQ(Run("forced", 89, "-redraw always"), 89);
}

TEST_F(RedrawTest, OnlyTheChangedAreasAreComposedAndNothingIsLeftBehind)
{
    // One small sprite moves over the background while a second blinks: frames
    // composed only where they changed must equal frames composed whole, and the
    // place the sprite left must show the background again, not the sprite.
    Write("game/main.iet", "[lyc id=bg file=bg.png]\n"
                           "[lyc id=a file=dot.png]\n"
                           "[lyc id=b file=dot.png]\n"
                           "[lyprop id=a left=10 top=50]\n"
                           "[lyprop id=b left=120 top=10]\n"
                           "[flip]\n"
                           "[wait time=50]\n"
                           "[lytween id=a param=left from=10 to=130 msec=300]\n"
                           "[wait time=100]\n"
                           "[lyprop id=b visible=0]\n"
                           "[wait time=100]\n"
                           "[lyprop id=b visible=1 alpha=100]\n"
                           "[wait time=200]\n"
                           "[stop]\n");
    Write("game/dot.png", test::EncodeTestPng(16, 16, [](int32_t x, int32_t y) {
              return (x == 0 || y == 0 ? 0x60000000u : 0xFF000000u) | 0x20E040u | uint32_t(x * 9);
          }));
    Write("input.txt", "");
    constexpr uint32_t kFrames = 60;
    ASSERT_EQ(Run("areas-always", kFrames, "-redraw always", kFrames), static_cast<long>(kFrames));
    ASSERT_GT(Run("areas", kFrames, "", kFrames), 0);
    for (uint32_t f = 1; f <= kFrames; ++f) {
        const std::vector<uint8_t> a = Pixels("areas-always/" + std::to_string(f) + ".png");
        const std::vector<uint8_t> b = Pixels("areas/" + std::to_string(f) + ".png");
        ASSERT_FALSE(a.empty()) << "frame " << f;
        ASSERT_TRUE(a == b) << "frame " << f;
    }
    // The sprite's first place shows the background (x << 16 | y; an opaque pixel
    // of an image with alpha lands one level below over black) in the last frame.
    const std::vector<uint8_t> last = Pixels("areas/" + std::to_string(kFrames) + ".png");
    ASSERT_EQ(last.size(), size_t(W) * H * 3);
    const size_t at = (size_t(55) * W + 15) * 3;
    EXPECT_EQ(last[at], 14);     // red
    EXPECT_EQ(last[at + 1], 0);  // green
    EXPECT_EQ(last[at + 2], 54); // blue
}
