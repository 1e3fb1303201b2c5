/*
 * Converts between SDL scancodes and the engine's virtual-key codes in both directions, and maps
 * SDL mouse buttons to key codes. Letters and digits come from arithmetic on SDL's consecutive
 * scancode ranges; every other key comes from kTable, scanned linearly both ways. Several
 * scancodes share one code (both Shift, Ctrl and Alt keys and the Enter keys). So the reverse
 * lookup can return several scancodes while the forward lookup returns one code.
 */
#include "platform/sdl/SdlKeyMap.h"

#include <SDL2/SDL_mouse.h>

namespace quorvel {

namespace {

// One table row; a key may appear in several rows, but each scancode appears in one.
struct SKeyPair {
    SDL_Scancode scancode;
    int key;
};

// Letters and digits are generated; this table holds everything else.
const SKeyPair kTable[] = {
    {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_RETURN2, 13},
    {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},
    {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_1, 97},
    {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100},
    {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102},
    {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105},
    {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112},
    {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116},
    {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},
    {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},
    {SDL_SCANCODE_F11, 122},
    {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

} // namespace

int VirtualKeyFromScancode(SDL_Scancode sc)
{
    // SDL numbers A to Z consecutively, so the offset is added to 'A': SDL_SCANCODE_C gives 'A' +
    // 2 = 67.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, so 0 cannot share this range arithmetic and is
    // handled on its own.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0)
        return '0';
    // The first matching row wins; each scancode appears only once, so row order does not matter
    // in this direction.
    for (const SKeyPair& p : kTable)
        if (p.scancode == sc)
            return p.key;
    // 0 tells callers the scancode has no virtual key; TranslateEvent then drops the event.
    return 0;
}

int ScancodesFromVirtualKey(int key, SDL_Scancode* out, int max)
{
    int n = 0;
    // With no room nothing is written, not even for a letter.
    if (max <= 0)
        return 0;
    if (key >= 'A' && key <= 'Z') {
        out[n++] = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'A'));
        return n;
    }
    if (key >= '1' && key <= '9') {
        out[n++] = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (key - '1'));
        return n;
    }
    if (key == '0') {
        out[n++] = SDL_SCANCODE_0;
        return n;
    }
    // Every row with the key is collected in table order until max is reached: 13 yields RETURN,
    // KP_ENTER and RETURN2, and with max 2 only the first two. A key in no row that is not a
    // letter or digit gives 0.
    for (const SKeyPair& p : kTable)
        if (p.key == key && n < max)
            out[n++] = p.scancode;
    return n;
}

int VirtualKeyFromMouseButton(int sdlButton)
{
    // The extra buttons X1 and X2 give 5 and 6; any other button number gives 0, which the caller
    // takes as no key.
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    case SDL_BUTTON_X1:
        return 5;
    case SDL_BUTTON_X2:
        return 6;
    default:
        return 0;
    }
}

} // namespace quorvel
