#include "display/FrameList.h"

#include "display/DisplayObject.h"
#include "display/soft/Blend.h"
#include "display/soft/RuleBlend.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <unordered_map>

namespace quorvel {

namespace {

// Splits a row into runs of fully covered pixels (blended as opaque) and partly
// covered ones (blended with their alpha).
void BlendRowByCoverage(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, int32_t opacity)
{
    int32_t i = 0;
    while (i < count) {
        const bool full = src[i * 4 + 3] == 255;
        int32_t j = i + 1;
        while (j < count && (src[j * 4 + 3] == 255) == full)
            ++j;
        BlendRow(dst + size_t(i) * 4, src + size_t(i) * 4, j - i, mode, !full, opacity);
        i = j;
    }
}

} // namespace

bool SFrameDraw::SameLook(const SFrameDraw& o) const
{
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && sourceKey == o.sourceKey
           && generation == o.generation && sx == o.sx && sy == o.sy && mode == o.mode && opacity == o.opacity
           && srcAlpha == o.srcAlpha && coverage == o.coverage && ruleKey == o.ruleKey
           && ruleGeneration == o.ruleGeneration && threshold == o.threshold && vague == o.vague;
}

namespace {

// The alphas of a rule draw's threshold and vagueness, built once for the many
// bands of a frame.
struct SRampCache {
    const SRuleRamp& Get(int32_t threshold, int32_t vague)
    {
        if (!valid || threshold != this->threshold || vague != this->vague) {
            BuildRuleRamp(threshold, vague, ramp);
            valid = true;
            this->threshold = threshold;
            this->vague = vague;
        }
        return ramp;
    }
    SRuleRamp ramp;
    bool valid = false;
    int32_t threshold = 0;
    int32_t vague = 0;
};

void BlendClipped(ISurface& target, const SFrameDraw& d, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1,
                  SRampCache& ramps)
{
    const int32_t x0 = std::max(d.x0, cx0), y0 = std::max(d.y0, cy0);
    const int32_t x1 = std::min(d.x1, cx1), y1 = std::min(d.y1, cy1);
    if (x0 >= x1 || y0 >= y1 || !d.source)
        return;
    const int32_t sx = d.sx + (x0 - d.x0);
    const int32_t sy = d.sy + (y0 - d.y0);
    uint8_t* dst = target.getRow(y0);
    const uint8_t* src = d.source->ReadRow(sy);
    if (!dst || !src)
        return;
    dst += size_t(x0) * 4;
    src += size_t(sx) * 4;
    const int64_t dstPitch = target.getPitch();
    const int64_t srcPitch = d.source->getPitch();
    const int32_t width = x1 - x0;
    if (d.rule) {
        const uint8_t* rule = d.rule->ReadRow(sy);
        if (!rule)
            return;
        rule += sx;
        const int64_t rulePitch = d.rule->getPitch();
        const SRuleRamp& ramp = ramps.Get(d.threshold, d.vague);
        for (int32_t y = y0; y < y1; ++y, dst += dstPitch, src += srcPitch, rule += rulePitch)
            BlendRuleRow(dst, src, rule, width, ramp, d.opacity);
        return;
    }
    if (d.coverage) {
        for (int32_t y = y0; y < y1; ++y, dst += dstPitch, src += srcPitch)
            BlendRowByCoverage(dst, src, width, d.mode, d.opacity);
        return;
    }
    BlendRect(dst, dstPitch, src, srcPitch, width, y1 - y0, d.mode, d.srcAlpha, d.opacity);
}

} // namespace

void BlendFrameDraw(ISurface& target, const SFrameDraw& d, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1)
{
    SRampCache ramps;
    BlendClipped(target, d, cx0, cy0, cx1, cy1, ramps);
}

void CFrameList::MergeAreas(std::vector<CRect>& areas, int32_t width, int32_t height)
{
    // Rectangles as left, top, right, bottom (exclusive) while merging.
    struct SBox {
        int32_t x0, y0, x1, y1;
    };
    std::vector<SBox> boxes;
    boxes.reserve(areas.size());
    for (const CRect& r : areas) {
        const int32_t x0 = std::max(r.getX(), 0), y0 = std::max(r.getY(), 0);
        const int32_t x1 = std::min(r.getX() + r.getWidth(), width);
        const int32_t y1 = std::min(r.getY() + r.getHeight(), height);
        if (x0 < x1 && y0 < y1)
            boxes.push_back({x0, y0, x1, y1});
    }
    auto join = [](SBox& a, const SBox& b) {
        a.x0 = std::min(a.x0, b.x0), a.y0 = std::min(a.y0, b.y0);
        a.x1 = std::max(a.x1, b.x1), a.y1 = std::max(a.y1, b.y1);
    };
    // Many small changes (a page of text cleared) end as one box before the
    // quadratic joining below.
    if (boxes.size() > kMaxAreas * 4) {
        for (size_t i = 1; i < boxes.size(); ++i)
            join(boxes[0], boxes[i]);
        boxes.resize(1);
    }
    // Overlapping boxes would blend their common pixels twice: join until none
    // overlap. A joined box may reach another, hence the repetition.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const SBox& a = boxes[i];
                const SBox& b = boxes[j];
                if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
                    join(boxes[i], b);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    --j;
                }
            }
    }
    if (boxes.size() > kMaxAreas) {
        for (size_t i = 1; i < boxes.size(); ++i)
            join(boxes[0], boxes[i]);
        boxes.resize(1);
    }
    areas.clear();
    for (const SBox& b : boxes)
        areas.emplace_back(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, true);
}

bool CFrameList::ChangedAreas(int32_t width, int32_t height, int32_t maxShare, std::vector<CRect>& areas) const
{
    areas.clear();
    if (!m_previousValid)
        return true;
    auto mark = [&](const SFrameDraw& d) {
        if (d.x0 < d.x1 && d.y0 < d.y1)
            areas.emplace_back(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0, true);
    };
    // Line the two lists up by owner. Draws matched in the same order with the
    // same look leave their pixels as they were; every other draw of either
    // frame marks its rectangle. (Any common subsequence is correct; lining up
    // by owner keeps it long when a draw is added or removed in the middle.)
    std::unordered_map<const void*, size_t> firstOf;
    firstOf.reserve(m_previous.size());
    for (size_t k = 0; k < m_previous.size(); ++k)
        firstOf.emplace(m_previous[k].owner, k);
    size_t i = 0, j = 0;
    while (i < m_previous.size() && j < m_current.size()) {
        const SFrameDraw& a = m_previous[i];
        const SFrameDraw& b = m_current[j];
        if (a.SameLook(b)) {
            ++i, ++j;
            continue;
        }
        const auto found = firstOf.find(b.owner);
        if (found == firstOf.end() || found->second < i) {
            mark(b); // new this frame
            ++j;
        } else if (found->second == i) {
            mark(a); // the same object, changed
            mark(b);
            ++i, ++j;
        } else {
            for (; i < found->second; ++i) // gone or moved in the order
                mark(m_previous[i]);
        }
    }
    for (; i < m_previous.size(); ++i)
        mark(m_previous[i]);
    for (; j < m_current.size(); ++j)
        mark(m_current[j]);
    MergeAreas(areas, width, height);
    int64_t covered = 0;
    for (const CRect& r : areas)
        covered += int64_t(r.getWidth()) * r.getHeight();
    return covered * 1000 > int64_t(width) * height * maxShare;
}

namespace {

// Whether the draw sets every pixel of the rectangle to its source's colour
// whatever was there (an opaque image at full opacity, normal mode): over the
// cleared frame that leaves the colour with alpha 0, which it can write at once.
bool CopiesOver(const SFrameDraw& d, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return d.source && !d.rule && !d.coverage && !d.srcAlpha && d.mode == LAYER_MODE_NORMAL && d.opacity == 255
           && d.x0 <= x0 && d.y0 <= y0 && d.x1 >= x1 && d.y1 >= y1;
}

// The pixels of such a draw over the cleared rectangle; false when its source
// has no pixels (the draw then leaves the frame as it is).
bool CopyOverCleared(ISurface& target, const SFrameDraw& d, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    d.source->lock();
    const uint8_t* src = d.source->ReadRow(d.sy + (y0 - d.y0));
    uint8_t* dst = target.getRow(y0);
    if (!src || !dst) {
        d.source->unlock();
        return false;
    }
    src += size_t(d.sx + (x0 - d.x0)) * 4;
    dst += size_t(x0) * 4;
    const int64_t srcPitch = d.source->getPitch();
    const int64_t dstPitch = target.getPitch();
    const int32_t width = x1 - x0;
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int32_t y = y0; y < y1; ++y, src += srcPitch, dst += dstPitch) {
        int32_t i = 0;
        for (; i + 4 <= width; i += 4)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(dst + size_t(i) * 4),
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i) * 4)), colour));
        for (; i < width; ++i) {
            uint32_t p;
            std::memcpy(&p, src + size_t(i) * 4, 4);
            p &= 0x00FFFFFFu;
            std::memcpy(dst + size_t(i) * 4, &p, 4);
        }
    }
    d.source->unlock();
    return true;
}

} // namespace

void CFrameList::Compose(ISurface& target, const std::vector<CRect>& areas) const
{
    // An area is composed a band of rows at a time, so that the band's pixels
    // stay in the cache from the clearing through every draw over them.
    const int32_t bandBytes = 256 * 1024;
    SRampCache ramps;
    target.lock();
    for (const CRect& r : areas) {
        const int32_t x0 = std::max(r.getX(), 0), y0 = std::max(r.getY(), 0);
        const int32_t x1 = std::min(r.getX() + r.getWidth(), target.getWidth());
        const int32_t y1 = std::min(r.getY() + r.getHeight(), target.getHeight());
        if (x0 >= x1 || y0 >= y1)
            continue;
        const int32_t bandRows = std::max(1, bandBytes / ((x1 - x0) * 4));
        for (int32_t b0 = y0; b0 < y1; b0 += bandRows) {
            const int32_t b1 = std::min(b0 + bandRows, y1);
            // The draws that reach the band; the first one may replace the clearing.
            size_t k = 0;
            while (
                k < m_current.size()
                && (m_current[k].y1 <= b0 || m_current[k].y0 >= b1 || m_current[k].x1 <= x0 || m_current[k].x0 >= x1))
                ++k;
            if (k < m_current.size() && CopiesOver(m_current[k], x0, b0, x1, b1)
                && CopyOverCleared(target, m_current[k], x0, b0, x1, b1))
                ++k;
            else
                for (int32_t y = b0; y < b1; ++y)
                    if (uint8_t* row = target.getRow(y))
                        std::memset(row + size_t(x0) * 4, 0, size_t(x1 - x0) * 4);
            for (; k < m_current.size(); ++k) {
                const SFrameDraw& d = m_current[k];
                if (d.source)
                    d.source->lock();
                BlendClipped(target, d, x0, b0, x1, b1, ramps);
                if (d.source)
                    d.source->unlock();
            }
        }
    }
    target.unlock();
}

void CFrameList::Commit()
{
    m_previous.swap(m_current);
    m_current.clear();
    for (SFrameDraw& d : m_previous) {
        d.source.reset();
        d.rule.reset();
    }
    m_previousValid = true;
}

} // namespace quorvel
