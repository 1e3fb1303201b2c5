#include "display/AnimationLayer.h"

#include "display/DisplayChanges.h"

namespace quorvel {

std::shared_ptr<IDisplayObject> CAnimationLayer::clone(bool copyState) const
{
    if (copyState)
        return std::make_shared<CAnimationLayer>(*this);
    return std::make_shared<CAnimationLayer>(m_clock);
}

void CAnimationLayer::init(const std::shared_ptr<IDisplayObject>& frame)
{
    m_start = m_clock ? m_clock() : 0;
    m_frames.clear();
    m_frames[0] = frame;
    CDisplayChanges::Note();
}

void CAnimationLayer::add(const std::shared_ptr<IDisplayObject>& frame, int32_t time)
{
    m_frames[time] = frame;
    CDisplayChanges::Note();
}

IDisplayObject* CAnimationLayer::Due()
{
    const uint32_t now = m_clock ? m_clock() : 0;
    // The clock wraps after 49 days; differences stay right across the wrap.
    int32_t elapsed = static_cast<int32_t>(now - m_start);
    for (bool restarted = false;; restarted = true) {
        int32_t previous = 0;
        bool looped = false;
        for (const auto& [time, frame] : m_frames) {
            if (!frame && time <= elapsed) {
                // A loop end at or before 0 would restart without advancing; it
                // shows nothing rather than looping forever within one draw.
                if (time <= 0 || restarted)
                    return nullptr;
                // Whole loops at once: after a long pause the animation is where
                // it would be had it looped each time.
                const uint32_t loops = static_cast<uint32_t>(elapsed) / static_cast<uint32_t>(time);
                m_start += loops * static_cast<uint32_t>(time);
                elapsed = static_cast<int32_t>(now - m_start);
                looped = true;
                break;
            }
            if (time > elapsed) {
                auto shown = m_frames.find(previous);
                return shown == m_frames.end() ? nullptr : shown->second.get();
            }
            previous = time;
        }
        if (!looped)
            return nullptr; // past the last start time, with no loop end
    }
}

void CAnimationLayer::onUpdate(const CMatrix2D&, float, int32_t)
{
    if (Due() != m_shown)
        CDisplayChanges::Note();
}

void CAnimationLayer::onDraw(const CMatrix2D& world, float opacity, int32_t)
{
    IDisplayObject* frame = Due();
    m_shown = frame;
    if (frame)
        frame->draw(world, opacity);
}

} // namespace quorvel
