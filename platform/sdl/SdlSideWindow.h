// CSdlSideWindow: a side window of the SDL backend (the drawn message box uses
// one). It is a plain fixed-size window drawn through SDL's window surface, so it
// needs no renderer of its own; it keeps its last picture and shows it again when
// uncovered. While it lives, the backend's event pump hands it every keyboard
// event and its own pointer and close events, redraws the uncovered game window
// from its last frame, and keeps the game window's focus and size changes queued
// for the game; other input meant for the game window is dropped, as a modal box
// disables its owner.
#pragma once

#include "platform/Platform.h"

struct SDL_Window;

namespace quorvel {

class CSdlPlatform;

class CSdlSideWindow : public ISideWindow {
public:
    CSdlSideWindow(CSdlPlatform& owner, SDL_Window* window);
    ~CSdlSideWindow() override;
    CSdlSideWindow(const CSdlSideWindow&) = delete;
    CSdlSideWindow& operator=(const CSdlSideWindow&) = delete;

    void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override;
    bool PollEvent(SPlatformEvent& event) override;

private:
    CSdlPlatform& m_owner;
    SDL_Window* m_window;
    uint32_t m_id;
};

} // namespace quorvel
