// CGameApplication: the main loop. Window messages always come first; between
// them the loop waits for the next frame slot, updates, and renders unless the
// frame is late. It returns when the quit message arrives.
#pragma once

#include "app/Fps.h"
#include "platform/Platform.h"

#include <memory>

namespace quorvel {

class CGameApplication {
public:
    explicit CGameApplication(IPlatform& platform);
    virtual ~CGameApplication();

    virtual void Run();
    virtual void Update() = 0;
    virtual void Render() = 0;

    CFps& GetFps() { return *m_fps; }

protected:
    // The message source and the window procedure of the application's window.
    virtual bool NextMessage(SPlatformEvent& message) = 0;
    virtual void HandleMessage(const SPlatformEvent& message) = 0;
    // Called once before the loop and after every frame (rendered or skipped).
    virtual void BeginRun() {}
    virtual void EndFrame() {}

    std::unique_ptr<CFps> m_fps;
};

} // namespace quorvel
