// CWindow: the engine's window wrapper over the platform layer, and CGameWindow,
// the game window that fits itself into a small desktop, toggles borderless
// fullscreen and keeps a fixed aspect ratio while the user resizes it.
// Messages are platform events plus the messages the engine posts to itself.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel {

// Messages the engine posts to its own window, carried in SPlatformEvent::type.
enum EWindowMessage : int {
    WINDOW_MESSAGE_DESTROY = 1000, // the window goes away: exit handling, then quit
    WINDOW_MESSAGE_QUIT = 1001,    // ends the main loop
};

class CWindow {
public:
    // A hook returns true to let processing continue; false ends it with result.
    using MessageHook = std::function<bool(const SPlatformEvent& message, int64_t& result)>;

    explicit CWindow(IPlatform& platform);
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Creates the window with the given client size (x, y = SWindowDesc::kCentered
    // to centre it). Returns true when it failed (the contract of this interface):
    // the outer size exceeds the desktop or the platform cannot create the window.
    [[nodiscard]] virtual bool Create(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& className,
                                      const std::string& title, int style);
    virtual void DestroyWindow();
    virtual int32_t GetX() const { return m_x; }
    virtual int32_t GetY() const { return m_y; }
    virtual int32_t GetWidth() const { return m_width; }
    virtual int32_t GetHeight() const { return m_height; }
    virtual float GetAspectRatio() const { return m_aspectRatio; }
    virtual const std::string& GetClassName() const { return m_className; }
    virtual int GetStyle() const { return m_style; }
    virtual int32_t GetDesktopWidth() const { return m_desktopWidth; }
    virtual int32_t GetDesktopHeight() const { return m_desktopHeight; }
    int32_t GetFrameWidth() const { return m_frameWidth; }
    int32_t GetFrameHeight() const { return m_frameHeight; }
    bool IsCreated() const { return m_created; }

    void AddMessageHook(int32_t id, MessageHook hook) { m_hooks[id] = std::move(hook); }
    void RemoveMessageHook(int32_t id) { m_hooks.erase(id); }

    // Handles a message; true lets default processing (the hooks) follow.
    virtual bool OnMessage(const SPlatformEvent& message, int64_t& result);

    // The window procedure: the object first, then the hooks in ascending id order.
    void Dispatch(const SPlatformEvent& message);

    // Posted messages come before the platform's own events, as on the desktop.
    void PostMessage(int type);
    bool PeekMessage(SPlatformEvent& message);

    IPlatform& GetPlatform() { return m_platform; }

    // The first top-level window created is the main window.
    static CWindow* GetMainWindow();

protected:
    IPlatform& m_platform;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_aspectRatio = 1.0f;
    std::string m_className;
    int m_style = WINDOW_STYLE_FIXED;
    int32_t m_desktopWidth = 0;
    int32_t m_desktopHeight = 0;
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    bool m_created = false;
    std::map<int32_t, MessageHook> m_hooks;
    std::deque<SPlatformEvent> m_posted;
};

// Edge or corner being dragged while the user resizes a window.
enum ESizingEdge : int {
    SIZING_LEFT = 1,
    SIZING_RIGHT = 2,
    SIZING_TOP = 3,
    SIZING_TOPLEFT = 4,
    SIZING_TOPRIGHT = 5,
    SIZING_BOTTOM = 6,
    SIZING_BOTTOMLEFT = 7,
    SIZING_BOTTOMRIGHT = 8,
};

struct SWindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Keeps the aspect ratio of a window being resized: changes the proposed outer
// rectangle in place. current is the window's rectangle before the drag; frame
// sizes are outer minus client size. heightDriven holds whether the last resize
// followed the height and is updated.
void KeepAspectWhileSizing(SWindowRect& proposed, const SWindowRect& current, int edge, int32_t frameWidth,
                           int32_t frameHeight, float aspectRatio, bool& heightDriven);

// Fits a client size of the requested aspect ratio into the usable desktop (the
// desktop minus the frame); returns the new client size and position.
void FitToDesktop(int32_t requestedWidth, int32_t requestedHeight, int32_t desktopWidth, int32_t desktopHeight,
                  int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width, int32_t& height);

class CGameWindow : public CWindow {
public:
    explicit CGameWindow(IPlatform& platform) : CWindow(platform) {}

    int32_t GetX() const override { return m_fullscreen ? 0 : m_x; }
    int32_t GetY() const override { return m_fullscreen ? 0 : m_y; }

    // Creates the window; when it does not fit the desktop, fits the requested
    // aspect ratio into the usable desktop and tries once more. Returns true when
    // it failed (the contract of this interface).
    [[nodiscard]] virtual bool CreateWithFitting(int32_t x, int32_t y, int32_t width, int32_t height,
                                                 const std::string& className, const std::string& title, int style);
    virtual void ToggleFullscreen();
    virtual bool IsFullscreen() const { return m_fullscreen; }
    virtual bool IsAspectKept() const { return m_keepAspect; }
    virtual void SetAspectKept(bool keep) { m_keepAspect = keep; }

    // Aspect keeping on resize; always lets default processing follow.
    bool OnMessage(const SPlatformEvent& message, int64_t& result) override;

protected:
    bool m_fullscreen = false;
    bool m_keepAspect = false;
    bool m_heightDriven = false;
    int32_t m_lastClientWidth = 0;
    int32_t m_lastClientHeight = 0;
};

} // namespace quorvel
