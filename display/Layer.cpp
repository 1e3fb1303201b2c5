#include "display/Layer.h"

#include "display/FrameList.h"
#include "display/GraphicRenderer.h"
#include "display/PointerEvents.h"
#include "display/soft/Blend.h"
#include "display/soft/Resample.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

int32_t CLayer::getWidth() const
{
    if (m_clip.getWidth())
        return m_clip.getWidth();
    return m_surface ? m_surface->getWidth() : 0;
}

int32_t CLayer::getHeight() const
{
    if (m_clip.getHeight())
        return m_clip.getHeight();
    return m_surface ? m_surface->getHeight() : 0;
}

std::shared_ptr<IDisplayObject> CLayer::clone(bool copyState) const
{
    if (copyState)
        return std::make_shared<CLayer>(*this);
    return std::make_shared<CLayer>(m_renderer);
}

void CLayer::setSurface(const std::shared_ptr<ISurface>& surface)
{
    m_surface = surface;
    m_mask.reset();
    m_rendered.reset();
    RaiseDirty(DIRTY_GEOMETRY);
}

void CLayer::setMask(const std::shared_ptr<ISurface>& mask)
{
    if (mask) {
        if (!m_surface
            || (m_surface->getFormat() != SURFACE_FORMAT_RGB && m_surface->getFormat() != SURFACE_FORMAT_ARGB))
            return;
        if (mask->getFormat() != SURFACE_FORMAT_GREY || mask->getWidth() != m_surface->getWidth()
            || mask->getHeight() != m_surface->getHeight())
            return;
    }
    m_mask = mask;
    RaiseDirty(DIRTY_GEOMETRY);
}

void CLayer::applyTransform(CMatrix2D& m)
{
    CDisplayObject::applyTransform(m);
    m_inverse = m;
    m_inverse.invert();
    m_boundsStale = true;
}

uint32_t CLayer::PixelAt(int32_t x, int32_t y) const
{
    if (!m_surface)
        return 0;
    uint32_t pixel = m_surface->getPixel(CPoint(x, y));
    // Opaque images keep no alpha of their own; a mask is the alpha the player sees.
    if (m_surface->getFormat() == SURFACE_FORMAT_RGB)
        pixel |= 0xFF000000u;
    if (m_mask)
        pixel = (pixel & 0xFFFFFFu) | ((m_mask->getPixel(CPoint(x, y)) & 0xFFu) << 24);
    return pixel;
}

void CLayer::onUpdate(const CMatrix2D& world, float, int32_t)
{
    CPointerEvents* events = CPointerEvents::Active();
    if (!events)
        return;
    const SPointerState& pointer = events->Pointer();
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    if (m_onClick && !m_draggable && width > 0 && height > 0) {
        // The keyboard can reach this layer: its box and centre on screen.
        SPointerTarget target;
        target.object = this;
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        const float xs[4] = {0.0f, static_cast<float>(width), static_cast<float>(width), 0.0f};
        const float ys[4] = {0.0f, 0.0f, static_cast<float>(height), static_cast<float>(height)};
        for (int i = 0; i < 4; ++i) {
            float px, py;
            world.transformPoint(xs[i], ys[i], px, py);
            minX = i == 0 ? px : std::min(minX, px);
            minY = i == 0 ? py : std::min(minY, py);
            maxX = i == 0 ? px : std::max(maxX, px);
            maxY = i == 0 ? py : std::max(maxY, py);
        }
        constexpr float kLimit = 1 << 24;
        if (minX > -kLimit && maxX < kLimit && minY > -kLimit && maxY < kLimit) {
            target.bounds = CoveredPixels(minX, minY, maxX, maxY);
            world.transformPoint(static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f, target.centreX,
                                 target.centreY);
            events->AddTarget(target);
        }
    }

    // The pointer in the layer's own pixels: the pixel centre mapped back through
    // the world transform (screen fit included), truncated toward zero.
    bool inside = false;
    int32_t lx = 0, ly = 0;
    if (pointer.present) {
        float fx = 0, fy = 0;
        m_inverse.transformPoint(pointer.clientX + 0.5f, pointer.clientY + 0.5f, fx, fy);
        // Far outside (or not a number): certainly not on the layer.
        if (fx > -1e9f && fx < 1e9f && fy > -1e9f && fy < 1e9f) {
            lx = static_cast<int32_t>(fx);
            ly = static_cast<int32_t>(fy);
            inside = lx >= 0 && lx < width && ly >= 0 && ly < height;
        }
    }
    lx += m_clip.getX();
    ly += m_clip.getY();

    if (!m_draggable && inside && pointer.leftPushed) {
        if (LayerHandler handler = m_onClick)
            events->Accept(POINTER_CLICK, *handler, PixelAt(lx, ly));
    }
    if (!m_pointerInside && inside) {
        if (LayerHandler handler = m_onRollover)
            inside = events->Accept(POINTER_ROLLOVER, *handler, PixelAt(lx, ly));
    }
    if (m_pointerInside && !inside) {
        if (LayerHandler handler = m_onRollout)
            events->Dispatch(*handler);
    }
    if (m_draggable) {
        if (m_dragStart.getX() != -1) {
            const int32_t left = pointer.game.getX() + m_dragOrigin.getX() - m_dragStart.getX();
            const int32_t top = pointer.game.getY() + m_dragOrigin.getY() - m_dragStart.getY();
            // The move shows in this frame's draw pass: the new position marks the
            // transform stale, so the draw recomputes the world matrix.
            setLeft(left);
            setTop(top);
            if (!pointer.leftHeld) {
                m_dragStart = CPoint(-1, -1);
                if (LayerHandler handler = m_onDragOut)
                    events->Dispatch(*handler);
            } else if (LayerHandler handler = m_onDrag) {
                events->Dispatch(*handler);
            }
        } else if (inside && pointer.leftPushed) {
            if (LayerHandler handler = m_onDragIn)
                inside = events->Accept(POINTER_DRAGIN, *handler, PixelAt(lx, ly));
            if (inside) {
                m_dragStart = pointer.game;
                m_dragOrigin = CPoint(getX(), getY());
            }
        }
    }
    m_pointerInside = inside;
}

CRect CLayer::SourceRect() const
{
    if (m_clip.getWidth() && m_clip.getHeight())
        return m_clip;
    return CRect(0, 0, m_surface->getWidth(), m_surface->getHeight(), true);
}

void CLayer::prepareRendered(const CMatrix2D& world, int32_t dirtyFlags, bool filter)
{
    const CRect src = SourceRect();
    const float w = static_cast<float>(src.getWidth());
    const float h = static_cast<float>(src.getHeight());
    // Bounds from the four corner pixel centres.
    const float xs[4] = {0.5f, w - 0.5f, w - 0.5f, 0.5f};
    const float ys[4] = {0.5f, 0.5f, h - 0.5f, h - 0.5f};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        float px, py;
        world.transformPoint(xs[i], ys[i], px, py);
        if (i == 0 || px < minX)
            minX = px;
        if (i == 0 || py < minY)
            minY = py;
        if (i == 0 || px > maxX)
            maxX = px;
        if (i == 0 || py > maxY)
            maxY = py;
    }
    // Far outside any target: nothing sensible to render.
    constexpr float kLimit = 1 << 24;
    if (!(minX > -kLimit && maxX < kLimit && minY > -kLimit && maxY < kLimit) || src.getWidth() <= 0
        || src.getHeight() <= 0) {
        m_bounds = CRect();
        m_rendered.reset();
        return;
    }
    const int32_t left = static_cast<int32_t>(std::floor(minX));
    const int32_t top = static_cast<int32_t>(std::floor(minY));
    const int32_t right = static_cast<int32_t>(std::floor(maxX));
    const int32_t bottom = static_cast<int32_t>(std::floor(maxY));
    m_bounds = CRect(left, top, right, bottom, false);
    m_boundsStale = false;

    const bool linear = world.hasLinearPart();
    // A rendering far larger than any target (an extreme zoom) is built only for
    // the part inside the current target, and then again on every draw.
    CRect area = m_bounds;
    bool partial = false;
    if ((linear || m_mask) && int64_t(m_bounds.getWidth()) * m_bounds.getHeight() > kMaxImagePixels) {
        ISurface* target = m_renderer ? m_renderer->getRenderTarget() : nullptr;
        const int32_t ax0 = std::max(left, 0), ay0 = std::max(top, 0);
        const int32_t ax1 = target ? std::min(right + 1, target->getWidth()) : 0;
        const int32_t ay1 = target ? std::min(bottom + 1, target->getHeight()) : 0;
        if (ax0 >= ax1 || ay0 >= ay1) {
            m_rendered.reset();
            return;
        }
        area = CRect(ax0, ay0, ax1 - ax0, ay1 - ay0, true);
        partial = true;
    }
    if (!(dirtyFlags & DIRTY_GEOMETRY) && m_rendered && !partial && !m_renderedPartial)
        return;
    if (!linear && !m_mask) {
        // Only translated: draw straight from the surface, clipped or not.
        m_rendered = m_surface;
        m_renderedIsSurface = true;
        m_renderedX = src.getX();
        m_renderedY = src.getY();
        m_renderedPartial = false;
        return;
    }
    const int32_t outW = area.getWidth();
    const int32_t outH = area.getHeight();
    std::shared_ptr<ISurface> out;
    if (m_rendered && !m_renderedIsSurface && m_rendered.use_count() == 1 && m_rendered->getWidth() == outW
        && m_rendered->getHeight() == outH)
        out = m_rendered; // the previous rendering is ours alone: reuse its memory
    else {
        out = std::make_shared<CSurface>();
        if (out->create(outW, outH, SURFACE_FORMAT_ARGB, false)) {
            m_rendered.reset();
            return;
        }
    }
    SResampleJob job;
    job.source = m_surface.get();
    job.mask = m_mask.get();
    job.sourceRect = src;
    job.inverse = world;
    job.inverse.invert();
    job.left = area.getX();
    job.top = area.getY();
    job.filter = filter && linear;
    Resample(job, *out);
    m_rendered = out;
    m_renderedIsSurface = false;
    // Rendering pixel (0, 0) lies at the area's corner, which the draw code
    // reaches from the bounds' corner.
    m_renderedX = left - area.getX();
    m_renderedY = top - area.getY();
    m_renderedPartial = partial;
    ++m_rebuilds;
}

void CLayer::onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    if (!m_surface || !m_renderer)
        return;
    if (m_surface->getFormat() == SURFACE_FORMAT_GREY)
        return; // 8-bit images are masks and rule images, never drawn in software
    prepareRendered(world, dirtyFlags, true);
    ISurface* target = m_renderer->getRenderTarget();
    if (!m_rendered || !target || target->getFormat() == SURFACE_FORMAT_GREY)
        return;
    // Visible part: the bounds within the target and within the rendering.
    int32_t x0 = std::max(m_bounds.getX(), 0);
    int32_t y0 = std::max(m_bounds.getY(), 0);
    int32_t x1 = std::min(m_bounds.getRight() + 1, target->getWidth());
    int32_t y1 = std::min(m_bounds.getBottom() + 1, target->getHeight());
    // The rendering may be smaller than the bounds when a clip reaches past the surface.
    x1 = std::min(x1, m_bounds.getX() + m_rendered->getWidth() - m_renderedX);
    y1 = std::min(y1, m_bounds.getY() + m_rendered->getHeight() - m_renderedY);
    x0 = std::max(x0, m_bounds.getX() - m_renderedX);
    y0 = std::max(y0, m_bounds.getY() - m_renderedY);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int32_t o = static_cast<int32_t>(std::floor(opacity + 0.5f));
    if (o <= 0)
        return;
    const int32_t opacity255 = std::min(o, 255);
    const bool srcAlpha = m_mask || m_surface->getFormat() == SURFACE_FORMAT_ARGB;
    // An opaque image that was resampled has transparent pixels only where the
    // transformed picture does not cover the target (corners, edges): those
    // blend by their coverage, the covered pixels as the opaque image they are.
    const bool coverage = !srcAlpha && !m_renderedIsSurface;
    int32_t mode = m_layerMode;
    if (mode != LAYER_MODE_ADD && mode != LAYER_MODE_MULTIPLY && mode != LAYER_MODE_SCREEN)
        mode = LAYER_MODE_NORMAL;
    SFrameDraw draw;
    draw.owner = this;
    draw.x0 = x0, draw.y0 = y0, draw.x1 = x1, draw.y1 = y1;
    draw.sourceKey = m_rendered.get();
    draw.sx = x0 - m_bounds.getX() + m_renderedX;
    draw.sy = y0 - m_bounds.getY() + m_renderedY;
    draw.mode = mode;
    draw.opacity = opacity255;
    draw.srcAlpha = srcAlpha;
    draw.coverage = coverage;
    if (CFrameList* list = m_renderer->GetFrameList()) {
        // Composed by the screen with the rest of the frame. The generation is
        // read after any rebuild above, so a new rendering shows as a change.
        draw.generation = m_rendered->GetGeneration();
        draw.source = m_rendered;
        list->add(std::move(draw));
        return;
    }
    draw.source = m_rendered;
    m_rendered->lock();
    target->lock();
    BlendFrameDraw(*target, draw, x0, y0, x1, y1);
    target->unlock();
    m_rendered->unlock();
}

} // namespace quorvel
