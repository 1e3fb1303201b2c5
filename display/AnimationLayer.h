// CAnimationLayer: a frame animation in the layer tree. It holds image layers by
// start time and shows each from its start until the next one; an empty entry ends
// the loop and sends the animation back to its first frame. It runs on the system
// millisecond clock from the moment it is initialised, so neither fast mode nor a
// transition changes its pace. It has no size and takes no pointer events.
#pragma once

#include "display/DisplayObject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quorvel {

class CAnimationLayer : public CDisplayObject {
public:
    using Clock = std::function<uint32_t()>;
    // Start time in ms → frame; a null frame is the loop end.
    using FrameTable = std::map<int32_t, std::shared_ptr<IDisplayObject>>;

    explicit CAnimationLayer(Clock clock) : m_clock(std::move(clock)) {}
    CAnimationLayer(const CAnimationLayer&) = default;

    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;

    // Restarts the clock with `frame` as the only entry, at time 0.
    virtual void init(const std::shared_ptr<IDisplayObject>& frame);
    // Puts `frame` (null: the loop end) at `time`, replacing an entry at that time.
    virtual void add(const std::shared_ptr<IDisplayObject>& frame, int32_t time);

    // The update pass only finds out whether another frame is due, so that the
    // screen composes again; the frames' own update pass does not run.
    void onUpdate(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

    const FrameTable& GetFrames() const { return m_frames; }
    uint32_t GetStartTime() const { return m_start; }

private:
    // The frame due now, null when none is; a loop end that has passed moves the
    // start time on by whole loops first.
    IDisplayObject* Due();

    Clock m_clock;
    FrameTable m_frames;
    uint32_t m_start = 0;
    // What the last draw showed, to tell when the picture changes.
    const IDisplayObject* m_shown = nullptr;
};

} // namespace quorvel
