// Character tweens of CTextRenderer: the reveal of new text, scene effects over
// the whole page, and the out-animation of a page being cleared. Tweens live in
// the process-wide registry and reach their targets through weak pointers, so a
// page deleted while one still runs is never written to.
#include "text/TextRenderer.h"

#include "display/Tween.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quorvel {

namespace {

int32_t GetParam(const IDisplayObject& o, int32_t param)
{
    switch (param) {
    case CTextRenderer::PARAM_LEFT:
        return o.getX();
    case CTextRenderer::PARAM_TOP:
        return o.getY();
    case CTextRenderer::PARAM_ALPHA:
        return o.getAlpha();
    case CTextRenderer::PARAM_XSCALE:
        return o.getXScale();
    case CTextRenderer::PARAM_YSCALE:
        return o.getYScale();
    case CTextRenderer::PARAM_ROTATE:
        return o.getRotate();
    default:
        return 0;
    }
}

void SetParam(IDisplayObject& o, int32_t param, int32_t v)
{
    switch (param) {
    case CTextRenderer::PARAM_LEFT:
        o.setLeft(v);
        break;
    case CTextRenderer::PARAM_TOP:
        o.setTop(v);
        break;
    case CTextRenderer::PARAM_ALPHA:
        o.setAlpha(v);
        break;
    case CTextRenderer::PARAM_XSCALE:
        o.setXScale(v);
        break;
    case CTextRenderer::PARAM_YSCALE:
        o.setYScale(v);
        break;
    case CTextRenderer::PARAM_ROTATE:
        o.setRotate(v);
        break;
    default:
        break;
    }
}

// Starts one tween on target and returns its registry handle. The tween counts
// from where the target rests (its laid-out place and the look the font gave
// it), not from where an earlier effect left it: a page that the hide set took
// away comes back with the show set, and sceout is undone by scein.
int32_t StartTween(const std::shared_ptr<IDisplayObject>& target, const CTextRenderer::CTweenInfo& e, int32_t start,
                   int32_t rest)
{
    const int32_t param = e.param;
    const int32_t moved = SaturatingAdd(rest, e.diff);
    int32_t from = rest;
    int32_t to = moved;
    if (e.direction == 0) {
        // In: jump to the offset value now and come back to the resting value.
        from = moved;
        to = rest;
    }
    SetParam(*target, param, from);
    std::weak_ptr<IDisplayObject> weak = target;
    auto tween = std::make_unique<TTween<int32_t>>(
        [weak, param](int32_t v) {
            if (auto o = weak.lock())
                SetParam(*o, param, v);
        },
        from, to, std::max(0, e.msec), std::max(0, start));
    tween->SetEase(e.ease >= 0 && e.ease < EASE_COUNT ? e.ease : EASE_LINEAR);
    tween->SetYoyo(e.yoyo);
    return CTweenRegistry::Instance().RegisterTween(std::move(tween));
}

// The resting values of a unit's block transform and of a glyph, by parameter.
int32_t RestOf(int32_t param, int32_t left, int32_t top, int32_t alpha, int32_t xscale, int32_t yscale, int32_t rotate)
{
    switch (param) {
    case CTextRenderer::PARAM_LEFT:
        return left;
    case CTextRenderer::PARAM_TOP:
        return top;
    case CTextRenderer::PARAM_ALPHA:
        return alpha;
    case CTextRenderer::PARAM_XSCALE:
        return xscale;
    case CTextRenderer::PARAM_YSCALE:
        return yscale;
    default:
        return rotate;
    }
}

int32_t StartOf(const CTextRenderer::CTweenInfo& e, int32_t d)
{
    if (e.randomdelay && e.delay != 0)
        return static_cast<int32_t>(std::rand() % std::abs(int64_t(e.delay)));
    return d;
}

} // namespace

// A glyph rests at the place the layout gave its sprite, with the look the font
// gave it; one not placed yet rests where its sprite is.
int32_t CTextRenderer::GlyphRest(const SGlyph& g, int32_t param)
{
    if (!g.placed && (param == PARAM_LEFT || param == PARAM_TOP))
        return GetParam(*g.sprite, param);
    return RestOf(param, g.placedX, g.placedY, g.alpha, g.xscale, g.yscale, g.rotate);
}

void CTextRenderer::StartTweens(CLines& lines, const CTweenSet& set, int32_t fromGlyph, std::vector<int32_t>& handles)
{
    for (const CTweenInfo& e : set) {
        if (e.param < PARAM_LEFT || e.param >= PARAM_NONE)
            continue;
        int32_t d = 0;
        ForEachUnit(lines, [&](SUnit& unit, int32_t) {
            if (unit.firstGlyph < fromGlyph)
                return;
            if (e.entire) {
                if (unit.object)
                    handles.push_back(StartTween(unit.object, e, StartOf(e, d),
                                                 RestOf(e.param, unit.left, unit.top, unit.entirealpha,
                                                        unit.entirexscale, unit.entireyscale, unit.entirerotate)));
                d = SaturateInt32(int64_t(d) + int64_t(unit.base.size()) * e.delay);
                return;
            }
            const int32_t first = d;
            for (SGlyph& g : unit.base) {
                if (g.sprite)
                    handles.push_back(StartTween(g.sprite, e, StartOf(e, d), GlyphRest(g, e.param)));
                d = SaturatingAdd(d, e.delay);
            }
            if (unit.ruby.empty())
                return;
            // Ruby starts spread evenly over the time its base text takes.
            const double step = (static_cast<double>(d) - first) / static_cast<double>(unit.ruby.size());
            for (size_t k = 0; k < unit.ruby.size(); ++k) {
                SGlyph& g = unit.ruby[k];
                if (!g.sprite)
                    continue;
                const int32_t rubyStart = SaturateInt32(first + static_cast<int64_t>(step * static_cast<double>(k)));
                handles.push_back(StartTween(g.sprite, e, StartOf(e, rubyStart), GlyphRest(g, e.param)));
            }
        });
    }
}

void CTextRenderer::CompleteAll(std::vector<int32_t>& handles)
{
    // Completion may run code that starts other tweens; take the list first.
    std::vector<int32_t> list;
    list.swap(handles);
    CTweenRegistry& registry = CTweenRegistry::Instance();
    for (int32_t h : list)
        registry.completeHandle(h);
}

void CTextRenderer::ApplyTweens(const CTweenSet& set, bool keepMark)
{
    CDisplayChanges::Note();
    EnsureFinalised();
    if (!keepMark)
        m_revealMark = 0;
    // Handles of tweens that already ended are of no further use.
    CTweenRegistry& registry = CTweenRegistry::Instance();
    m_inTweens.erase(
        std::remove_if(m_inTweens.begin(), m_inTweens.end(), [&](int32_t h) { return !registry.isLive(h); }),
        m_inTweens.end());
    StartTweens(m_lines, set, m_revealMark, m_inTweens);
    m_revealMark = m_glyphCount;
}

void CTextRenderer::FinishReveal()
{
    CDisplayChanges::Note();
    CompleteAll(m_inTweens);
}

bool CTextRenderer::IsRevealDone() const
{
    const CTweenRegistry& registry = CTweenRegistry::Instance();
    return std::none_of(m_inTweens.begin(), m_inTweens.end(), [&](int32_t h) { return registry.isLive(h); });
}

bool CTextRenderer::IsOutDone() const
{
    const CTweenRegistry& registry = CTweenRegistry::Instance();
    return std::none_of(m_outTweens.begin(), m_outTweens.end(), [&](int32_t h) { return registry.isLive(h); });
}

void CTextRenderer::ClearPage(const CTweenSet& outSet)
{
    CDisplayChanges::Note();
    CompleteAll(m_inTweens);
    CompleteAll(m_outTweens);
    m_prevLines.clear();
    if (!outSet.empty()) {
        EnsureFinalised();
        StartTweens(m_lines, outSet, 0, m_outTweens);
        m_prevLines = std::move(m_lines);
    }
    ResetPage();
}

void CTextRenderer::ClearPageNow()
{
    ClearPage(CTweenSet());
}

} // namespace quorvel
