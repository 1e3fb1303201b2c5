/*
 * Drives the loop: pending messages are handled one at a time before any frame, so pacing never
 * delays input. With none pending, one paced frame is updated, rendered unless late, and closed by
 * EndFrame.
 */
#include "app/GameApplication.h"

#include "app/Window.h"

namespace quorvel {

CGameApplication::CGameApplication(IPlatform& platform) : m_fps(std::make_unique<CFps>(platform, 60)) {}

CGameApplication::~CGameApplication() = default;

void CGameApplication::Run()
{
    BeginRun();
    for (;;) {
        SPlatformEvent message;
        if (NextMessage(message)) {
            if (message.type == WINDOW_MESSAGE_QUIT)
                return;
            HandleMessage(message);
            continue;
        }
        m_fps->Wait();
        Update();
        if (!m_fps->IsSkipFrame())
            Render();
        EndFrame();
    }
}

} // namespace quorvel
