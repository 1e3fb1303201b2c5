#include "platform/Input.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SWindowDesc desc;
        desc.width = 640;
        desc.height = 480;
        ASSERT_FALSE(platform.CreateWindow(desc).Failed());
        platform.SetMousePosition(100, 100);
    }
    CHeadlessPlatform platform;
    CInput input{platform};
};

} // namespace

TEST_F(InputTest, KeyHeldFor600Milliseconds)
{
    // Frames every 100 ms: pressed at 1000, released at 1600.
    struct Row {
        uint32_t t;
        bool down;
        bool edge;
        bool push;
        bool held;
        bool up;
    };
    const Row rows[] = {
        {1000, true, true, true, true, false},    {1100, true, false, false, true, false},
        {1500, true, false, false, true, false}, // 500 ms held is not more than the delay
        {1501, true, false, true, true, false},   {1550, true, false, true, true, false},
        {1600, false, false, false, false, true}, {1700, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        platform.SetKeyDown(13, r.down);
        input.Update(r.t);
        EXPECT_EQ(input.IsDownEdge(13), r.edge) << r.t;
        EXPECT_EQ(input.IsDecide(13), r.edge) << r.t;
        EXPECT_EQ(input.IsPush(13), r.push) << r.t;
        EXPECT_EQ(input.IsDown(13), r.held) << r.t;
        EXPECT_EQ(input.IsUpEdge(13), r.up) << r.t;
    }
}

TEST_F(InputTest, QuickTapBetweenSamplesIsNotSeen)
{
    platform.SetKeyDown(32, true);
    platform.SetKeyDown(32, false);
    input.Update(1000);
    EXPECT_FALSE(input.IsDown(32));
    EXPECT_EQ(input.GetKeyState(32), CInput::KEY_UP);
}

TEST_F(InputTest, WheelNotchIsConsumedByTheFirstQuery)
{
    input.Wheel(true);
    input.Wheel(true); // two notches between frames are one state
    input.Update(1000);
    EXPECT_FALSE(input.IsUpEdge(CInput::kWheelUp)); // a false answer consumes nothing
    EXPECT_TRUE(input.IsDecide(CInput::kWheelUp));
    EXPECT_FALSE(input.IsDecide(CInput::kWheelUp));
    EXPECT_FALSE(input.IsDown(CInput::kWheelUp));
    // An unconsumed notch survives sampling until someone asks.
    input.Wheel(false);
    input.Update(1016);
    input.Update(1033);
    EXPECT_TRUE(input.IsDown(CInput::kWheelDown));
    EXPECT_FALSE(input.IsPush(CInput::kWheelDown));
}

TEST_F(InputTest, BackgroundWindowSeesNothingButSamplingGoesOn)
{
    platform.SetKeyDown(65, true);
    input.Update(1000);
    platform.SetFocus(false);
    EXPECT_FALSE(input.IsDownEdge(65));
    EXPECT_FALSE(input.IsDown(65));
    input.Wheel(true);
    EXPECT_FALSE(input.IsDecide(CInput::kWheelUp));
    // Released in the background: seen as released once the window is in front again.
    platform.SetKeyDown(65, false);
    input.Update(1100);
    input.Update(1200);
    platform.SetFocus(true);
    EXPECT_FALSE(input.IsDown(65));
    EXPECT_TRUE(input.IsDecide(CInput::kWheelUp));
}

TEST_F(InputTest, ButtonsOutsideTheClientAreaAndSwapped)
{
    platform.SetKeyDown(1, true);
    platform.SetMousePosition(100, -10); // on the title bar
    input.Update(1000);
    EXPECT_FALSE(input.IsDownEdge(1));
    platform.SetMousePosition(640, 480); // the edges count as inside
    input.Update(1016);
    EXPECT_TRUE(input.IsDown(1));
    EXPECT_TRUE(input.IsClientPositionInWindow());

    platform.SetKeyDown(1, false);
    platform.SetKeyDown(2, true); // the physical right button
    platform.SetButtonsSwapped(true);
    input.Update(1033);
    EXPECT_TRUE(input.IsDownEdge(1));
    EXPECT_FALSE(input.IsDown(2));
    EXPECT_TRUE(input.IsUpEdge(2)); // reads the physical left button, just released
}

TEST_F(InputTest, MousePositionMapping)
{
    struct Case {
        int32_t x, y;
        float scale, ox, oy;
        int32_t gx, gy;
    };
    const Case cases[] = {
        {100, 50, 1.0f, 0, 0, 100, 50}, {300, 200, 0.5f, 100, 0, 100, 100},
        {101, 0, 0.5f, 0, 0, 51, 0},                                        // 50.5 rounds up
        {-3, -3, 1.0f, 0, 0, -3, -3},   {10, 10, 2.0f, 20.25f, 0, -20, 20}, // floor(-20.5 + 0.5)
    };
    for (const Case& c : cases) {
        input.SetScale(c.scale);
        input.SetOffset(c.ox, c.oy);
        platform.SetMousePosition(c.x, c.y);
        input.Update(1000);
        EXPECT_EQ(input.GetGamePosition(), CPoint(c.gx, c.gy)) << c.x << "," << c.y;
        EXPECT_EQ(input.GetClientPosition(), CPoint(c.x, c.y));
    }
    // Computed once per frame: a move within the frame is not seen until the next update.
    platform.SetMousePosition(7, 7);
    EXPECT_EQ(input.GetClientPosition(), CPoint(10, 10));
    input.Update(1016);
    EXPECT_EQ(input.GetClientPosition(), CPoint(7, 7));
    input.SetScale(1.0f);
    input.SetOffset(0, 0);
    input.Update(1033);
    EXPECT_TRUE(input.IsGamePositionIn(CRect(7, 7, 7, 7, false)));
    EXPECT_FALSE(input.IsGamePositionIn(CRect(8, 0, 20, 20, false)));
}
