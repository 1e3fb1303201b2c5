// The game-controller table: SDL buttons and axes to the engine's keys and
// pointer, the stick's dead zone and speed, and the input script's pad events.
#include "platform/PadMap.h"
#include "platform/headless/InputScript.h"
#include "platform/sdl/SdlGamepads.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(PadMap, SdlButtonsBecomeTheKeysTheEngineKnows)
{
    // A is key 13 (Enter), B is 2 (the right button), the pad arrows are 37 to 40, the right
    // shoulder is 17 (Ctrl) and Start is 27 (Escape). The other buttons, INVALID and MAX all give
    // 0.
    const struct {
        int sdlButton;
        int key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 13},
        {SDL_CONTROLLER_BUTTON_B, 2},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 38},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 40},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 37},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 39},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 17},
        {SDL_CONTROLLER_BUTTON_START, 27},
        {SDL_CONTROLLER_BUTTON_BACK, 0},
        {SDL_CONTROLLER_BUTTON_X, 0},
        {SDL_CONTROLLER_BUTTON_Y, 0},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0},
        {SDL_CONTROLLER_BUTTON_INVALID, 0},
        {SDL_CONTROLLER_BUTTON_MAX, 0},
    };
    // Each SDL button passes through the engine's own pad button before it becomes a key.
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromPadButton(PadButtonFromSdlButton(c.sdlButton)), c.key) << c.sdlButton;
    // The script names reach the same keys as the SDL buttons.
    EXPECT_EQ(PadButtonFromSdlButton(SDL_CONTROLLER_BUTTON_A), PadButtonFromName("A"));
    EXPECT_EQ(PadButtonFromSdlButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), PadButtonFromName("rb"));
    EXPECT_EQ(PadButtonFromName("guide"), -1);
}

TEST(PadMap, OnlyTheLeftStickMovesThePointer)
{
    EXPECT_EQ(PointerAxisFromSdlAxis(SDL_CONTROLLER_AXIS_LEFTX), 0);
    EXPECT_EQ(PointerAxisFromSdlAxis(SDL_CONTROLLER_AXIS_LEFTY), 1);
    for (int axis : {SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                     SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_CONTROLLER_AXIS_INVALID})
        EXPECT_EQ(PointerAxisFromSdlAxis(axis), -1) << axis;
}

TEST(PadMap, StickSpeedGrowsWithDeflectionPastTheDeadZone)
{
    // Deflections up to the dead zone in either direction do not move the pointer.
    EXPECT_EQ(PadStickStep(0), 0.0f);
    EXPECT_EQ(PadStickStep(kPadStickDeadZone), 0.0f);
    EXPECT_EQ(PadStickStep(-kPadStickDeadZone), 0.0f);
    EXPECT_GT(PadStickStep(kPadStickDeadZone + 1), 0.0f);
    EXPECT_FLOAT_EQ(PadStickStep(32767), kPadPointerMaxSpeed);
    // The most negative value is the full speed too, not past it.
    EXPECT_FLOAT_EQ(PadStickStep(-32768), -kPadPointerMaxSpeed);
    // The point halfway from the dead zone to 32767 moves at half speed, so speed grows linearly
    // past the dead zone. The integer halving leaves a small error, hence the tolerance.
    const int32_t half = kPadStickDeadZone + (32767 - kPadStickDeadZone) / 2;
    EXPECT_NEAR(PadStickStep(half), kPadPointerMaxSpeed / 2, 0.01f);
    EXPECT_NEAR(PadStickStep(-half), -kPadPointerMaxSpeed / 2, 0.01f);
}

TEST(PadMap, InputScriptPadEventsAreTheirKeys)
{
    CInputScript script;
    // Event and button names match without case. 'x' has no key, so its line is dropped without
    // Parse failing.
    ASSERT_FALSE(script.Parse("3 pad a down\n4 PAD A UP\n5 pad rb down\n6 pad x down\n", "t").Failed());
    const auto& events = script.GetEvents();
    ASSERT_EQ(events.size(), 3u); // x stands for no key
    EXPECT_EQ(events[0].action, INPUT_DOWN);
    EXPECT_EQ(events[0].key, 13);
    EXPECT_EQ(events[1].action, INPUT_UP);
    EXPECT_EQ(events[1].frame, 4u);
    EXPECT_EQ(events[2].key, 17);
    // Each bad line fails Parse and leaves the list empty, so a new Parse also drops the three
    // earlier events.
    for (const char* bad : {"1 pad q down\n", "1 pad a\n", "1 pad a sideways\n", "1 pad\n"}) {
        EXPECT_TRUE(script.Parse(bad, "t").Failed()) << bad;
        EXPECT_TRUE(script.GetEvents().empty()) << bad;
    }
}
