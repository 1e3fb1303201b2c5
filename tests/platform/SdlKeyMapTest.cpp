/*
 * Checks the SDL key tables: scancodes to the engine's virtual key codes and back again, and mouse
 * buttons to their codes.
 */
#include "platform/sdl/SdlKeyMap.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quorvel;

TEST(SdlKeyMap, VirtualKeysOfTheScripts)
{
    struct Case {
        SDL_Scancode sc;
        int key;
    };
    // Left and right Shift, both Ctrl keys and both Enter keys share one code. F13 and UNKNOWN map
    // to 0, which skips the reverse check.
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},     {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_LSHIFT, 16},   {SDL_SCANCODE_RSHIFT, 16}, {SDL_SCANCODE_LCTRL, 17},  {SDL_SCANCODE_RCTRL, 17},
        {SDL_SCANCODE_LALT, 18},     {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32},  {SDL_SCANCODE_PAGEUP, 33},
        {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},    {SDL_SCANCODE_HOME, 36},   {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_UP, 38},       {SDL_SCANCODE_RIGHT, 39},  {SDL_SCANCODE_DOWN, 40},   {SDL_SCANCODE_0, 48},
        {SDL_SCANCODE_1, 49},        {SDL_SCANCODE_9, 57},      {SDL_SCANCODE_A, 65},      {SDL_SCANCODE_Z, 90},
        {SDL_SCANCODE_F1, 112},      {SDL_SCANCODE_F12, 123},   {SDL_SCANCODE_F13, 0},     {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyFromScancode(c.sc), c.key) << SDL_GetScancodeName(c.sc);
        if (c.key == 0)
            continue;
        // Every mapped scancode is among the scancodes of its key.
        SDL_Scancode back[4];
        // The reverse lookup writes up to 4 scancodes and returns how many it wrote, because one
        // key can have several.
        int n = ScancodesFromVirtualKey(c.key, back, 4);
        EXPECT_NE(std::find(back, back + n, c.sc), back + n) << c.key;
    }
    // No virtual key is claimed for the wheel pseudo keys or the mouse buttons.
    SDL_Scancode none[4];
    for (int key : {0, 1, 2, 4, 136, 137})
        EXPECT_EQ(ScancodesFromVirtualKey(key, none, 4), 0) << key;
    // The left, right and middle mouse buttons are 1, 2 and 4.
    EXPECT_EQ(VirtualKeyFromMouseButton(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(VirtualKeyFromMouseButton(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(VirtualKeyFromMouseButton(SDL_BUTTON_MIDDLE), 4);
}
