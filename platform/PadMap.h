// Game-controller buttons as the keys the engine already understands: A is Enter,
// B the right mouse button, the d-pad the arrow keys, the right shoulder Ctrl and
// Start Esc. Both backends go through this one table (the SDL backend for real
// controllers, the headless backend for the input script's pad events), so a
// button reaches the game exactly as its key would. The left stick moves the
// pointer; PadStickStep turns its deflection into pixels per frame.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

enum EPadButton : int {
    PAD_A = 0,
    PAD_B,
    PAD_X,
    PAD_Y,
    PAD_START,
    PAD_BACK,
    PAD_LB,
    PAD_RB,
    PAD_UP,
    PAD_DOWN,
    PAD_LEFT,
    PAD_RIGHT,
    PAD_BUTTON_COUNT
};

// The virtual-key code a button stands for, 0 when it stands for none.
int VirtualKeyFromPadButton(int button);

// The button of a name ("a", "b", "x", "y", "start", "back", "lb", "rb", "up",
// "down", "left", "right", any case), -1 when unknown.
int PadButtonFromName(const std::string& name);

// Stick deflections within this distance of the centre move nothing (worn
// sticks rest a little off centre).
constexpr int32_t kPadStickDeadZone = 8000;
// Pointer speed at full deflection, in window pixels per frame.
constexpr float kPadPointerMaxSpeed = 12.0f;

// Pointer movement along one axis for a stick value (-32768 to 32767): zero
// inside the dead zone, then growing in proportion to the deflection past it up
// to the full speed, with the stick's sign.
float PadStickStep(int32_t axisValue);

} // namespace quorvel
