// Rectangles, the affine matrix and the display-object property rules.
#include "display/DisplayObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace quorvel;

// The fifth constructor argument picks the meaning of the last two values: true reads them as
// width and height, false as right and bottom edges. Edges are inclusive, so x 10 with width 5
// gives right 10 + 5 - 1 = 14.
TEST(Rect, EdgesAndSetters)
{
    CRect bySize(10, 20, 5, 4, true);
    EXPECT_EQ(bySize.getRight(), 14);
    EXPECT_EQ(bySize.getBottom(), 23);
    // Built from the inclusive edges 14 and 23, the width comes back as 14 - 10 + 1 = 5, so both
    // forms give equal rectangles.
    CRect byEdges(10, 20, 14, 23, false);
    EXPECT_EQ(byEdges, bySize);
    EXPECT_EQ(byEdges.getWidth(), 5);
    EXPECT_EQ(bySize.getArea(), 20);

    CRect r(10, 20, 5, 4, true);
    r.setLeft(12, true); // keeps the width: right follows
    EXPECT_EQ(r.getRight(), 16);
    r.setLeft(14); // keeps the right edge
    EXPECT_EQ(r.getWidth(), 3);
    // With true, the width of 3 is kept and the left edge moves: x = 20 - 3 + 1 = 18.
    r.setRight(20, true);
    EXPECT_EQ(r.getX(), 18);
    // Without the flag the top stays at 20, so the height becomes 30 - 20 + 1 = 11.
    r.setBottom(30);
    EXPECT_EQ(r.getHeight(), 11);
    // A new width keeps x at 18, so the right edge is 18 + 2 - 1 = 19.
    r.setWidth(2);
    EXPECT_EQ(r.getRight(), 19);
    EXPECT_TRUE(CRect().IsNone());
}

TEST(Rect, EdgesAndSizesSaturateAtTheEndsOfTheRange)
{
    // Every derived edge or size clamps instead of wrapping around.
    const int32_t max = INT32_MAX, min = INT32_MIN;
    // c and d are width and height when bySize is true and right and bottom otherwise; the last
    // four fields are the expected results.
    struct Case {
        int32_t left, top, c, d;
        bool bySize;
        int32_t right, bottom, width, height;
    } cases[] = {
        {max, max, max, max, true, max, max, max, max},  {min, min, max, max, true, -2, -2, max, max},
        {min, 0, min, min, true, min, min, min, min},    {max, 0, min, 0, true, -2, -1, min, 0},
        {min, min, max, max, false, max, max, max, max}, {max, max, min, min, false, min, min, min, min},
        {0, 0, max, min, false, max, min, max, min + 1},
    };
    // Worked rows: max + max - 1 clamps to max, while min + max - 1 = -2 is exact. A width of max
    // - min + 1 clamps to max, and min - max + 1 clamps to min.
    for (const Case& k : cases) {
        CRect r(k.left, k.top, k.c, k.d, k.bySize);
        EXPECT_EQ(r.getRight(), k.right) << k.left << "," << k.c;
        EXPECT_EQ(r.getBottom(), k.bottom) << k.top << "," << k.d;
        EXPECT_EQ(r.getWidth(), k.width) << k.left << "," << k.c;
        EXPECT_EQ(r.getHeight(), k.height) << k.top << "," << k.d;
    }
    // The area max * max saturates to max; after setWidth(min) the product min * max clamps to
    // min.
    CRect r(max, min, max, max, true);
    EXPECT_EQ(r.getArea(), max);
    r.setWidth(min);
    EXPECT_EQ(r.getArea(), min);
    // min + min - 1 would wrap, so the right edge stops at min.
    r.setLeft(min, true); // keeps the width
    EXPECT_EQ(r.getRight(), min);
    // The right edge stays at min, so the width min - max + 1 clamps to min.
    r.setLeft(max); // keeps the right edge
    EXPECT_EQ(r.getWidth(), min);
    // The width min is kept, so x = max - min + 1 clamps to max.
    r.setRight(max, true);
    EXPECT_EQ(r.getX(), max);
    // The bottom was min + max - 1 = -2 and stays; the height -2 - max + 1 falls below the range
    // and clamps to min.
    r.setTop(max);
    EXPECT_EQ(r.getHeight(), min);
    r.setBottom(max, true);
    EXPECT_EQ(r.getY(), max);
    r.setHeight(max);
    EXPECT_EQ(r.getBottom(), max);
    CRect copy;
    // Assigning through the IRect base still copies all four values, so the copy compares equal.
    copy = static_cast<const IRect&>(r);
    EXPECT_EQ(copy, r);
}

TEST(Matrix2D, OperationsSnapAndInvert)
{
    CMatrix2D m;
    // Neither the identity nor a pure translation counts as having a linear part.
    EXPECT_FALSE(m.hasLinearPart());
    m.translate(10, 20);
    EXPECT_FALSE(m.hasLinearPart());
    m.rotate(3.1415927f / 2);
    // cos(pi/2) in float is not exactly 0: the snap removes it.
    EXPECT_EQ(m.a, 0.0f);
    EXPECT_EQ(m.d, 0.0f);
    float x, y;
    // The point (1, 0) turns to (0, 1) and is then moved by (10, 20).
    m.transformPoint(1, 0, x, y);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(y, 21, 1e-5); // positive angles turn clockwise with y down
    CMatrix2D inv = m;
    inv.invert();
    float bx, by;
    inv.transformPoint(x, y, bx, by);
    EXPECT_NEAR(bx, 1, 1e-5);
    EXPECT_NEAR(by, 0, 1e-5);

    // A zero x scale makes the determinant zero; invert then leaves the matrix as it was instead
    // of producing infinities.
    CMatrix2D singular;
    singular.scale(0, 1);
    CMatrix2D before = singular;
    singular.invert();
    EXPECT_TRUE(singular.equals(before));

    CMatrix2D moved;
    moved.translate(1, 0);
    // equals compares the translation too, while linearEquals looks only at the linear part.
    EXPECT_FALSE(moved.equals(CMatrix2D()));
    EXPECT_TRUE(moved.linearEquals(CMatrix2D()));
}

TEST(DisplayObject, PropertyConversions)
{
    // Percent becomes 16.16 fixed point and truncates: 33 * 65536 / 100 = 21626.88 gives 21626.
    EXPECT_EQ(PercentToFixed(150), 0x18000);
    EXPECT_EQ(PercentToFixed(33), 21626);
    EXPECT_EQ(PercentToFixed(100), 0x10000);
    CDisplayObject o;
    const struct {
        int32_t in, out;
    } rotations[] = {{370, 10}, {-30, -30}, {360, 0}, {-725, -5}};
    // Rotations are reduced modulo 360 with the sign of the input kept, for example -725 becomes
    // -5 and 360 becomes 0.
    for (auto r : rotations) {
        o.setRotate(r.in);
        EXPECT_EQ(o.getRotate(), r.out) << r.in;
    }
}

namespace {

// Counts the passes and keeps the flags each one saw.
class CProbe : public CDisplayObject {
public:
    void onUpdate(const CMatrix2D&, float, int32_t flags) override
    {
        ++updates;
        lastFlags = flags;
    }
    void onDraw(const CMatrix2D& world, float opacity, int32_t flags) override
    {
        ++draws;
        lastFlags = flags;
        lastOpacity = opacity;
        // The world matrix is kept so the pivot test can map points through it.
        lastWorld = world;
    }
    int updates = 0, draws = 0;
    int32_t lastFlags = 0;
    float lastOpacity = 0;
    CMatrix2D lastWorld;
};

} // namespace

TEST(DisplayObject, DirtyFlagsAndSetters)
{
    CProbe o;
    CMatrix2D id;
    o.draw(id, 255);
    // A new object reports both flags on its first draw; the draw then clears them.
    EXPECT_EQ(o.lastFlags, DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    EXPECT_EQ(o.getDirtyFlags(), 0);
    // A move raises only the transform flag.
    o.setLeft(5);
    EXPECT_EQ(o.getDirtyFlags(), DIRTY_TRANSFORM);
    o.draw(id, 255);
    o.setLeft(5); // equal value: nothing raised
    EXPECT_EQ(o.getDirtyFlags(), 0);
    // Scaling changes the drawn size, so geometry is raised as well.
    o.setXScale(0x20000);
    EXPECT_EQ(o.getDirtyFlags(), DIRTY_TRANSFORM | DIRTY_GEOMETRY);
    o.draw(id, 255);
    o.setClip(CRect(0, 0, 4, 4, true));
    EXPECT_EQ(o.getDirtyFlags(), DIRTY_GEOMETRY);
    o.draw(id, 255);
    // Setting an equal clip raises nothing, and alpha and layer mode never raise these flags.
    o.setClip(CRect(0, 0, 4, 4, true));
    o.setAlpha(10);
    o.setLayerMode(LAYER_MODE_ADD);
    EXPECT_EQ(o.getDirtyFlags(), 0);
    o.setAlpha(0);
    o.setLeft(6);
    EXPECT_EQ(o.getDirtyFlags(), 0); // not drawable: reports nothing
}

TEST(DisplayObject, ProcessSkipsAndParentChanges)
{
    CProbe o;
    CMatrix2D id;
    // A zero scale skips both the update and the draw pass.
    o.setXScale(0);
    o.update(id, 255);
    o.draw(id, 255);
    EXPECT_EQ(o.updates + o.draws, 0);
    o.setXScale(-0x10000); // negative scale hides; it never mirrors
    o.draw(id, 255);
    EXPECT_EQ(o.draws, 0);
    o.setXScale(0x10000);
    o.setAlpha(0);
    o.update(id, 255);
    o.draw(id, 255);
    EXPECT_EQ(o.updates, 1); // alpha 0 still updates
    EXPECT_EQ(o.draws, 0);
    o.setAlpha(128);
    o.draw(id, 255);
    EXPECT_EQ(o.draws, 1);
    // The object's alpha 128 under a parent opacity of 255 reaches onDraw as 128.
    EXPECT_FLOAT_EQ(o.lastOpacity, 128.0f);

    // A parent that only translates marks the transform dirty but not the geometry.
    CMatrix2D moved;
    moved.translate(3, 0);
    o.draw(moved, 255);
    EXPECT_EQ(o.lastFlags, DIRTY_TRANSFORM);
    CMatrix2D scaled = moved;
    scaled.scale(2, 2);
    // The update pass sees the new parent first; the draw pass after it must
    // still know that cached renderings are stale.
    o.update(scaled, 255);
    o.draw(scaled, 255);
    EXPECT_EQ(o.lastFlags & DIRTY_GEOMETRY, DIRTY_GEOMETRY);
    // A second draw under the same parent sees no flags.
    o.draw(scaled, 255);
    EXPECT_EQ(o.lastFlags, 0);
}

TEST(DisplayObject, TransformPivotsOnAnchor)
{
    CProbe o;
    o.setLeft(100);
    o.setTop(50);
    o.setAnchorX(10);
    o.setAnchorY(20);
    o.setRotate(90);
    o.setXScale(0x20000);
    o.setReverseX(true);
    o.draw(CMatrix2D(), 255);
    float x, y;
    // The anchor (10, 20) is the pivot, so it lands at (100 + 10, 50 + 20).
    o.lastWorld.transformPoint(10, 20, x, y); // the anchor stays put
    EXPECT_NEAR(x, 110, 1e-4);
    EXPECT_NEAR(y, 70, 1e-4);
    // One unit right of the anchor becomes -1 after mirroring and -2 after doubling; turning 90
    // degrees clockwise with y down gives (0, -2), so (110, 68).
    o.lastWorld.transformPoint(11, 20, x, y); // mirrored, doubled, turned clockwise
    EXPECT_NEAR(x, 110, 1e-4);
    EXPECT_NEAR(y, 68, 1e-4);
}
