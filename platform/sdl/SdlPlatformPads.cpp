// The SDL backend's game-controller input: controller buttons latched as the keys
// they stand for (released only when no keyboard key, mouse button or other
// controller still holds that key) and the pointer moved by the left sticks once
// a frame, clamped to the window.
#include "platform/sdl/SdlKeyMap.h"
#include "platform/sdl/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <algorithm>

namespace quorvel {

bool CSdlPlatform::IsHeldBesidesPads(int key)
{
    if (key == 1 || key == 2 || key == 4) {
        const Uint32 mask = key == 1 ? SDL_BUTTON_LMASK : key == 2 ? SDL_BUTTON_RMASK : SDL_BUTTON_MMASK;
        return (SDL_GetMouseState(nullptr, nullptr) & mask) != 0;
    }
    if (m_scancodeDown.empty())
        return false;
    SDL_Scancode codes[4];
    const int n = ScancodesFromVirtualKey(key, codes, 4);
    for (int i = 0; i < n; ++i)
        if (m_scancodeDown[static_cast<size_t>(codes[i])])
            return true;
    return false;
}

void CSdlPlatform::LatchPadKey(int key, bool down)
{
    // The controller's button goes through the latch as the key it stands for,
    // and reaches the event queue as that key, so the game cannot tell them apart.
    SPlatformEvent out;
    out.key = key;
    const bool button = key == 1 || key == 2 || key == 4;
    if (down) {
        m_latch.Press(key);
        out.type = button ? PLATFORM_EVENT_BUTTON_DOWN : PLATFORM_EVENT_KEY_DOWN;
    } else {
        if (!m_gamepads.IsKeyHeld(key) && !IsHeldBesidesPads(key))
            m_latch.Release(key);
        out.type = button ? PLATFORM_EVENT_BUTTON_UP : PLATFORM_EVENT_KEY_UP;
    }
    if (button)
        GetMousePosition(out.x, out.y);
    m_pending.push_back(out);
}

void CSdlPlatform::SampleInput()
{
    m_latch.Sample();
    MovePointerByStick();
}

void CSdlPlatform::MovePointerByStick()
{
    float dx = 0.0f, dy = 0.0f;
    if (m_window && m_gamepads.GetOpenCount() > 0)
        m_gamepads.GetPointerStep(dx, dy);
    if (dx == 0.0f && dy == 0.0f) {
        m_stickPointer = false;
        return;
    }
    if (!m_stickPointer) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        m_stickX = static_cast<float>(x);
        m_stickY = static_cast<float>(y);
        m_stickPointer = true;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    m_stickX = std::clamp(m_stickX + dx, 0.0f, static_cast<float>(std::max(w - 1, 0)));
    m_stickY = std::clamp(m_stickY + dy, 0.0f, static_cast<float>(std::max(h - 1, 0)));
    SDL_WarpMouseInWindow(m_window, static_cast<int>(m_stickX), static_cast<int>(m_stickY));
}

} // namespace quorvel
