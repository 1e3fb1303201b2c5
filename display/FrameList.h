// CFrameList: the draws of one frame into the frame buffer, kept as a list so that
// only the parts of the screen that changed since the last presented frame are
// composed again. Every image draw (a layer, a glyph, a bar, the transition's
// new scene) is recorded with the rectangle it covers and what it blends there:
// the pixels' surface and that surface's generation, the source position, mode,
// opacity. Comparing a frame's list with the last one gives the changed areas:
// every pixel not inside one is covered by the same draws of the same pixels in
// the same order, so it is already what composing it again would give. Composing
// clears each area and replays every draw clipped to it.
#pragma once

#include "base/Geometry.h"
#include "display/Surface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel {

struct SFrameDraw {
    // The drawing object; lines up the draws of two frames, never compared.
    const void* owner = nullptr;
    // Target pixels covered, right and bottom exclusive.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::shared_ptr<ISurface> source; // held only until the frame is composed
    const ISurface* sourceKey = nullptr;
    uint64_t generation = 0;
    // The source pixel blended at (x0, y0).
    int32_t sx = 0, sy = 0;
    int32_t mode = 0;
    int32_t opacity = 255;
    bool srcAlpha = false;
    // An opaque resampled image: fully covered pixels blend as opaque, the
    // edges by their coverage.
    bool coverage = false;
    // Blended through a rule image (same position as the source) instead.
    std::shared_ptr<ISurface> rule;
    const ISurface* ruleKey = nullptr;
    uint64_t ruleGeneration = 0;
    int32_t threshold = 0;
    int32_t vague = 0;

    // Same pixels blended the same way at the same place.
    bool SameLook(const SFrameDraw& o) const;
};

// Blends a draw into the target, limited to the rectangle (right/bottom exclusive).
void BlendFrameDraw(ISurface& target, const SFrameDraw& draw, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1);

class CFrameList {
public:
    // At most this many separate areas; more are joined into their bounding box.
    static constexpr size_t kMaxAreas = 16;

    // Starts recording a new frame.
    void begin() { m_current.clear(); }
    void add(SFrameDraw&& draw) { m_current.push_back(std::move(draw)); }
    const std::vector<SFrameDraw>& Current() const { return m_current; }

    // The areas of a width × height frame that differ from the last committed
    // frame, disjoint; true when the changes cover more than the given share of
    // the frame (per mille), so that composing everything is the better choice.
    bool ChangedAreas(int32_t width, int32_t height, int32_t maxShare, std::vector<CRect>& areas) const;
    // Clears the areas to black (all bytes 0) and replays every draw clipped to them.
    void Compose(ISurface& target, const std::vector<CRect>& areas) const;
    // The recorded frame becomes the one the next is compared with; the surfaces
    // are let go.
    void Commit();
    // Nothing is known of the frame on screen: the next comparison fails.
    void Forget() { m_previous.clear(), m_previousValid = false; }

    // Joins rectangles (clipped to the frame, empty ones dropped) until none
    // overlap, and into one when there are more than kMaxAreas.
    static void MergeAreas(std::vector<CRect>& areas, int32_t width, int32_t height);

private:
    std::vector<SFrameDraw> m_current;
    std::vector<SFrameDraw> m_previous;
    bool m_previousValid = false;
};

} // namespace quorvel
