// CSdlGamepads: the game controllers of the SDL backend. A controller is opened
// when SDL reports it plugged in (those present at start arrive the same way) and
// closed when it goes; its buttons become the keys of the shared pad table
// (platform/PadMap.h) and its left stick moves the pointer. The controller
// subsystem is started apart from the display, so a machine without it still runs
// the game, with keyboard and mouse only.
#pragma once

#include "base/Status.h"
#include "platform/PadMap.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel {

// The pad button of an SDL controller button, -1 for buttons the table leaves out.
int PadButtonFromSdlButton(int sdlButton);
// Which pointer axis an SDL controller axis drives: 0 horizontal, 1 vertical,
// -1 none (only the left stick moves the pointer).
int PointerAxisFromSdlAxis(int sdlAxis);

class CSdlGamepads {
public:
    // A key a controller pressed (down) or let go of.
    using KeyHandler = std::function<void(int key, bool down)>;

    CSdlGamepads() = default;
    ~CSdlGamepads();
    CSdlGamepads(const CSdlGamepads&) = delete;
    CSdlGamepads& operator=(const CSdlGamepads&) = delete;

    // Starts SDL's controller subsystem; fails when it is unavailable (logged).
    CStatus Init();
    // Closes every controller and stops the subsystem.
    void Shutdown();

    // Takes a controller event (device added or removed, button down or up);
    // false for any other event. Keys that change are reported to the handler:
    // a removed controller lets go of every key it held.
    bool HandleEvent(const SDL_Event& event, const KeyHandler& onKey);

    // Whether an open controller holds a button standing for the key.
    bool IsKeyHeld(int key) const;
    // This frame's pointer movement from the left sticks, in window pixels.
    void GetPointerStep(float& dx, float& dy) const;
    size_t GetOpenCount() const { return m_pads.size(); }

private:
    struct SPad {
        SDL_GameController* controller = nullptr;
        int32_t instance = -1;
        std::array<bool, PAD_BUTTON_COUNT> held{};
    };
    void Open(int deviceIndex);
    void Close(int32_t instance, const KeyHandler& onKey);
    SPad* Find(int32_t instance);

    bool m_started = false;
    std::vector<SPad> m_pads;
};

} // namespace quorvel
