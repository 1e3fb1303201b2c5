#include "base/Geometry.h"

#include "base/Saturate.h"

namespace quorvel {

// Edges and sizes come from script attributes, so every sum below is taken in 64
// bits and clamped to the 32-bit range: a rectangle at the end of that range is
// cut short there instead of wrapping around.
namespace {
int32_t EdgeFrom(int32_t start, int32_t size)
{
    return SaturateInt32(int64_t(start) + size - 1);
}
int32_t StartFrom(int32_t edge, int32_t size)
{
    return SaturateInt32(int64_t(edge) + 1 - size);
}
int32_t SizeBetween(int32_t start, int32_t edge)
{
    return SaturateInt32(int64_t(edge) - start + 1);
}
} // namespace

CRect::CRect(int32_t left, int32_t top, int32_t c, int32_t d, bool bySize) : m_left(left), m_top(top)
{
    if (bySize) {
        m_width = c;
        m_height = d;
        m_right = EdgeFrom(left, c);
        m_bottom = EdgeFrom(top, d);
    } else {
        m_right = c;
        m_bottom = d;
        m_width = SizeBetween(left, c);
        m_height = SizeBetween(top, d);
    }
}

void CRect::Assign(const IRect& o)
{
    // Through the one-argument setters, in this order, as assignment is defined.
    m_left = 0;
    m_top = 0;
    m_width = 0;
    m_height = 0;
    m_right = 0;
    m_bottom = 0;
    setLeft(o.getX());
    setTop(o.getY());
    setRight(o.getRight());
    setBottom(o.getBottom());
}

void CRect::setLeft(int32_t v, bool keepWidth)
{
    m_left = v;
    if (keepWidth)
        m_right = EdgeFrom(v, m_width);
    else
        m_width = SizeBetween(v, m_right);
}

void CRect::setTop(int32_t v, bool keepHeight)
{
    m_top = v;
    if (keepHeight)
        m_bottom = EdgeFrom(v, m_height);
    else
        m_height = SizeBetween(v, m_bottom);
}

void CRect::setRight(int32_t v, bool keepWidth)
{
    m_right = v;
    if (keepWidth)
        m_left = StartFrom(v, m_width);
    else
        m_width = SizeBetween(m_left, v);
}

void CRect::setBottom(int32_t v, bool keepHeight)
{
    m_bottom = v;
    if (keepHeight)
        m_top = StartFrom(v, m_height);
    else
        m_height = SizeBetween(m_top, v);
}

void CRect::setWidth(int32_t w)
{
    m_width = w;
    m_right = EdgeFrom(m_left, w);
}

void CRect::setHeight(int32_t h)
{
    m_height = h;
    m_bottom = EdgeFrom(m_top, h);
}

int32_t CRect::getArea() const
{
    return SaturateInt32(int64_t(m_width) * m_height);
}

} // namespace quorvel
