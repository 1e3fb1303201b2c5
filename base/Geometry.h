// Integer geometry shared by the display code: points, sizes and rectangles with
// inclusive right and bottom edges (a rectangle of all zeros means "none"). Edges
// and sizes derived from others saturate at the ends of the 32-bit range.
#pragma once

#include <cstdint>

namespace quorvel {

class IPoint {
public:
    virtual ~IPoint() = default;
    virtual int32_t getX() const = 0;
    virtual int32_t getY() const = 0;
};

class ISize {
public:
    virtual ~ISize() = default;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
};

class IRect : public IPoint, public ISize {
public:
    virtual int32_t getRight() const = 0;
    virtual int32_t getBottom() const = 0;
};

class CPoint : public IPoint {
public:
    CPoint() = default;
    CPoint(int32_t x, int32_t y) : m_x(x), m_y(y) {}
    int32_t getX() const override { return m_x; }
    int32_t getY() const override { return m_y; }
    void setX(int32_t x) { m_x = x; }
    void setY(int32_t y) { m_y = y; }
    bool operator==(const CPoint& o) const { return m_x == o.m_x && m_y == o.m_y; }

private:
    int32_t m_x = 0;
    int32_t m_y = 0;
};

class CRect : public IRect {
public:
    CRect() = default;
    // With bySize, c and d are width and height; otherwise right and bottom.
    CRect(int32_t left, int32_t top, int32_t c, int32_t d, bool bySize);
    CRect(const CRect& o) = default;
    CRect& operator=(const CRect& o) = default;
    CRect& operator=(const IRect& o)
    {
        Assign(o);
        return *this;
    }

    int32_t getX() const override { return m_left; }
    int32_t getY() const override { return m_top; }
    int32_t getRight() const override { return m_right; }
    int32_t getBottom() const override { return m_bottom; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    // Width times height, clamped to the 32-bit range.
    int32_t getArea() const;

    void setLeft(int32_t v, bool keepWidth);
    void setLeft(int32_t v) { setLeft(v, false); }
    void setTop(int32_t v, bool keepHeight);
    void setTop(int32_t v) { setTop(v, false); }
    void setRight(int32_t v, bool keepWidth);
    void setRight(int32_t v) { setRight(v, false); }
    void setBottom(int32_t v, bool keepHeight);
    void setBottom(int32_t v) { setBottom(v, false); }
    void setWidth(int32_t w);
    void setHeight(int32_t h);

    bool IsNone() const { return !m_left && !m_top && !m_width && !m_height && !m_right && !m_bottom; }
    bool operator==(const CRect& o) const
    {
        return m_left == o.m_left && m_top == o.m_top && m_right == o.m_right && m_bottom == o.m_bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }

private:
    void Assign(const IRect& o);

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
};

} // namespace quorvel
