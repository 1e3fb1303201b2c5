// CPointerEvents: what the image layers of the screen share while they handle the
// pointer in the update pass — the pointer of this frame, the acceptance of click,
// rollover and dragin events (clickable thresholds, one taker per frame unless a
// handler lets the event through), the dispatch of handler blocks to whoever runs
// scripts, and the list of clickable targets the keyboard can reach.
#pragma once

#include "base/Geometry.h"
#include "display/Matrix2D.h"
#include "script/ScriptBlock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel {

class CInput;
class IDisplayObject;

enum EPointerEvent : int32_t {
    POINTER_CLICK = 0,
    POINTER_ROLLOVER = 1,
    POINTER_ROLLOUT = 2,
    POINTER_DRAGIN = 3,
    POINTER_DRAG = 4,
    POINTER_DRAGOUT = 5,
};

// The pointer as the layers see it during one update pass.
struct SPointerState {
    bool present = false; // inside the window (or placed there by the keyboard)
    float clientX = 0.0f; // window client pixels
    float clientY = 0.0f;
    CPoint game;             // game pixels
    bool leftPushed = false; // the left button went down this frame
    bool leftHeld = false;   // the left button is down
};

// The pixels a box of window client coordinates covers, right and bottom
// inclusive as CRect keeps them: a box from 100 to 140 covers the pixels 100 to
// 139. A fitted transform leaves float noise on whole coordinates (139.99998,
// 140.00002), which gains or loses no pixel; a box thinner than a pixel still
// covers one.
CRect CoveredPixels(float minX, float minY, float maxX, float maxY);

// A layer with a click handler that took part in the last update pass.
struct SPointerTarget {
    const IDisplayObject* object = nullptr; // compared only, never used to reach the layer
    CRect bounds;                           // the pixels it covers on screen, window client pixels
    float centreX = 0.0f;                   // where its image centre lies on screen
    float centreY = 0.0f;
};

class CPointerEvents {
public:
    // Runs or queues a handler block (the interpreter decides by its state).
    using Dispatcher = std::function<void(const CScriptBlock& block)>;

    // The pointer events of the update pass that is running in the current engine,
    // or null outside one. Main thread only.
    static CPointerEvents* Active();

    // Makes this the current engine's active set for the lifetime of the scope.
    class CScope {
    public:
        explicit CScope(CPointerEvents* events);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CPointerEvents* m_previous = nullptr;
    };

    // Takes this frame's pointer from the input state (nothing without one) and
    // starts a fresh target list.
    void Sample(CInput* input);
    void SetPointer(const SPointerState& pointer) { m_pointer = pointer; }
    const SPointerState& Pointer() const { return m_pointer; }

    void SetThresholds(const std::map<std::string, uint8_t>* thresholds) { m_thresholds = thresholds; }
    void SetDispatcher(Dispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }

    // Clears the click-taken and rollover-taken marks (once per interpreter frame).
    void beginFrame()
    {
        m_clickTaken = false;
        m_rolloverTaken = false;
    }
    bool IsClickTaken() const { return m_clickTaken; }
    bool IsRolloverTaken() const { return m_rolloverTaken; }

    // Click, rollover and dragin: whether the layer takes the event for the pixel
    // (0xAARRGGBB) under the pointer; an accepted event's block is dispatched.
    bool Accept(int32_t event, const CScriptBlock& block, uint32_t pixel);
    // Rollout, drag and dragout: the block is dispatched without a question.
    void Dispatch(const CScriptBlock& block);

    // Whether a handler block lets the event through to the layers below. Dragin
    // always does; the rollover a draggable layer gets by default (an unnamed
    // block) does too.
    static bool Penetrates(int32_t event, const CScriptBlock& block);

    void AddTarget(const SPointerTarget& target) { m_targets.push_back(target); }
    // The clickable layers of the last update pass, top-most first.
    const std::vector<SPointerTarget>& Targets() const { return m_targets; }

private:
    SPointerState m_pointer;
    const std::map<std::string, uint8_t>* m_thresholds = nullptr;
    Dispatcher m_dispatcher;
    bool m_clickTaken = false;
    bool m_rolloverTaken = false;
    std::vector<SPointerTarget> m_targets;
};

} // namespace quorvel
