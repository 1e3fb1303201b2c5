/*
 * Holds a layer's position, anchor, scale, rotation, mirroring, clip, visibility and alpha. Each
 * setter raises dirty flags only when the value actually changes. process first skips objects with
 * a zero or negative scale and hidden objects. It then rebuilds the world matrix when the
 * transform is dirty or the parent matrix has changed, and calls onUpdate in the update pass or
 * onDraw in the draw pass. The geometry flag survives the update pass and is cleared only by a
 * draw, so the draw that follows still rebuilds. Scales are 16.16 fixed point, with 65536 meaning
 * 1, and PercentToFixed converts a percent into that form.
 */
#include "display/DisplayObject.h"

#include <limits>

namespace quorvel {

int32_t PercentToFixed(int32_t percent)
{
    // Whole percent hundreds and the remainder separately, with integer division,
    // so 33 % gives 21626; computed wide and saturated so no script value overflows.
    const int64_t p = percent;
    // For example, 150 gives 1*65536 + 50*65536/100 = 98304. Division truncates toward zero, so
    // -150 gives -98304.
    const int64_t v = (p / 100) * 65536 + (p % 100) * 65536 / 100;
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::shared_ptr<IDisplayObject> CDisplayObject::clone(bool copyState) const
{
    if (copyState)
        return std::make_shared<CDisplayObject>(*this);
    return std::make_shared<CDisplayObject>();
}

int32_t CDisplayObject::getDirtyFlags() const
{
    // Zero flags for an object that cannot be seen: hidden, zero alpha, or a zero or negative
    // scale.
    if (m_xScale > 0 && m_yScale > 0 && m_alpha > 0 && m_visible)
        return m_dirty;
    return 0;
}

void CDisplayObject::setLeft(int32_t v)
{
    // Setting the same value again raises nothing. The other setters follow the same rule.
    if (v != m_left) {
        m_left = v;
        RaiseDirty(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::setTop(int32_t v)
{
    if (v != m_top) {
        m_top = v;
        RaiseDirty(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::setAnchorX(int32_t v)
{
    if (v != m_anchorX) {
        m_anchorX = v;
        RaiseDirty(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::setAnchorY(int32_t v)
{
    if (v != m_anchorY) {
        m_anchorY = v;
        RaiseDirty(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::setXScale(int32_t v)
{
    if (v != m_xScale) {
        m_xScale = v;
        // Scaling changes the drawn shape as well as the position, so geometry is raised too.
        RaiseDirty(DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    }
}

void CDisplayObject::setYScale(int32_t v)
{
    if (v != m_yScale) {
        m_yScale = v;
        RaiseDirty(DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    }
}

void CDisplayObject::setRotate(int32_t v)
{
    // For example, 370 becomes 10 and -370 becomes -10. Because 350 and -10 are stored
    // differently, switching between them still raises dirty.
    v %= 360; // truncating remainder: the sign of the value stays
    if (v != m_rotate) {
        m_rotate = v;
        RaiseDirty(DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    }
}

void CDisplayObject::setReverseX(bool v)
{
    if (v != m_reverseX) {
        m_reverseX = v;
        RaiseDirty(DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    }
}

void CDisplayObject::setReverseY(bool v)
{
    if (v != m_reverseY) {
        m_reverseY = v;
        RaiseDirty(DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    }
}

void CDisplayObject::setClip(const IRect& v)
{
    // Compared by edges, so a rectangle with the same edges raises nothing.
    if (v.getX() != m_clip.getX() || v.getY() != m_clip.getY() || v.getRight() != m_clip.getRight()
        || v.getBottom() != m_clip.getBottom()) {
        m_clip = CRect(v.getX(), v.getY(), v.getWidth(), v.getHeight(), true);
        RaiseDirty(DIRTY_GEOMETRY);
    }
}

void CDisplayObject::applyTransform(CMatrix2D& m)
{
    // Moves to the position, then to the anchor. Rotation, scaling and mirroring then happen about
    // the anchor, and the last translate moves back from it.
    m.translate(static_cast<float>(m_left), static_cast<float>(m_top));
    m.translate(static_cast<float>(m_anchorX), static_cast<float>(m_anchorY));
    // Degrees are converted to radians.
    m.rotate(static_cast<float>(m_rotate) / 180.0f * 3.1415927f);
    m.scale(static_cast<float>(m_xScale) / 65536.0f, static_cast<float>(m_yScale) / 65536.0f);
    if (m_reverseX)
        m.scale(-1.0f, 1.0f);
    if (m_reverseY)
        m.scale(1.0f, -1.0f);
    m.translate(static_cast<float>(-m_anchorX), static_cast<float>(-m_anchorY));
}

void CDisplayObject::process(bool draw, const CMatrix2D& parent, float parentOpacity)
{
    // Alpha is not tested here, so a transparent object still updates but is not drawn, because of
    // the opacity test below.
    if (m_xScale <= 0 || m_yScale <= 0 || !m_visible)
        return;
    int32_t flags = m_dirty;
    if (!parent.equals(m_parent)) {
        flags |= DIRTY_TRANSFORM;
        // A parent that only moved needs a new transform. A parent that rotated or scaled also
        // needs new geometry.
        if (!parent.linearEquals(m_parent)) {
            // Kept in the stored flags too: the update pass usually sees the new
            // parent first, and the draw pass after it must still rebuild.
            flags |= DIRTY_GEOMETRY;
            m_dirty |= DIRTY_GEOMETRY;
        }
        m_parent = parent;
    }
    if (flags & DIRTY_TRANSFORM) {
        CMatrix2D world = parent;
        applyTransform(world);
        m_world = world;
        m_dirty &= ~DIRTY_TRANSFORM;
    }
    const float opacity = static_cast<float>(m_alpha) * parentOpacity / 255.0f;
    if (!draw) {
        // The update pass returns before clearing DIRTY_GEOMETRY, so the draw pass still sees it.
        onUpdate(m_world, opacity, flags);
        return;
    }
    // Below epsilon nothing is drawn, and DIRTY_GEOMETRY stays set for a later visible draw.
    if (opacity >= CMatrix2D::kEpsilon) {
        onDraw(m_world, opacity, flags);
        m_dirty &= ~DIRTY_GEOMETRY;
    }
}

// Does nothing by default. Derived objects override these to update and draw their content.
void CDisplayObject::onUpdate(const CMatrix2D&, float, int32_t) {}
void CDisplayObject::onDraw(const CMatrix2D&, float, int32_t) {}

} // namespace quorvel
