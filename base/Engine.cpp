#include "base/Engine.h"

namespace quorvel {

namespace {
CEngine* g_current = nullptr;
} // namespace

CEngine::CEngine() : m_previous(g_current)
{
    g_current = this;
}

CEngine::~CEngine()
{
    Shutdown();
    g_current = m_previous;
}

CEngine& CEngine::Current()
{
    if (!g_current) {
        // Tools and fuzz targets never create an engine; theirs lives until exit.
        static CEngine fallback;
        return fallback;
    }
    return *g_current;
}

void CEngine::Release(EEngineService slot)
{
    // Moved out first: a service's destructor may reach for another service, and
    // must not find itself half destroyed.
    std::unique_ptr<IEngineService> gone = std::move(m_services[slot]);
    gone.reset();
}

void CEngine::Shutdown(bool keepLog)
{
    for (int slot = 0; slot < SERVICE_COUNT; ++slot)
        if (slot != SERVICE_LOG || !keepLog)
            Release(static_cast<EEngineService>(slot));
}

} // namespace quorvel
