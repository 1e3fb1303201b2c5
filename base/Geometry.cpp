#include "base/Geometry.h"

namespace quorvel {

CRect::CRect(int32_t left, int32_t top, int32_t c, int32_t d, bool bySize) : m_left(left), m_top(top)
{
    if (bySize) {
        m_width = c;
        m_height = d;
        m_right = left + c - 1;
        m_bottom = top + d - 1;
    } else {
        m_right = c;
        m_bottom = d;
        m_width = c - left + 1;
        m_height = d - top + 1;
    }
}

void CRect::assign(const IRect& o)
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
        m_right = v + m_width - 1;
    else
        m_width = m_right - v + 1;
}

void CRect::setTop(int32_t v, bool keepHeight)
{
    m_top = v;
    if (keepHeight)
        m_bottom = v + m_height - 1;
    else
        m_height = m_bottom - v + 1;
}

void CRect::setRight(int32_t v, bool keepWidth)
{
    m_right = v;
    if (keepWidth)
        m_left = v + 1 - m_width;
    else
        m_width = v - m_left + 1;
}

void CRect::setBottom(int32_t v, bool keepHeight)
{
    m_bottom = v;
    if (keepHeight)
        m_top = v + 1 - m_height;
    else
        m_height = v - m_top + 1;
}

void CRect::setWidth(int32_t w)
{
    m_width = w;
    m_right = m_left + w - 1;
}

void CRect::setHeight(int32_t h)
{
    m_height = h;
    m_bottom = m_top + h - 1;
}

} // namespace quorvel
