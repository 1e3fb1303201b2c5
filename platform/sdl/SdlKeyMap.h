// The virtual-key codes scripts name (Enter 13, Ctrl 17, 'A' 65, F1 112 ...) and
// the SDL scancodes that stand for them. Codes outside the table never read as down.
#pragma once

#include <SDL2/SDL_scancode.h>

namespace quorvel {

// Virtual-key code for a scancode, or 0 when it has none.
int VirtualKeyFromScancode(SDL_Scancode scancode);

// The scancodes of a virtual-key code (left and right Ctrl for 17, both Enter
// keys for 13 ...). Returns how many were stored, at most max.
int ScancodesFromVirtualKey(int key, SDL_Scancode* out, int max);

// Virtual-key code of an SDL mouse button (1 left, 2 right, 4 middle), 0 for others.
int VirtualKeyFromMouseButton(int sdlButton);

} // namespace quorvel
