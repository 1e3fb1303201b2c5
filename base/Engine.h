// CEngine: the one owner of the process-wide services of an engine run (the log,
// the settings store, the input state, the archive index cache, the tween
// registry, the font library and the glyph caches, the game folder, and what the
// screen hands its parts: the active pointer events, the message box drawer, the
// tween hooks of layers and the chosen pixel paths). Each module reaches its
// service through its own accessor (CScriptLog::Instance() and the like), which
// asks the current engine for it; the engine creates a service on first use and
// destroys them all, in the fixed shutdown order of the slots below, when it ends.
//
// The program creates one engine at start-up; every test gets a fresh one; tools
// and fuzz targets that create none use a default engine that lives until exit.
//
// Threads: the engine and its accessors are main-thread-only. A service that an
// audio or network thread touches must guard itself (the log does) or be handed
// data through a queue; it is never created or destroyed from such a thread.
#pragma once

#include <array>
#include <functional>
#include <memory>

namespace quorvel {

// Base of every engine service, so the engine can destroy it without knowing it.
class IEngineService {
public:
    virtual ~IEngineService() = default;
};

// The slots, in shutdown order: the first listed is destroyed first. The screen's
// hand-offs (the pointer events of the running update pass, the message box
// drawer, the pixel paths) go first, as nothing draws or asks once the program
// ends; then the input state and the settings store; the layers' hooks into the
// tween registry go before the registry, so that a layer dying late finds no hook
// rather than making a new registry; the caches that hold fonts and archive
// handles follow; the game folder outlives everything that may still open a file;
// the log is last so that everything before it can still report.
enum EEngineService : int {
    SERVICE_POINTER_EVENTS,
    SERVICE_MESSAGE_BOX,
    SERVICE_PIXEL_PATHS,
    SERVICE_INPUT,
    SERVICE_SETTINGS,
    SERVICE_TWEEN_HOOKS,
    SERVICE_TWEENS,
    SERVICE_GLYPHS,
    SERVICE_RENDERED_FONTS,
    SERVICE_FONTS,
    SERVICE_ARCHIVES,
    SERVICE_FILES,
    SERVICE_WRITE_BUDGET,
    SERVICE_GAME_FOLDER,
    SERVICE_LOG,
    SERVICE_COUNT
};

class CEngine {
public:
    // A new engine becomes the current one until it is destroyed; then the engine
    // that was current before it is current again.
    CEngine();
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The current engine (a default one is made on first use when none exists).
    static CEngine& Current();

    // The service in a slot, created by make on first use.
    template <class T> T& Service(EEngineService slot, const std::function<T*()>& make)
    {
        std::unique_ptr<IEngineService>& p = m_services[slot];
        if (!p)
            p.reset(make());
        return static_cast<T&>(*p);
    }

    // The service in a slot, or null when it has not been created.
    template <class T> T* Find(EEngineService slot) const { return static_cast<T*>(m_services[slot].get()); }

    // Destroys one service; the next access creates a fresh one.
    void Release(EEngineService slot);

    // Destroys every service in shutdown order, the log last (or not at all when
    // keepLog is set, so that what ends after the services can still report).
    void Shutdown(bool keepLog = false);

private:
    std::array<std::unique_ptr<IEngineService>, SERVICE_COUNT> m_services;
    CEngine* m_previous = nullptr;
};

} // namespace quorvel
