#include "display/PointerEvents.h"

#include "base/Engine.h"
#include "platform/Input.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Which pointer events the running update pass of this engine's screen shares.
struct SActivePointerEvents : public IEngineService {
    CPointerEvents* events = nullptr;
};

} // namespace

CRect CoveredPixels(float minX, float minY, float maxX, float maxY)
{
    constexpr float kNoise = 1.0f / 1024.0f;
    const int32_t left = static_cast<int32_t>(std::floor(minX + kNoise));
    const int32_t top = static_cast<int32_t>(std::floor(minY + kNoise));
    const int32_t right = std::max(left, static_cast<int32_t>(std::ceil(maxX - kNoise)) - 1);
    const int32_t bottom = std::max(top, static_cast<int32_t>(std::ceil(maxY - kNoise)) - 1);
    return CRect(left, top, right, bottom, false);
}

CPointerEvents* CPointerEvents::Active()
{
    // Asked by every layer of every pass: no pass has run when nothing was ever made.
    const auto* active = CEngine::Current().Find<SActivePointerEvents>(SERVICE_POINTER_EVENTS);
    return active ? active->events : nullptr;
}

CPointerEvents::CScope::CScope(CPointerEvents* events)
{
    SActivePointerEvents& active = CEngine::Current().Service<SActivePointerEvents>(
        SERVICE_POINTER_EVENTS, [] { return new SActivePointerEvents(); });
    m_previous = active.events;
    active.events = events;
}

CPointerEvents::CScope::~CScope()
{
    // Found, not made: when the engine's services have already ended there is nothing to put back.
    if (auto* active = CEngine::Current().Find<SActivePointerEvents>(SERVICE_POINTER_EVENTS))
        active->events = m_previous;
}

void CPointerEvents::Sample(CInput* input)
{
    m_targets.clear();
    m_pointer = SPointerState();
    if (!input)
        return;
    m_pointer.present = input->IsClientPositionInWindow();
    const CPoint client = input->GetClientPosition();
    m_pointer.clientX = static_cast<float>(client.getX());
    m_pointer.clientY = static_cast<float>(client.getY());
    m_pointer.game = input->GetGamePosition();
    // The key queries already answer false outside the window and honour swapped buttons.
    m_pointer.leftPushed = input->IsDownEdge(1);
    m_pointer.leftHeld = input->IsDown(1);
}

bool CPointerEvents::Penetrates(int32_t event, const CScriptBlock& block)
{
    if (event == POINTER_DRAGIN || block.name.empty())
        return true;
    if (event != POINTER_CLICK && event != POINTER_ROLLOVER)
        return false;
    return block.Has("penetration") && block.Get("penetration") != "0";
}

bool CPointerEvents::Accept(int32_t event, const CScriptBlock& block, uint32_t pixel)
{
    if (m_thresholds) {
        auto it = m_thresholds->find(block.Get("id"));
        if (it != m_thresholds->end() && (pixel >> 24) < it->second)
            return false;
    }
    if (!Penetrates(event, block)) {
        bool& taken = event == POINTER_CLICK ? m_clickTaken : m_rolloverTaken;
        if (event == POINTER_CLICK || event == POINTER_ROLLOVER) {
            if (taken)
                return false;
            taken = true;
        }
    }
    Dispatch(block);
    return true;
}

void CPointerEvents::Dispatch(const CScriptBlock& block)
{
    if (block.name.empty() || !m_dispatcher)
        return;
    // The dispatcher may replace handlers of the layer that called us; it works on a copy.
    CScriptBlock copy = block;
    m_dispatcher(copy);
}

} // namespace quorvel
