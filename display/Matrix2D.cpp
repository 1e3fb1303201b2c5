/*
 * Folds translations, scales and rotations into the six components by multiplying on the right,
 * then snaps each component under kEpsilon to exactly 0. transformPoint applies the result, and
 * the equality tests compare components within that same tolerance.
 */
#include "display/Matrix2D.h"

#include <cmath>

namespace quorvel {

static inline float SnapValue(float v)
{
    // The test is absolute, not relative: a scale factor and a translation alike become 0 once
    // their magnitude is under kEpsilon.
    return std::fabs(v) < CMatrix2D::kEpsilon ? 0.0f : v;
}

void CMatrix2D::Snap()
{
    a = SnapValue(a);
    b = SnapValue(b);
    tx = SnapValue(tx);
    c = SnapValue(c);
    d = SnapValue(d);
    ty = SnapValue(ty);
}

void CMatrix2D::translate(float x, float y)
{
    // The offset is first mapped through the current linear part: on a matrix with a = 2 and d =
    // 3, translate(10, 5) adds 20 to tx and 15 to ty.
    tx += a * x + b * y;
    ty += c * x + d * y;
    Snap();
}

void CMatrix2D::scale(float sx, float sy)
{
    a *= sx;
    b *= sy;
    c *= sx;
    d *= sy;
    Snap();
}

void CMatrix2D::rotate(float radians)
{
    const float cs = static_cast<float>(std::cos(radians));
    const float sn = static_cast<float>(std::sin(radians));
    const float na = a * cs + b * sn;
    const float nb = b * cs - a * sn;
    const float nc = c * cs + d * sn;
    const float nd = d * cs - c * sn;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    Snap();
}

void CMatrix2D::transformPoint(float x, float y, float& outX, float& outY) const
{
    outX = a * x + b * y + tx;
    outY = c * x + d * y + ty;
}

void CMatrix2D::invert()
{
    // Only an exactly zero determinant is skipped. For a = 2 and d = 4 (det 8, b = c = 0), the
    // inverse has a = 0.5, d = 0.25, tx becoming -tx/2 and ty becoming -ty/4.
    const float det = a * d - b * c;
    if (det == 0.0f)
        return; // a singular transform (scale 0) has no inverse; keep it
    const float ntx = (b * ty - d * tx) / det;
    const float nty = (c * tx - a * ty) / det;
    const float na = d / det;
    const float nb = -b / det;
    const float nc = -c / det;
    const float nd = a / det;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    tx = ntx;
    ty = nty;
    Snap();
}

bool CMatrix2D::linearEquals(const CMatrix2D& o) const
{
    return std::fabs(a - o.a) < kEpsilon && std::fabs(b - o.b) < kEpsilon && std::fabs(c - o.c) < kEpsilon
           && std::fabs(d - o.d) < kEpsilon;
}

bool CMatrix2D::equals(const CMatrix2D& o) const
{
    return linearEquals(o) && std::fabs(tx - o.tx) < kEpsilon && std::fabs(ty - o.ty) < kEpsilon;
}

} // namespace quorvel
