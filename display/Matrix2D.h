// CMatrix2D: the 2-D affine transform of the display code. It maps (x, y) to
// (a·x + b·y + tx, c·x + d·y + ty); every operation multiplies on the right, so
// the last operation applied is the first one a point goes through. Components
// that fall below the float epsilon are snapped to 0 so that numeric noise does
// not make two equal transforms look different (caches compare matrices).
#pragma once

namespace quorvel {

class CMatrix2D {
public:
    static constexpr float kEpsilon = 1.1920929e-7f;

    CMatrix2D() = default;
    CMatrix2D(float a, float b, float tx, float c, float d, float ty) : a(a), b(b), tx(tx), c(c), d(d), ty(ty) {}
    virtual ~CMatrix2D() = default;
    CMatrix2D(const CMatrix2D&) = default;
    CMatrix2D& operator=(const CMatrix2D&) = default;

    void Identity() { *this = CMatrix2D(); }
    void translate(float x, float y);
    void scale(float sx, float sy);
    void rotate(float radians);
    void transformPoint(float x, float y, float& outX, float& outY) const;
    void invert();
    bool equals(const CMatrix2D& o) const;
    bool linearEquals(const CMatrix2D& o) const;
    bool hasLinearPart() const { return !(a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f); }

    float a = 1.0f;
    float b = 0.0f;
    float tx = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float ty = 0.0f;

private:
    void Snap();
};

} // namespace quorvel
