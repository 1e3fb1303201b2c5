#include "platform/sdl/SdlPlatform.h"

#include "base/ScriptLog.h"
#include "platform/sdl/SdlAlsaMessages.h"
#include "platform/sdl/SdlKeyMap.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace quorvel {

namespace {

// Where a frame of w x h lands in an output of outW x outH: as large as fits
// with its aspect kept, centred; the rest of the output is bars.
SDL_Rect FitRect(int outW, int outH, int32_t w, int32_t h)
{
    SDL_Rect dst{0, 0, outW, outH};
    if (outW > 0 && outH > 0 && (outW != w || outH != h)) {
        if (static_cast<int64_t>(outW) * h > static_cast<int64_t>(outH) * w) {
            dst.w = static_cast<int>(static_cast<int64_t>(outH) * w / h);
            dst.x = (outW - dst.w) / 2;
        } else {
            dst.h = static_cast<int>(static_cast<int64_t>(outW) * h / w);
            dst.y = (outH - dst.h) / 2;
        }
    }
    return dst;
}

// Surface formats whose pixels are the bytes B, G, R and one more, like a frame's.
bool IsFrameLayout(Uint32 format)
{
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

} // namespace

CSdlPlatform::CSdlPlatform() = default;

CSdlPlatform::~CSdlPlatform()
{
    CloseAudio();
    DestroyWindow();
    m_gamepads.Shutdown();
    if (m_initialized)
        SDL_Quit();
}

CStatus CSdlPlatform::InitVideo()
{
    // A driver the user names is used as named (SDL_VIDEODRIVER=dummy included).
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return CStatus::Ok();
        return CStatus::Fail(std::string("SDL_VIDEODRIVER=") + asked + ": " + SDL_GetError());
    }
    // Otherwise only drivers that show a window somewhere are tried: SDL would
    // fall back to its invisible offscreen and dummy drivers, and a game started
    // without a display would run unseen and wait on boxes nobody can answer. The
    // desktop drivers are tried only where their display is named, so that their
    // libraries do not complain on the terminal about one that is not there.
    std::string tried;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev")
            continue;
        if ((name == "x11" && !SDL_getenv("DISPLAY")) || (name == "wayland" && !SDL_getenv("WAYLAND_DISPLAY")))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return CStatus::Ok();
        tried += (tried.empty() ? "" : "; ") + name + ": " + SDL_GetError();
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return CStatus::Fail(tried.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : tried);
}

CStatus CSdlPlatform::Init()
{
    if (m_initialized)
        return CStatus::Ok();
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        return CStatus::Fail(SDL_GetError());
    if (CStatus video = InitVideo(); video.Failed()) {
        SDL_Quit();
        return video;
    }
    m_initialized = true;
    // The window surface is wanted as the desktop's own image (on X11 a shared
    // memory image), not as SDL's hidden OpenGL texture: a GPU context costs far
    // more memory and, on a software rasteriser, more time than the copy it saves.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window is placed and sized by the engine; the desktop's screen saver stays
    // as the user configured it.
    SDL_EnableScreenSaver();
    // Controllers are started on their own: without them the game still runs.
    m_gamepads.Init().Ignore();
    return CStatus::Ok();
}

CStatus CSdlPlatform::CreateWindow(const SWindowDesc& desc)
{
    if (!m_initialized || desc.width <= 0 || desc.height <= 0)
        return CStatus::Fail();
    DestroyWindow();
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.style == WINDOW_STYLE_RESIZABLE)
        flags |= SDL_WINDOW_RESIZABLE;
    if (desc.style == WINDOW_STYLE_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    int x = desc.x == SWindowDesc::kCentered ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.x;
    int y = desc.y == SWindowDesc::kCentered ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.y;
    m_window = SDL_CreateWindow(desc.title.c_str(), x, y, desc.width, desc.height, flags);
    if (!m_window) {
        std::fprintf(stderr, "quorvel: the window cannot be created: %s\n", SDL_GetError());
        return CStatus::Fail();
    }
    m_style = desc.style;
    // Measured under X11: copying into the window surface takes a fraction of the
    // processor time and memory of a texture drawn by a (software) OpenGL renderer.
    // Other drivers (Wayland, KMS) keep the texture until measured there.
    int path = m_presentPath;
    if (path == PRESENT_AUTO) {
        const char* driver = SDL_GetCurrentVideoDriver();
        path = driver && std::strcmp(driver, "x11") == 0 ? PRESENT_SURFACE : PRESENT_TEXTURE;
    }
    m_activePath = PRESENT_AUTO;
    if (path == PRESENT_SURFACE) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(m_window)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(m_window);
            m_activePath = PRESENT_SURFACE;
        }
    }
    if (m_activePath == PRESENT_AUTO && CreateTextureRenderer().Failed()) {
        std::fprintf(stderr, "quorvel: no renderer for the window: %s\n", SDL_GetError());
        DestroyWindow();
        return CStatus::Fail();
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) == 0 && desc.style >= 0 && desc.style <= 2) {
        m_frameW[desc.style] = left + right;
        m_frameH[desc.style] = top + bottom;
    }
    // SDL starts with text input on; it stays off until the game asks for text.
    SDL_StopTextInput();
    return CStatus::Ok();
}

void CSdlPlatform::DestroyWindow()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    m_textureW = m_textureH = 0;
    m_activePath = PRESENT_AUTO;
}

CStatus CSdlPlatform::CreateTextureRenderer()
{
    // Vsync where the renderer offers it; the frame pacer still sets the rate.
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!m_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer)
        return CStatus::Fail();
    m_activePath = PRESENT_TEXTURE;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderPresent(m_renderer);
    return CStatus::Ok();
}

void CSdlPlatform::GetDesktopSize(int32_t& width, int32_t& height)
{
    SDL_DisplayMode mode;
    int display = m_window ? SDL_GetWindowDisplayIndex(m_window) : 0;
    if (m_initialized && SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = 0;
    height = 0;
}

void CSdlPlatform::GetFrameSize(int style, int32_t& width, int32_t& height)
{
    // Frame sizes are known only once the window manager has framed a window; until
    // then a frameless size is assumed, which fits on any desktop a framed one fits.
    if (style < 0 || style > 2 || style == WINDOW_STYLE_POPUP) {
        width = height = 0;
        return;
    }
    if (m_window && style == m_style) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) == 0) {
            m_frameW[style] = left + right;
            m_frameH[style] = top + bottom;
        }
    }
    width = m_frameW[style];
    height = m_frameH[style];
}

void CSdlPlatform::GetClientSize(int32_t& width, int32_t& height)
{
    int w = 0, h = 0;
    if (m_window)
        SDL_GetWindowSize(m_window, &w, &h);
    width = w;
    height = h;
}

void CSdlPlatform::GetWindowPosition(int32_t& x, int32_t& y)
{
    int px = 0, py = 0;
    if (m_window)
        SDL_GetWindowPosition(m_window, &px, &py);
    x = px;
    y = py;
}

void CSdlPlatform::SetWindowStyle(int style)
{
    if (!m_window)
        return;
    m_style = style;
    SDL_SetWindowBordered(m_window, style == WINDOW_STYLE_POPUP ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(m_window, style == WINDOW_STYLE_RESIZABLE ? SDL_TRUE : SDL_FALSE);
}

void CSdlPlatform::SetWindowBounds(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight)
{
    if (!m_window)
        return;
    if (clientWidth > 0 && clientHeight > 0)
        SDL_SetWindowSize(m_window, clientWidth, clientHeight);
    SDL_SetWindowPosition(m_window, x, y);
}

void CSdlPlatform::SetFullscreen(bool fullscreen)
{
    if (!m_window)
        return;
    SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Fullscreen is often entered by maximising; coming back, the window is a
    // normal one again, not a maximised one.
    if (!fullscreen && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED))
        SDL_RestoreWindow(m_window);
}

void CSdlPlatform::SetTitle(const std::string& utf8)
{
    if (m_window)
        SDL_SetWindowTitle(m_window, utf8.c_str());
}

bool CSdlPlatform::TranslateEvent(const void* raw, SPlatformEvent& out)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    out = SPlatformEvent();
    switch (e.type) {
    case SDL_QUIT:
        out.type = PLATFORM_EVENT_CLOSE;
        return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.type = PLATFORM_EVENT_CLOSE;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.type = PLATFORM_EVENT_RESIZED;
            out.x = e.window.data1;
            out.y = e.window.data2;
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
            out.type = PLATFORM_EVENT_MAXIMIZED;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            out.type = PLATFORM_EVENT_EXPOSED;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.type = PLATFORM_EVENT_FOCUS_GAINED;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.type = PLATFORM_EVENT_FOCUS_LOST;
            return true;
        default:
            return false;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        LatchKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
        out.key = VirtualKeyFromScancode(e.key.keysym.scancode);
        if (out.key == 0)
            return false;
        out.type = e.type == SDL_KEYDOWN ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP;
        out.alt = (e.key.keysym.mod & KMOD_ALT) != 0 && out.key != 18;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.key = VirtualKeyFromMouseButton(e.button.button);
        if (out.key == 0)
            return false;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            m_latch.Press(out.key);
        else if (!m_gamepads.IsKeyHeld(out.key))
            m_latch.Release(out.key);
        out.type = e.type == SDL_MOUSEBUTTONDOWN ? PLATFORM_EVENT_BUTTON_DOWN : PLATFORM_EVENT_BUTTON_UP;
        out.x = e.button.x;
        out.y = e.button.y;
        return true;
    case SDL_MOUSEMOTION:
        out.type = PLATFORM_EVENT_MOUSE_MOVE;
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
    case SDL_TEXTINPUT:
        out.type = PLATFORM_EVENT_TEXT;
        out.text = e.text.text;
        return true;
    case SDL_TEXTEDITING:
        out.type = PLATFORM_EVENT_COMPOSITION;
        out.text = e.edit.text;
        out.x = e.edit.start;
        return true;
    default:
        return false;
    }
}

void CSdlPlatform::StartTextInput(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SDL_Rect caret{x, y, width, height};
    SDL_SetTextInputRect(&caret);
    if (!SDL_IsTextInputActive())
        SDL_StartTextInput();
}

void CSdlPlatform::StopTextInput()
{
    if (SDL_IsTextInputActive())
        SDL_StopTextInput();
}

bool CSdlPlatform::PollEvent(SPlatformEvent& event)
{
    if (!m_initialized)
        return false;
    while (m_pending.empty()) {
        SDL_Event e;
        if (!SDL_PollEvent(&e))
            return false;
        if (e.type == SDL_MOUSEWHEEL) {
            // One event per notch, so a wheel that reports several notches at once
            // is not lost; fractional high-resolution movement gives none.
            int notches = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            for (int i = 0; i < (notches < 0 ? -notches : notches) && i < 64; ++i) {
                SPlatformEvent w;
                w.type = PLATFORM_EVENT_WHEEL;
                w.delta = notches > 0 ? 120 : -120;
                m_pending.push_back(w);
            }
            continue;
        }
        if (m_gamepads.HandleEvent(e, [this](int key, bool down) { LatchPadKey(key, down); }))
            continue;
        SPlatformEvent out;
        if (TranslateEvent(&e, out))
            m_pending.push_back(out);
    }
    event = std::move(m_pending.front());
    m_pending.pop_front();
    return true;
}

uint32_t CSdlPlatform::GetTicks()
{
    return SDL_GetTicks();
}

void CSdlPlatform::Sleep(uint32_t ms)
{
    SDL_Delay(ms);
}

void CSdlPlatform::LatchKey(int scancode, bool down)
{
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES)
        return;
    if (m_scancodeDown.empty())
        m_scancodeDown.resize(SDL_NUM_SCANCODES, false);
    m_scancodeDown[static_cast<size_t>(scancode)] = down;
    int key = VirtualKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (key == 0)
        return;
    SDL_Scancode codes[4];
    int n = ScancodesFromVirtualKey(key, codes, 4);
    bool anyDown = down || m_gamepads.IsKeyHeld(key);
    for (int i = 0; i < n; ++i)
        anyDown = anyDown || m_scancodeDown[static_cast<size_t>(codes[i])];
    if (anyDown)
        m_latch.Press(key);
    else
        m_latch.Release(key);
}

bool CSdlPlatform::IsKeyDown(int key)
{
    // Sampling the held state once a frame, as the input state does, would drop a
    // click or a key tap that begins and ends between two frames (a quick click is
    // often shorter than one). So every press and release the events bring is
    // latched, and a sample reports one change per key: such a tap reads as down
    // in one frame and up in the next.
    return m_initialized && m_latch.IsDown(key);
}

void CSdlPlatform::GetMousePosition(int32_t& x, int32_t& y)
{
    // While a stick moves the pointer its own position counts: the desktop may
    // report the warp only with a later event.
    if (m_stickPointer) {
        x = static_cast<int32_t>(m_stickX);
        y = static_cast<int32_t>(m_stickY);
        return;
    }
    int px = 0, py = 0;
    if (m_initialized)
        SDL_GetMouseState(&px, &py);
    x = px;
    y = py;
}

bool CSdlPlatform::HasFocus()
{
    return m_window && SDL_GetKeyboardFocus() == m_window;
}

bool CSdlPlatform::HasMouseFocus()
{
    return m_window && SDL_GetMouseFocus() == m_window;
}

void CSdlPlatform::SetCloseFrames(std::vector<uint32_t> frames)
{
    m_script = std::move(frames);
    m_scriptPos = 0;
}

void CSdlPlatform::PrepareFrame(uint32_t frame)
{
    while (m_scriptPos < m_script.size() && m_script[m_scriptPos] <= frame) {
        ++m_scriptPos;
        if (!m_window)
            continue;
        // The same event the window manager sends when the user closes the window.
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(m_window);
        SDL_PushEvent(&e);
    }
}

void CSdlPlatform::Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return;
    if (m_keepFrame) {
        size_t row = static_cast<size_t>(width) * 4;
        m_frame.resize(row * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(m_frame.data() + row * static_cast<size_t>(y),
                        pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y), row);
        m_presentedW = width;
        m_presentedH = height;
    }
    if (m_activePath == PRESENT_SURFACE) {
        // A window surface cannot be mixed with a renderer on the same window, so a
        // failure is reported (once) rather than answered by switching paths.
        if (PresentSurface(pixels, width, height, pitch).Failed()) {
            if (!m_reportedSurfaceFailure)
                CScriptLog::Instance().Write(1,
                                             std::string("the frame cannot be shown in the window: ") + SDL_GetError());
            m_reportedSurfaceFailure = true;
            return;
        }
    } else if (m_activePath == PRESENT_TEXTURE) {
        PresentTexture(pixels, width, height, pitch);
    } else {
        return;
    }
    ++m_presentCount;
}

namespace {

// The part of a rectangle inside a width × height frame, as an SDL rectangle.
SDL_Rect ClipArea(const CRect& r, int32_t width, int32_t height)
{
    const int32_t x0 = std::max(r.getX(), 0), y0 = std::max(r.getY(), 0);
    const int32_t x1 = std::min(r.getX() + r.getWidth(), width);
    const int32_t y1 = std::min(r.getY() + r.getHeight(), height);
    return SDL_Rect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

} // namespace

void CSdlPlatform::PresentAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                const std::vector<CRect>& areas)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return;
    if (m_keepFrame && (m_presentedW != width || m_presentedH != height)) {
        Present(pixels, width, height, pitch);
        return;
    }
    bool done = false;
    if (m_activePath == PRESENT_SURFACE)
        done = PresentSurfaceAreas(pixels, width, height, pitch, areas).Succeeded();
    else if (m_activePath == PRESENT_TEXTURE)
        done = PresentTextureAreas(pixels, width, height, pitch, areas).Succeeded();
    if (!done) {
        Present(pixels, width, height, pitch);
        return;
    }
    if (m_keepFrame) {
        const size_t row = static_cast<size_t>(width) * 4;
        for (const CRect& area : areas) {
            const SDL_Rect r = ClipArea(area, width, height);
            for (int32_t y = r.y; y < r.y + r.h; ++y)
                std::memcpy(m_frame.data() + row * static_cast<size_t>(y) + static_cast<size_t>(r.x) * 4,
                            pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y) + static_cast<size_t>(r.x) * 4,
                            static_cast<size_t>(r.w) * 4);
        }
    }
    ++m_presentCount;
}

CStatus CSdlPlatform::PresentSurfaceAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                          const std::vector<CRect>& areas)
{
    SDL_Surface* out = SDL_GetWindowSurface(m_window);
    if (!out || out->w != width || out->h != height || !IsFrameLayout(out->format->format))
        return CStatus::Fail();
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(out))
        SDL_LockSurface(out);
    for (const CRect& area : areas) {
        const SDL_Rect r = ClipArea(area, width, height);
        if (r.w <= 0 || r.h <= 0)
            continue;
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            std::memcpy(static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(out->pitch) * static_cast<size_t>(y)
                            + static_cast<size_t>(r.x) * 4,
                        pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y) + static_cast<size_t>(r.x) * 4,
                        static_cast<size_t>(r.w) * 4);
        rects.push_back(r);
    }
    if (SDL_MUSTLOCK(out))
        SDL_UnlockSurface(out);
    if (rects.empty())
        return CStatus::Ok();
    // A failure here is the same one a whole frame would meet; that path reports it.
    return CStatus::FromFailed(SDL_UpdateWindowSurfaceRects(m_window, rects.data(), static_cast<int>(rects.size()))
                               != 0);
}

CStatus CSdlPlatform::PresentTextureAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                          const std::vector<CRect>& areas)
{
    if (!m_renderer || !m_texture || m_textureW != width || m_textureH != height)
        return CStatus::Fail();
    // The texture keeps the rest of the frame; only the areas are uploaded.
    for (const CRect& area : areas) {
        const SDL_Rect r = ClipArea(area, width, height);
        if (r.w > 0 && r.h > 0)
            SDL_UpdateTexture(
                m_texture, &r,
                pixels + static_cast<size_t>(pitch) * static_cast<size_t>(r.y) + static_cast<size_t>(r.x) * 4, pitch);
    }
    ShowTexture(width, height);
    return CStatus::Ok();
}

CStatus CSdlPlatform::PresentSurface(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    // Valid until the window is resized; SDL then makes a new one of the new size.
    SDL_Surface* out = SDL_GetWindowSurface(m_window);
    if (!out)
        return CStatus::Fail();
    const SDL_Rect dst = FitRect(out->w, out->h, width, height);
    const bool sameLayout = IsFrameLayout(out->format->format);
    if (dst.x == 0 && dst.y == 0 && dst.w == width && dst.h == height && sameLayout && out->w == width) {
        // The common case: the window is the frame's size; a plain row copy.
        const size_t row = static_cast<size_t>(width) * 4;
        if (SDL_MUSTLOCK(out))
            SDL_LockSurface(out);
        for (int32_t y = 0; y < height && y < out->h; ++y)
            std::memcpy(static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(out->pitch) * static_cast<size_t>(y),
                        pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y), row);
        if (SDL_MUSTLOCK(out))
            SDL_UnlockSurface(out);
        return CStatus::FromFailed(SDL_UpdateWindowSurface(m_window) != 0);
    }
    // Scaled or converted: the frame is wrapped (not copied) as a surface of the
    // window's format when the bytes agree, so the linear stretch can read it.
    SDL_Surface* in =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height, 32, pitch,
                                           sameLayout ? out->format->format : uint32_t(SDL_PIXELFORMAT_ARGB8888));
    if (!in)
        return CStatus::Fail();
    // Bars: the parts of the window outside the picture, black.
    const Uint32 black = SDL_MapRGB(out->format, 0, 0, 0);
    const SDL_Rect bars[4] = {{0, 0, out->w, dst.y},
                              {0, dst.y + dst.h, out->w, out->h - dst.y - dst.h},
                              {0, dst.y, dst.x, dst.h},
                              {dst.x + dst.w, dst.y, out->w - dst.x - dst.w, dst.h}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0)
            SDL_FillRect(out, &bar, black);
    SDL_Rect target = dst;
    int failed = 0;
    if (dst.w > 0 && dst.h > 0) {
        if (sameLayout)
            failed = SDL_SoftStretchLinear(in, nullptr, out, &target);
        else
            failed = SDL_BlitScaled(in, nullptr, out, &target);
    }
    SDL_FreeSurface(in);
    if (failed != 0)
        return CStatus::Fail();
    return CStatus::FromFailed(SDL_UpdateWindowSurface(m_window) != 0);
}

void CSdlPlatform::PresentTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    if (!m_renderer)
        return;
    if (!m_texture || m_textureW != width || m_textureH != height) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        m_textureW = m_texture ? width : 0;
        m_textureH = m_texture ? height : 0;
        if (!m_texture)
            return;
    }
    SDL_UpdateTexture(m_texture, nullptr, pixels, pitch);
    ShowTexture(width, height);
}

void CSdlPlatform::ShowTexture(int32_t width, int32_t height)
{
    // The frame fills the client area with its aspect kept; the rest stays black.
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(m_renderer, &outW, &outH);
    const SDL_Rect dst = FitRect(outW, outH, width, height);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
    SDL_RenderPresent(m_renderer);
}

void CSdlPlatform::RedrawLastFrame()
{
    // The window surface keeps the last frame; showing it again is enough.
    if (m_activePath == PRESENT_SURFACE) {
        if (m_window)
            (void)SDL_UpdateWindowSurface(m_window);
        return;
    }
    if (!m_renderer || !m_texture)
        return;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(m_renderer, &outW, &outH);
    const SDL_Rect dst = FitRect(outW, outH, m_textureW, m_textureH);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
    SDL_RenderPresent(m_renderer);
}

CStatus CSdlPlatform::GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height)
{
    if (m_frame.empty())
        return CStatus::Fail();
    pixels = m_frame;
    width = m_presentedW;
    height = m_presentedH;
    return CStatus::Ok();
}

namespace {

// SDL's audio thread asks for the next block here.
void SDLCALL PullAudio(void* userdata, Uint8* stream, int len)
{
    auto* source = static_cast<IAudioSource*>(userdata);
    source->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}

} // namespace

CStatus CSdlPlatform::OpenAudio(int sampleRate, IAudioSource* source)
{
    CloseAudio();
    if (sampleRate <= 0 || !source)
        return CStatus::Fail();
    RouteAlsaMessagesToLog();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return CStatus::Fail();
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // About 10 ms a block: an effect started in a frame is heard within that frame
    // plus one block, and the device adds little latency of its own.
    want.samples = static_cast<Uint16>(sampleRate >= 32000 ? 512 : 256);
    want.callback = PullAudio;
    want.userdata = source;
    SDL_AudioSpec have;
    // The format and layout are fixed (SDL converts if the hardware wants others);
    // the rate is whatever the device prefers, which the source is told.
    m_audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (m_audioDevice == 0)
        return CStatus::Fail();
    source->SetOutputRate(have.freq);
    SDL_PauseAudioDevice(m_audioDevice, 0);
    return CStatus::Ok();
}

void CSdlPlatform::CloseAudio()
{
    // Closing waits for a running callback, so the source is free afterwards.
    if (m_audioDevice)
        SDL_CloseAudioDevice(m_audioDevice);
    m_audioDevice = 0;
}

bool CSdlPlatform::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind)
{
    SDL_MessageBoxButtonData buttons[2];
    std::memset(buttons, 0, sizeof buttons);
    SDL_MessageBoxData data;
    std::memset(&data, 0, sizeof data);
    data.window = m_window;
    data.title = captionUtf8.c_str();
    data.message = textUtf8.c_str();
    if (kind == MESSAGE_BOX_YES_NO) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"};
        data.numbuttons = 2;
        data.flags = SDL_MESSAGEBOX_INFORMATION;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"};
        data.numbuttons = 1;
        data.flags = kind == MESSAGE_BOX_OK_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    }
    data.buttons = buttons;
    int pressed = 1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No display to ask: the text goes to standard error and the default answer holds.
        std::fprintf(stderr, "quorvel: message box \"%s\" %s\n", captionUtf8.c_str(), textUtf8.c_str());
        return true;
    }
    return pressed != 0;
}

CStatus CSdlPlatform::OpenURL(const std::string& url)
{
    // Only web addresses are handed to the desktop: any other scheme (file:, a
    // program's own handler) would let a game's text open or run local things.
    auto startsWith = [&](const char* prefix) { return url.compare(0, std::strlen(prefix), prefix) == 0; };
    if (!startsWith("http://") && !startsWith("https://")) {
        CScriptLog::Instance().Write(1, "only http and https addresses are opened: " + url);
        return CStatus::Fail();
    }
    return CStatus::FromFailed(SDL_OpenURL(url.c_str()) != 0);
}

uint64_t CSdlPlatform::GetPhysicalMemory()
{
    int mb = SDL_GetSystemRAM();
    return mb > 0 ? static_cast<uint64_t>(mb) << 20 : (1ull << 30);
}

} // namespace quorvel
