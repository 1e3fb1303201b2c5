// The one interface between the engine and the desktop: window and event pump,
// millisecond clock and sleep, key and pointer state, desktop size, frame
// presentation, audio device, message boxes and URL opening. The engine's logic
// sees only this; platform/sdl is the real backend and platform/headless runs the
// whole engine without a display, on a virtual clock with scripted input.
#pragma once

#include "base/Geometry.h"
#include "base/Status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// Window styles of the game window.
enum EWindowStyle : int {
    WINDOW_STYLE_FIXED = 0,     // caption, system menu, minimise box; no sizing border
    WINDOW_STYLE_RESIZABLE = 1, // overlapped window with sizing border and maximise box
    WINDOW_STYLE_POPUP = 2,     // no frame, no caption
};

struct SWindowDesc {
    static constexpr int32_t kCentered = 0x7FFFFFFF;
    int32_t x = kCentered;
    int32_t y = kCentered;
    int32_t width = 800; // client size
    int32_t height = 600;
    int style = WINDOW_STYLE_FIXED;
    std::string title; // UTF-8
};

enum EPlatformEventType : int {
    PLATFORM_EVENT_NONE = 0,
    PLATFORM_EVENT_CLOSE,    // the user asked to close the window
    PLATFORM_EVENT_KEY_DOWN, // key: virtual-key code; alt: Alt held
    PLATFORM_EVENT_KEY_UP,
    PLATFORM_EVENT_BUTTON_DOWN, // key: 1 left, 2 right, 4 middle
    PLATFORM_EVENT_BUTTON_UP,
    PLATFORM_EVENT_MOUSE_MOVE, // x, y: client coordinates
    PLATFORM_EVENT_WHEEL,      // delta: +120 per notch up, -120 per notch down
    PLATFORM_EVENT_RESIZED,    // x, y: new client size (restored)
    PLATFORM_EVENT_MAXIMIZED,
    PLATFORM_EVENT_FOCUS_GAINED,
    PLATFORM_EVENT_FOCUS_LOST,
    PLATFORM_EVENT_TEXT,    // text: typed text, UTF-8
    PLATFORM_EVENT_EXPOSED, // the window's picture was lost and must be presented again
    // While text input is on (IPlatform::StartTextInput):
    PLATFORM_EVENT_COMPOSITION, // text: the input method's composition, UTF-8 (empty: it ended); x: its cursor
    PLATFORM_EVENT_CANDIDATES,  // text: the input method's candidates, UTF-8, one a line; x: the selected one
};

// How a windowed backend hands a software frame to the desktop.
enum EPresentPath : int {
    PRESENT_AUTO = 0,    // the cheaper path measured for the video driver in use
    PRESENT_SURFACE = 1, // copied (scaled when needed) into the window's own surface
    PRESENT_TEXTURE = 2, // uploaded into a streaming texture of the renderer
};

struct SPlatformEvent {
    int type = PLATFORM_EVENT_NONE;
    int key = 0;
    bool alt = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t delta = 0;
    std::string text;
};

enum EMessageBoxKind : int {
    MESSAGE_BOX_OK = 0,
    MESSAGE_BOX_OK_ERROR = 1, // OK button, error icon
    MESSAGE_BOX_YES_NO = 2,
};

// A plain window of the engine's own beside the game window (the message box draws
// in one): a fixed client size, shown while the object lives, filled from 32-bit
// pixels (bytes B, G, R, A) and redrawn by the backend when uncovered. While one
// exists it is modal: every keyboard event arrives here, the game window gets no
// input, and its focus and size changes wait in the game window's queue.
class ISideWindow {
public:
    virtual ~ISideWindow() = default;
    virtual void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) = 0;
    // Events of this window (client coordinates); true while one was returned,
    // never blocks.
    virtual bool PollEvent(SPlatformEvent& event) = 0;
};

// What an audio device plays. The SDL backend calls Mix from its own audio
// thread, the headless backend from the main thread as its virtual clock moves,
// so Mix must never wait long, decode, read files or allocate memory that can
// block.
class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // The device's real rate, told once before the first Mix of a device.
    virtual void SetOutputRate(int sampleRate) = 0;
    // Fills out with frames frames of interleaved 16-bit stereo.
    virtual void Mix(int16_t* out, size_t frames) = 0;
};

class IPlatform {
public:
    virtual ~IPlatform() = default;

    virtual const char* GetName() const = 0;

    // Window. CreateWindow fails when the window cannot be made (for example a
    // client size that does not fit the desktop).
    virtual CStatus CreateWindow(const SWindowDesc& desc) = 0;
    virtual void DestroyWindow() = 0;
    virtual bool HasWindow() const = 0;
    virtual void GetDesktopSize(int32_t& width, int32_t& height) = 0;
    // Outer size minus client size for a style.
    virtual void GetFrameSize(int style, int32_t& width, int32_t& height) = 0;
    virtual void GetClientSize(int32_t& width, int32_t& height) = 0;
    virtual void GetWindowPosition(int32_t& x, int32_t& y) = 0;
    virtual void SetWindowStyle(int style) = 0;
    virtual void SetWindowBounds(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) = 0;
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void SetTitle(const std::string& utf8) = 0;

    // Event pump: true while an event was returned; never blocks.
    virtual bool PollEvent(SPlatformEvent& event) = 0;

    // Clock and sleep, in milliseconds.
    virtual uint32_t GetTicks() = 0;
    virtual void Sleep(uint32_t ms) = 0;

    // Input state. Keys are virtual-key codes 0-255 (1 left, 2 right, 4 middle button).
    // The input state calls SampleInput once a frame, then IsKeyDown for every key;
    // a backend that latches presses between frames moves its latch on there.
    virtual void SampleInput() {}
    virtual bool IsKeyDown(int key) = 0;
    virtual void GetMousePosition(int32_t& x, int32_t& y) = 0; // client coordinates
    virtual bool HasFocus() = 0;                               // the game window is the foreground window
    virtual bool HasMouseFocus() = 0;                          // the pointer is over the window's client area
    virtual bool AreButtonsSwapped() = 0;                      // left and right mouse buttons swapped

    // Text input: while it is on, typed text arrives as PLATFORM_EVENT_TEXT and an
    // input method composes (PLATFORM_EVENT_COMPOSITION), placing its own windows
    // near the caret rectangle (client coordinates). Off, keys are only keys, so
    // an input method never opens over a game that reads no text.
    virtual void StartTextInput(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        (void)x;
        (void)y;
        (void)width;
        (void)height;
    }
    virtual void StopTextInput() {}

    // Called before the events of a frame are pumped (frame 1 is the first frame's
    // update). Scripted input of that frame becomes visible here.
    virtual void PrepareFrame(uint32_t frame) { (void)frame; }

    // Presents a frame of 32-bit pixels (bytes B, G, R, A) of the given size in
    // the window's client area (scaled to fit with its aspect kept when the sizes differ).
    virtual void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) = 0;
    // Presents a frame of which only the given areas (frame pixels) differ from
    // the last one presented at this size; a backend that cannot update parts
    // presents it all.
    virtual void PresentAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                              const std::vector<CRect>& areas)
    {
        (void)areas;
        Present(pixels, width, height, pitch);
    }
    // A copy of the last presented frame (rows of width * 4 bytes). The headless
    // backend always keeps it; a windowed backend only after KeepPresentedFrame(true).
    // Fails when no frame was presented yet.
    virtual void KeepPresentedFrame(bool keep) { (void)keep; }
    virtual CStatus GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) = 0;
    // How many frames were presented so far.
    virtual int64_t GetPresentCount() const { return 0; }

    // Audio: an output device of interleaved 16-bit stereo that pulls its samples
    // from a source. OpenAudio asks for a rate, tells the source the rate the
    // device really plays at (IAudioSource::SetOutputRate) and then starts pulling;
    // when it fails the engine plays nothing. The source must stay alive until
    // CloseAudio (or the platform's end).
    virtual CStatus OpenAudio(int sampleRate, IAudioSource* source) = 0;
    virtual void CloseAudio() = 0;

    // Side windows: whether the backend has them at all (a backend without a
    // display has none), and a new one centred on the desktop, modal for the game
    // window when there is one; null when it cannot be made.
    virtual bool HasSideWindows() const { return false; }
    virtual std::unique_ptr<ISideWindow> CreateSideWindow(const std::string& titleUtf8, int32_t width, int32_t height)
    {
        (void)titleUtf8;
        (void)width;
        (void)height;
        return nullptr;
    }

    // The backend's own modal message box; returns true for OK / Yes. The engine
    // shows boxes through ShowMessageBox (platform/EngineMessageBox.h), which uses
    // this one only when its drawn box cannot open.
    virtual bool MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind) = 0;
    // Opens a URL in the default browser.
    virtual CStatus OpenURL(const std::string& url) = 0;

    // Total physical memory in bytes (sizes the image cache).
    virtual uint64_t GetPhysicalMemory() = 0;

    // True when the clock and the audio device move only as the engine's frames
    // do (the headless backend): then work handed to other threads is waited for
    // where it is due, so every run gives the same frames and the same sound.
    virtual bool HasVirtualClock() const { return false; }
};

} // namespace quorvel
