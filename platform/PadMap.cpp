#include "platform/PadMap.h"

#include "base/Text.h"

#include <algorithm>

namespace quorvel {

namespace {

struct SPadEntry {
    const char* name;
    int key;
};

// Indexed by EPadButton. Buttons without a natural key read as nothing rather
// than as a key a game might give another meaning.
constexpr SPadEntry kPadTable[PAD_BUTTON_COUNT] = {
    {"a", 13},     // Enter: advance the text, choose
    {"b", 2},      // right button: the right-click menu, cancel
    {"x", 0},      //
    {"y", 0},      //
    {"start", 27}, // Esc
    {"back", 0},   //
    {"lb", 0},     //
    {"rb", 17},    // Ctrl: skip while held
    {"up", 38},    // arrow keys
    {"down", 40},  //
    {"left", 37},  //
    {"right", 39}, //
};

} // namespace

int VirtualKeyFromPadButton(int button)
{
    if (button < 0 || button >= PAD_BUTTON_COUNT)
        return 0;
    return kPadTable[button].key;
}

int PadButtonFromName(const std::string& name)
{
    const std::string lower = AsciiLower(name);
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i)
        if (lower == kPadTable[i].name)
            return i;
    return -1;
}

float PadStickStep(int32_t axisValue)
{
    const int32_t magnitude = std::min<int32_t>(axisValue < 0 ? -axisValue : axisValue, 32767);
    if (magnitude <= kPadStickDeadZone)
        return 0.0f;
    const float step = kPadPointerMaxSpeed * static_cast<float>(magnitude - kPadStickDeadZone)
                       / static_cast<float>(32767 - kPadStickDeadZone);
    return axisValue < 0 ? -step : step;
}

} // namespace quorvel
