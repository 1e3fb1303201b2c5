/*
 * Message-box side windows for the SDL backend. Each one is centred over the game window and modal
 * for it, and shows frames by converting ARGB pixels into its own window surface. While a box is
 * up, PollSideWindowEvent drains the whole SDL queue. Keys and the box's own mouse and close
 * events answer the caller. The game window's window events are kept in m_pending for the game,
 * and its exposures redraw its last frame. A quit is both returned and queued. Destroying the box
 * raises the game window again.
 */
#include "platform/sdl/SdlSideWindow.h"

#include "base/ScriptLog.h"
#include "platform/sdl/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <algorithm>

namespace quorvel {

CSdlSideWindow::CSdlSideWindow(CSdlPlatform& owner, SDL_Window* window)
    : m_owner(owner), m_window(window), m_id(SDL_GetWindowID(window))
{
}

CSdlSideWindow::~CSdlSideWindow()
{
    SDL_DestroyWindow(m_window);
    // Keyboard focus goes back to the game window, which the box kept disabled.
    if (m_owner.m_window)
        SDL_RaiseWindow(m_owner.m_window);
}

void CSdlSideWindow::Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    // Each row holds four bytes per ARGB pixel, so a 320-pixel-wide frame needs a pitch of at
    // least 1280 bytes.
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface)
        return;
    // The copy covers only what both the frame and the surface hold, so a frame larger than the
    // window keeps just its top-left part.
    int w = std::min<int>(width, surface->w);
    int h = std::min<int>(height, surface->h);
    // The surface is locked only when SDL requires it, and a failed lock drops this frame.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, pitch, surface->format->format, surface->pixels,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(m_window);
}

bool CSdlSideWindow::PollEvent(SPlatformEvent& event)
{
    return m_owner.PollSideWindowEvent(m_id, event);
}

std::unique_ptr<ISideWindow> CSdlPlatform::CreateSideWindow(const std::string& titleUtf8, int32_t width, int32_t height)
{
    constexpr int32_t kMaxSide = 8192;
    // Zero, negative and sizes above 8192 are refused with nullptr.
    if (!m_initialized || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    // Centred over the game window when there is one, as a box belongs to its owner.
    int x = static_cast<int>(SDL_WINDOWPOS_CENTERED);
    int y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
    if (m_window) {
        int gx = 0, gy = 0, gw = 0, gh = 0;
        SDL_GetWindowPosition(m_window, &gx, &gy);
        SDL_GetWindowSize(m_window, &gw, &gh);
        // For example, a game window at x 100 and 800 wide with a 400-wide box gives 100 + 200 =
        // 300; max keeps a box wider than the game from starting left of 0.
        x = std::max(0, gx + (gw - width) / 2);
        y = std::max(0, gy + (gh - height) / 2);
    }
    SDL_Window* window = SDL_CreateWindow(titleUtf8.c_str(), x, y, width, height, SDL_WINDOW_SHOWN);
    if (!window) {
        CScriptLog::Instance().Write(1, std::string("the message box window cannot be created: ") + SDL_GetError());
        return nullptr;
    }
    if (m_window)
        SDL_SetWindowModalFor(window, m_window);
    // The box takes focus so that key presses reach it rather than the game window.
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    return std::make_unique<CSdlSideWindow>(*this, window);
}

bool CSdlPlatform::PollSideWindowEvent(uint32_t windowId, SPlatformEvent& event)
{
    if (!m_initialized)
        return false;
    // The game window's id is 0 when there is no game window, and its events are matched only when
    // it is non-zero.
    uint32_t gameId = m_window ? SDL_GetWindowID(m_window) : 0;
    SDL_Event e;
    // Events for neither window, and any mouse event outside the box, are dropped here.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: {
            // A quit request (a termination signal, say) closes the box and then
            // reaches the game.
            SPlatformEvent close;
            close.type = PLATFORM_EVENT_CLOSE;
            m_pending.push_back(close);
            event = close;
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A key held down since before the box opened (Enter to skip text, say)
            // repeats; only a fresh press may answer.
            if (e.type == SDL_KEYDOWN && e.key.repeat != 0)
                break;
            if (TranslateEvent(&e, event))
                return true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID == windowId && TranslateEvent(&e, event))
                return true;
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.windowID == windowId && TranslateEvent(&e, event))
                return true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == windowId) {
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    if (SDL_Window* side = SDL_GetWindowFromID(windowId))
                        SDL_UpdateWindowSurface(side);
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE && TranslateEvent(&e, event)) {
                    return true;
                }
            } else if (gameId != 0 && e.window.windowID == gameId) {
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    RedrawLastFrame();
                } else if (e.window.event != SDL_WINDOWEVENT_CLOSE) {
                    // Focusing the game window sends the box back on top of it.
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                        if (SDL_Window* side = SDL_GetWindowFromID(windowId))
                            SDL_RaiseWindow(side);
                    SPlatformEvent kept;
                    // Other game-window events wait in m_pending and reach the game once it polls
                    // again.
                    if (TranslateEvent(&e, kept))
                        m_pending.push_back(kept);
                }
            }
            break;
        default:
            break;
        }
    }
    // False once SDL's queue is empty with nothing for the box.
    return false;
}

} // namespace quorvel
