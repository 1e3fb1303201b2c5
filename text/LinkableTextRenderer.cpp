/*
 * Adds clickable links to the text renderer. BeginLink and EndLink mark a range of glyph indices
 * around the text added between them. Finalise turns each range into hit rectangles, each with a
 * white highlight layer at alpha 0. UpdateLinks tests the pointer against those rectangles, starts
 * an endless alpha tween on the link under it and winds down the others. On a push it runs the
 * link's handler and disables links until the page is cleared. Tweens live in the shared
 * CTweenRegistry, so every path that drops areas stops them first.
 */
#include "text/LinkableTextRenderer.h"

#include <algorithm>

namespace quorvel {

CLinkableTextRenderer::CLinkableTextRenderer(ILayerFactory* layerFactory, std::shared_ptr<ITextGlyphSource> glyphs,
                                             ISurfaceFactory* surfaceFactory)
    : CTextRenderer(layerFactory, std::move(glyphs)), m_surfaceFactory(surfaceFactory)
{
}

CLinkableTextRenderer::CLinkableTextRenderer(const CLinkableTextRenderer& other)
    : CTextRenderer(other),
      m_surfaceFactory(other.m_surfaceFactory),
      m_input(other.m_input),
      m_runner(other.m_runner),
      m_links(other.m_links),
      m_linkOpen(other.m_linkOpen),
      m_linksDisabled(other.m_linksDisabled),
      m_hoverEffect(other.m_hoverEffect)
{
    // Highlights of their own, at rest: the original's hover tweens stay with it.
    for (SLink& link : m_links) {
        link.hovering = false;
        for (SHitArea& area : link.areas) {
            // Keeping the original's handles would let this copy stop or alter the original's
            // tweens.
            area.tween = -1;
            area.tweenObject = nullptr;
            if (area.highlight) {
                // When the clone is not an ILayer, the highlight becomes null and the area still
                // hit-tests without one.
                area.highlight = std::dynamic_pointer_cast<ILayer>(area.highlight->clone(true));
                if (area.highlight)
                    area.highlight->setAlpha(0);
            }
        }
    }
}

CLinkableTextRenderer::~CLinkableTextRenderer()
{
    // Endless highlight tweens would otherwise stay in the registry for good.
    for (SLink& link : m_links)
        StopTweens(link);
}

std::shared_ptr<IDisplayObject> CLinkableTextRenderer::clone(bool copyState) const
{
    // Without copyState, the new renderer is empty and shares only the factories and the glyph
    // source.
    if (copyState)
        return std::make_shared<CLinkableTextRenderer>(*this);
    return std::make_shared<CLinkableTextRenderer>(m_layerFactory, m_glyphs, m_surfaceFactory);
}

void CLinkableTextRenderer::StopTweens(SLink& link)
{
    CTweenRegistry& registry = CTweenRegistry::Instance();
    for (SHitArea& area : link.areas) {
        if (area.tween >= 0)
            registry.stopHandle(area.tween);
        area.tween = -1;
        area.tweenObject = nullptr;
    }
}

void CLinkableTextRenderer::BeginLink(const LayerHandler& handler)
{
    CDisplayChanges::Note();
    if (m_linkOpen)
        EndLink();
    SLink link;
    // EndLink sets last to the glyph count minus one, so a link around no text, say first 5 and
    // last 4, builds no areas.
    link.first = m_glyphCount;
    link.handler = handler;
    m_links.push_back(std::move(link));
    m_linkOpen = true;
}

void CLinkableTextRenderer::EndLink()
{
    CDisplayChanges::Note();
    m_linkOpen = false;
    // Only an unended last link is closed, so a repeated EndLink changes nothing.
    if (!m_links.empty() && !m_links.back().ended) {
        m_links.back().last = m_glyphCount - 1;
        m_links.back().ended = true;
        m_finalised = false; // the hit areas need building
    }
}

void CLinkableTextRenderer::Finalise()
{
    if (m_linkOpen)
        EndLink();
    CTextRenderer::Finalise();
    for (SLink& link : m_links)
        BuildAreas(link);
}

void CLinkableTextRenderer::BuildAreas(SLink& link)
{
    StopTweens(link);
    link.areas.clear();
    link.hovering = false;
    std::vector<CRect> rects;
    // The bound on m_glyphCount keeps a range reaching past the laid-out glyphs in range. A glyph
    // without a rect is skipped and does not split its line's rectangle.
    for (int32_t i = link.first; i <= link.last && i < m_glyphCount; ++i) {
        CRect r;
        if (GetGlyphRect(i, r).Failed())
            continue;
        // A glyph with the same top as the previous rectangle widens it: (10,20,8,16) then
        // (18,20,8,18) gives left 10, right 26 and bottom 38, so (10,20,16,18).
        if (!rects.empty() && rects.back().getY() == r.getY()) {
            CRect& a = rects.back();
            const int32_t left = std::min(a.getX(), r.getX());
            const int32_t right = std::max(a.getX() + a.getWidth(), r.getX() + r.getWidth());
            const int32_t bottom = std::max(a.getY() + a.getHeight(), r.getY() + r.getHeight());
            a = CRect(left, a.getY(), right - left, bottom - a.getY(), true);
        } else {
            rects.push_back(r);
        }
    }
    for (const CRect& r : rects) {
        SHitArea area;
        area.rect = r;
        std::shared_ptr<ISurface> surface = m_surfaceFactory ? m_surfaceFactory->create() : nullptr;
        if (!surface)
            surface = std::make_shared<CSurface>();
        if (m_layerFactory && r.getWidth() > 0 && r.getHeight() > 0
            && !surface->create(r.getWidth(), r.getHeight(), SURFACE_FORMAT_ARGB, false)) {
            surface->fill(0xFFFFFFFFu);
            area.highlight = m_layerFactory->create();
            if (area.highlight) {
                area.highlight->setSurface(surface);
                area.highlight->setLayerMode(LAYER_MODE_ADD);
                area.highlight->setAlpha(0);
                area.highlight->setLeft(r.getX());
                area.highlight->setTop(r.getY());
            }
        }
        link.areas.push_back(std::move(area));
    }
}

void CLinkableTextRenderer::onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    // Highlights are drawn after the text so they lie over it, and any at alpha 0 are skipped.
    CTextRenderer::onDraw(world, opacity, dirtyFlags);
    if (!m_prop.visible)
        return;
    for (SLink& link : m_links) {
        for (SHitArea& area : link.areas) {
            if (area.highlight && area.highlight->getAlpha() > 0)
                area.highlight->draw(world, opacity);
        }
    }
}

void CLinkableTextRenderer::ClearPage(const CTweenSet& outSet)
{
    CTextRenderer::ClearPage(outSet);
    // Clearing the page removes every link and enables links again after a click has disabled
    // them.
    for (SLink& link : m_links)
        StopTweens(link);
    m_links.clear();
    m_linkOpen = false;
    m_linksDisabled = false;
}

void CLinkableTextRenderer::StartHover(SLink& link)
{
    CTweenRegistry& registry = CTweenRegistry::Instance();
    for (SHitArea& area : link.areas) {
        if (!area.highlight)
            continue;
        if (area.tween >= 0)
            registry.stopHandle(area.tween);
        area.highlight->setAlpha(0);
        // The tween holds only a weak pointer, so it does not keep the highlight alive and does
        // nothing once the highlight is gone.
        std::weak_ptr<ILayer> weak = area.highlight;
        auto tween = std::make_unique<TTween<int32_t>>(
            [weak](int32_t v) {
                if (auto h = weak.lock())
                    h->setAlpha(v);
            },
            0, kHighlightAlpha, kHighlightMsec);
        tween->SetEase(EASE_LINEAR);
        tween->SetYoyo(-1);
        // The raw pointer lets WindDown change the repeat count, and it is used only while the
        // registry reports the handle live.
        area.tweenObject = tween.get();
        area.tween = registry.RegisterTween(std::move(tween));
    }
    link.hovering = true;
}

void CLinkableTextRenderer::WindDown(SLink& link)
{
    CTweenRegistry& registry = CTweenRegistry::Instance();
    for (SHitArea& area : link.areas) {
        if (area.tween < 0 || !registry.isLive(area.tween) || !area.tweenObject)
            continue;
        // Rising: up once more and back down; falling: just down. Either way the
        // highlight ends at 0.
        area.tweenObject->SetYoyo(area.tweenObject->IsReversed() ? 0 : 1);
    }
    link.hovering = false;
}

void CLinkableTextRenderer::UpdateLinks(int32_t inputCode)
{
    if (m_linksDisabled)
        return;
    EnsureFinalised();
    SLink* over = nullptr;
    int32_t px = 0, py = 0;
    // Without a pointer position nothing is under it, and every hovering link winds down.
    if (m_input && m_input->GetPointer(px, py)) {
        for (SLink& link : m_links) {
            for (const SHitArea& area : link.areas) {
                const CRect& r = area.rect;
                // Right and bottom edges are exclusive; the first link in order that contains the
                // pointer wins.
                if (px >= r.getX() && px < r.getX() + r.getWidth() && py >= r.getY() && py < r.getY() + r.getHeight()) {
                    over = &link;
                    break;
                }
            }
            if (over)
                break;
        }
    }
    if (over && m_input->IsPushed(inputCode)) {
        // Links stay disabled until ClearPage; without a runner the handler is not run, but links
        // are still disabled.
        m_linksDisabled = true;
        StopTweens(*over);
        for (SHitArea& area : over->areas) {
            if (area.highlight)
                area.highlight->setAlpha(0);
        }
        over->hovering = false;
        // The handler may clear this page and its links: keep our own reference.
        LayerHandler handler = over->handler;
        if (m_runner)
            m_runner(handler);
        return;
    }
    for (SLink& link : m_links) {
        if (&link == over) {
            // A link already hovering is left alone, and hovering starts only when m_hoverEffect
            // is set.
            if (!link.hovering && m_hoverEffect)
                StartHover(link);
        } else if (link.hovering) {
            WindDown(link);
        }
    }
}

} // namespace quorvel
