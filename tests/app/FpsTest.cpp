#include "app/Fps.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

struct Pacer {
    CHeadlessPlatform platform;
    CFps fps{platform, 0};
    int renders = 0;
    int skips = 0;
    // Runs frames whose work takes workMs of clock time each.
    void Run(int frames, uint32_t workMs = 0)
    {
        for (int i = 0; i < frames; ++i) {
            fps.Wait();
            if (fps.IsSkipFrame())
                ++skips;
            else
                ++renders;
            platform.AdvanceClock(workMs);
        }
    }
};

} // namespace

TEST(Fps, HoldsSixtyFramesPerSecond)
{
    Pacer p;
    EXPECT_EQ(p.fps.GetPeriod(), 17066u);
    p.Run(1);
    uint32_t start = p.fps.GetTime();
    p.Run(600, 3);
    // 600 periods of 17066/1024 ms are 9999.6 ms; whole-millisecond sleeps carry
    // the fraction, so the total is within a millisecond of it.
    uint32_t elapsed = p.fps.GetTime() - start;
    EXPECT_GE(elapsed, 9999u);
    EXPECT_LE(elapsed, 10000u);
    EXPECT_EQ(p.skips, 0);
}

TEST(Fps, LateFrameSkipsOnlyItsRenderAndKeepsTheSchedule)
{
    Pacer p;
    p.Run(10);
    uint32_t start = p.fps.GetTime();
    p.platform.AdvanceClock(25); // one frame's work ran 25 ms long
    p.Run(1);
    EXPECT_TRUE(p.fps.IsSkipFrame());
    EXPECT_EQ(p.skips, 1);
    p.Run(59);
    EXPECT_EQ(p.skips, 1);
    // The deadlines stayed on the original grid: 60 frames after start are still one second.
    uint32_t elapsed = p.fps.GetTime() - start;
    EXPECT_GE(elapsed, 999u);
    EXPECT_LE(elapsed, 1001u);
}

TEST(Fps, StallOverOneSecondRestartsTheSchedule)
{
    Pacer p;
    p.Run(10);
    p.platform.AdvanceClock(1500);
    p.Run(1);
    EXPECT_FALSE(p.fps.IsSkipFrame());
    EXPECT_EQ(p.fps.GetCarry(), 0);
    p.Run(120);
    EXPECT_EQ(p.skips, 0);
    // A clock that went backwards is a stall too.
    p.platform.AdvanceClock(static_cast<uint32_t>(-5));
    p.Run(10);
    EXPECT_EQ(p.skips, 0);
}

TEST(Fps, FastModeNeverSleepsOrSkips)
{
    Pacer p;
    p.Run(5);
    uint64_t slept = p.platform.GetSleptMs();
    p.fps.SetFast(true);
    p.Run(1000, 0);
    EXPECT_EQ(p.platform.GetSleptMs(), slept);
    EXPECT_EQ(p.skips, 0);
    // Leaving fast mode starts a fresh schedule at 60 per second.
    p.fps.SetFast(false);
    p.Run(61, 1);
    EXPECT_GT(p.platform.GetSleptMs(), slept + 900);
    EXPECT_EQ(p.skips, 0);
}

TEST(Fps, PermanentlySlowFramesNeverOverflowIntoALongSleep)
{
    Pacer p;
    // Every frame takes 30 ms: every other render is skipped, and no wait ever
    // sleeps longer than a period, however long this goes on.
    for (int i = 0; i < 300000; ++i) {
        uint64_t before = p.platform.GetSleptMs();
        p.Run(1, 30);
        ASSERT_LE(p.platform.GetSleptMs() - before, 17u) << "frame " << i;
    }
    EXPECT_GT(p.skips, 0);
    EXPECT_GT(p.renders, 0);
}
