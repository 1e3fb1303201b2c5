// The SDL2 backend: the game window, its events, the real millisecond clock,
// keyboard and pointer state (every press and release latched from the events
// until a frame has seen it), frame presentation (the window's own surface or a
// streaming texture), the audio device, message boxes and URL opening. Fullscreen is borderless
// desktop fullscreen (the display mode never changes); each wheel notch arrives
// as one +120 or -120 delta; "foreground" is keyboard focus and "inside the client
// area" is mouse focus. The X server applies swapped mouse buttons before SDL sees
// them, so the buttons reported here are already the logical ones.
// A frame is presented either by copying it into the window's own surface
// (on X11 a shared-memory image: no GPU context, little memory) or through a
// streaming texture of an SDL renderer (vsynced where the driver can); both keep
// the aspect with black bars when the window size differs from the frame's.
#pragma once

#include "base/Status.h"
#include "platform/KeyLatch.h"
#include "platform/Platform.h"
#include "platform/sdl/SdlGamepads.h"

#include <deque>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace quorvel {

class CSdlPlatform : public IPlatform {
public:
    CSdlPlatform();
    ~CSdlPlatform() override;

    // Starts SDL's video and event subsystems; fails, with the reason, when
    // there is no display.
    CStatus Init();

    const char* GetName() const override { return "sdl"; }

    CStatus CreateWindow(const SWindowDesc& desc) override;
    void DestroyWindow() override;
    bool HasWindow() const override { return m_window != nullptr; }
    void GetDesktopSize(int32_t& width, int32_t& height) override;
    void GetFrameSize(int style, int32_t& width, int32_t& height) override;
    void GetClientSize(int32_t& width, int32_t& height) override;
    void GetWindowPosition(int32_t& x, int32_t& y) override;
    void SetWindowStyle(int style) override;
    void SetWindowBounds(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) override;
    void SetFullscreen(bool fullscreen) override;
    void SetTitle(const std::string& utf8) override;

    bool PollEvent(SPlatformEvent& event) override;

    uint32_t GetTicks() override;
    void Sleep(uint32_t ms) override;

    void SampleInput() override;
    bool IsKeyDown(int key) override;
    void GetMousePosition(int32_t& x, int32_t& y) override;
    bool HasFocus() override;
    bool HasMouseFocus() override;
    bool AreButtonsSwapped() override { return false; }

    void StartTextInput(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void StopTextInput() override;

    void PrepareFrame(uint32_t frame) override;

    // The present path for windows created from now on (EPresentPath); auto
    // picks the window surface on X11 and the texture elsewhere.
    void SetPresentPath(int path) { m_presentPath = path; }
    // The path the current window uses (PRESENT_AUTO before a window exists).
    int GetActivePresentPath() const { return m_activePath; }
    SDL_Window* GetSdlWindow() const { return m_window; }

    void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override;
    void PresentAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                      const std::vector<CRect>& areas) override;
    void KeepPresentedFrame(bool keep) override { m_keepFrame = keep; }
    CStatus GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override;
    int64_t GetPresentCount() const override { return m_presentCount; }

    CStatus OpenAudio(int sampleRate, IAudioSource* source) override;
    void CloseAudio() override;

    bool HasSideWindows() const override { return m_initialized; }
    std::unique_ptr<ISideWindow> CreateSideWindow(const std::string& titleUtf8, int32_t width, int32_t height) override;
    bool MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind) override;
    CStatus OpenURL(const std::string& url) override;
    uint64_t GetPhysicalMemory() override;

    // Frames at which a scripted close arrives (with a real window only the input
    // script's "close" events have a meaning; the caller picks them out).
    void SetCloseFrames(std::vector<uint32_t> frames);

private:
    // Starts SDL's video on a driver that can show a window.
    CStatus InitVideo();
    friend class CSdlSideWindow;

    bool TranslateEvent(const void* sdlEvent, SPlatformEvent& out);
    void LatchKey(int scancode, bool down);
    // A key a game controller pressed or let go of; it is released only when
    // nothing else (keyboard, mouse, another controller) still holds it.
    void LatchPadKey(int key, bool down);
    // Whether a keyboard key or mouse button standing for the key is held.
    bool IsHeldBesidesPads(int key);
    // Moves the pointer by the controllers' left sticks.
    void MovePointerByStick();
    // The event pump while a side window is up (SdlSideWindow.cpp).
    bool PollSideWindowEvent(uint32_t windowId, SPlatformEvent& event);
    void RedrawLastFrame();
    CStatus CreateTextureRenderer();
    void PresentTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
    // Shows the uploaded texture fitted into the window, with black bars.
    void ShowTexture(int32_t width, int32_t height);
    // Fails when the window surface cannot be used.
    CStatus PresentSurface(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
    // Only the areas, when the window surface is the frame's size and layout
    // and the texture is; fails when it could not and the whole frame must go.
    CStatus PresentSurfaceAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                const std::vector<CRect>& areas);
    CStatus PresentTextureAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                const std::vector<CRect>& areas);

    bool m_initialized = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int32_t m_textureW = 0, m_textureH = 0;
    int32_t m_frameW[3] = {0, 0, 0};
    int32_t m_frameH[3] = {0, 0, 0};
    int m_style = WINDOW_STYLE_FIXED;
    int m_presentPath = PRESENT_AUTO;
    int m_activePath = PRESENT_AUTO;
    int64_t m_presentCount = 0;
    bool m_reportedSurfaceFailure = false;
    std::deque<SPlatformEvent> m_pending;
    // Keys and buttons as the events left them, latched between two input samples;
    // scancodes held, so that a key two scancodes share (both Shifts) stays down
    // until both are up.
    CKeyLatch m_latch;
    std::vector<bool> m_scancodeDown;
    CSdlGamepads m_gamepads;
    // The pointer as the sticks move it, kept in fractions of a pixel so that a
    // slight deflection still moves it; valid while a stick is deflected.
    bool m_stickPointer = false;
    float m_stickX = 0.0f, m_stickY = 0.0f;

    bool m_keepFrame = false;
    std::vector<uint8_t> m_frame;
    int32_t m_presentedW = 0, m_presentedH = 0;

    uint32_t m_audioDevice = 0;

    std::vector<uint32_t> m_script;
    size_t m_scriptPos = 0;
};

} // namespace quorvel
