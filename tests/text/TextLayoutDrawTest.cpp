// Drawing CTextRenderer through the software renderer with solid fake glyph
// cells: vertical columns, ruby under base text, glyph rectangles and the block
// transform.
#include "TextLayoutFakes.h"

#include "display/soft/SoftRenderer.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using testing::CFakeGlyphs;

// Each constant is a two-byte string, so CFakeGlyphs advances it by the full font size (24 by
// default) and draws it as a 24 x 24 solid cell. The colours set in the fixture tell the four
// apart by pixel.
const std::string kA = "\x82\xA0";
const std::string kI = "\x82\xA2";
const std::string kU = "\x82\xA4";
const std::string kE = "\x82\xA6";

struct SDrawFixture {
    // The 200 x 120 software target backs the layer factory, so the renderer's sprites end up in
    // pixels the tests can read back.
    SDrawFixture() : target(200, 120), layers(&target)
    {
        // Clearing the registry first keeps tweens left by an earlier test from ticking into this
        // one.
        CTweenRegistry::Instance().clear();
        glyphs = std::make_shared<CFakeGlyphs>();
        glyphs->colors = {{kA, 0xFF0000}, {kI, 0x00FF00}, {kU, 0x0000FF}, {kE, 0xFFFF00}};
        renderer = std::make_unique<CTextRenderer>(&layers, glyphs);
    }
    // Property() hands back a copy, and changes reach the renderer only through SetProperty, so
    // each edit is a read, modify and write.
    void Set(const std::function<void(CTextRenderer::CProperty&)>& edit)
    {
        CTextRenderer::CProperty p = renderer->Property();
        edit(p);
        renderer->SetProperty(p);
    }
    // The pixel with each channel rounded to 0 or 255 (the blender's arithmetic
    // lands a unit below full intensity).
    uint32_t Pixel(int32_t x, int32_t y)
    {
        const uint32_t v = target.getPixel(CPoint(x, y));
        uint32_t out = 0;
        // Only bits 0-23 are examined, so alpha is dropped. A channel of 0xFE becomes 0xFF and
        // 0x7F becomes 0, which lets a drawn cell compare as e.g. 0xFF0000 and an empty pixel as
        // 0.
        for (int shift = 0; shift < 24; shift += 8) {
            if (((v >> shift) & 0xFF) >= 0x80)
                out |= 0xFFu << shift;
        }
        return out;
    }
    void Draw()
    {
        // Clearing before each draw means a later Draw shows only what is drawn then, not what an
        // earlier draw left.
        target.clear();
        // The identity matrix at full opacity makes pixel positions equal layout coordinates.
        renderer->draw(CMatrix2D(), 255.0f);
    }

    CSoftRenderer target;
    CLayerFactory layers;
    std::shared_ptr<CFakeGlyphs> glyphs;
    std::unique_ptr<CTextRenderer> renderer;
};

TEST(TextDraw, VerticalTextRunsDownInColumnsFromTheRight)
{
    SDrawFixture f;
    // With rubysize 0 there is no ruby row, so each column is exactly 24 pixels wide. In vertical
    // mode width is the column's length down the page, here room for two 24-pixel characters.
    f.Set([](CTextRenderer::CProperty& p) {
        p.vertical = true;
        p.rubysize = 0;
        p.left = 150; // the first column ends here
        p.top = 10;
        p.width = 48; // a column holds two characters
    });
    f.renderer->AddText(kA + kI + kU + kE, nullptr);
    f.Draw();
    // Column 1 spans x 126-149, column 2 x 102-125; characters go downwards.
    EXPECT_EQ(f.Pixel(137, 21), 0xFF0000u);
    EXPECT_EQ(f.Pixel(137, 45), 0x00FF00u);
    EXPECT_EQ(f.Pixel(113, 21), 0x0000FFu);
    EXPECT_EQ(f.Pixel(113, 45), 0xFFFF00u);
    // These are the edges of the first cell: x 126 and 149 are the column's first and last pixels,
    // and y 10 is its top.
    EXPECT_EQ(f.Pixel(126, 10), 0xFF0000u);
    EXPECT_EQ(f.Pixel(149, 33), 0xFF0000u);
    // x 150 lies just outside the column, since left marks the end of the first column.
    EXPECT_EQ(f.Pixel(150, 21), 0u);
    EXPECT_EQ(f.Pixel(101, 21), 0u);
    // y 58 is just below the second character (10 + 2 x 24).
    EXPECT_EQ(f.Pixel(137, 58), 0u);

    struct SRect {
        int32_t index, x, y, w, h;
    };
    // Index 99 lies past the last glyph, yet it reports the same rectangle as index 3, the last
    // glyph.
    const SRect rects[] = {{0, 126, 10, 24, 24}, {1, 126, 34, 24, 24}, {3, 102, 34, 24, 24}, {99, 102, 34, 24, 24}};
    for (const SRect& r : rects) {
        CRect got;
        ASSERT_FALSE(f.renderer->GetGlyphRect(r.index, got).Failed());
        EXPECT_EQ(got, CRect(r.x, r.y, r.w, r.h, true)) << r.index;
    }
}

// The default ruby size of 8 puts an 8-pixel row above each line, so a line is 32 tall. A width of
// 48 holds two characters, so kU wraps to the second line at y 5 + 32 = 37.
TEST(TextDraw, HorizontalGlyphRectsAndPixels)
{
    SDrawFixture f;
    f.Set([](CTextRenderer::CProperty& p) {
        p.left = 20;
        p.top = 5;
        p.width = 48;
    });
    f.renderer->AddText(kA + kI + kU, nullptr);
    f.Draw();
    EXPECT_EQ(f.Pixel(20, 13), 0xFF0000u); // below the 8-pixel ruby row
    // x 44 is the second cell's first column (20 + 24), and y 36 is the last row of line one (5 +
    // 32 - 1).
    EXPECT_EQ(f.Pixel(44, 36), 0x00FF00u);
    EXPECT_EQ(f.Pixel(20, 45), 0x0000FFu);
    EXPECT_EQ(f.Pixel(20, 12), 0u);
    CRect r;
    ASSERT_FALSE(f.renderer->GetGlyphRect(2, r).Failed());
    // The rectangle covers the ruby row as well: y 37 and a height of 32, not 45 and 24.
    EXPECT_EQ(r, CRect(20, 37, 24, 32, true));
    EXPECT_TRUE(f.renderer->GetGlyphRect(-1, r).Failed());
    f.renderer->ClearPageNow();
    EXPECT_TRUE(f.renderer->GetGlyphRect(0, r).Failed()); // no glyphs at all
}

TEST(TextDraw, RubyIsDrawnBeforeTheBaseText)
{
    SDrawFixture f;
    f.Set([](CTextRenderer::CProperty& p) {
        p.rubysize = 24;
        // The ruby row is 24 tall and spacemiddle -24 lifts the base row onto it. Red (the base
        // kA) winning over green (the ruby kI) shows that the base is drawn after the ruby.
        p.spacemiddle = -24; // both rows on the same pixels
    });
    f.renderer->AddUnit(kA, kI);
    f.Draw();
    EXPECT_EQ(f.Pixel(12, 12), 0xFF0000u);
}

TEST(TextDraw, VisibilityAndEntireAlpha)
{
    SDrawFixture f;
    f.renderer->AddText(kA, nullptr);
    f.Set([](CTextRenderer::CProperty& p) { p.visible = false; });
    f.Draw();
    EXPECT_EQ(f.Pixel(12, 20), 0u);

    SDrawFixture g;
    // Each unit copies entirealpha when it is added. The first character keeps 0 even after the
    // property goes back to 255.
    g.Set([](CTextRenderer::CProperty& p) { p.entirealpha = 0; });
    g.renderer->AddText(kA, nullptr);
    g.Set([](CTextRenderer::CProperty& p) { p.entirealpha = 255; }); // units keep their copy
    g.renderer->AddText(kI, nullptr);
    g.Draw();
    EXPECT_EQ(g.Pixel(12, 20), 0u);
    // The second cell spans x 24-47 and, below the 8-pixel ruby row, y 8-31.
    EXPECT_EQ(g.Pixel(36, 20), 0x00FF00u);
}

TEST(TextDraw, EntireScaleTurnsTheBlockAboutItsCentre)
{
    SDrawFixture f;
    f.Set([](CTextRenderer::CProperty& p) {
        p.rubysize = 0;
        // Scales are 16.16 fixed point, so 0x20000 doubles the block.
        p.entirexscale = 0x20000;
        p.entireyscale = 0x20000;
    });
    f.renderer->AddText(kA + kI, nullptr); // 48 x 24, anchor (24, 12)
    f.Draw();
    EXPECT_EQ(f.Pixel(1, 1), 0xFF0000u);   // doubled about (24, 12): red covers -24..23
    EXPECT_EQ(f.Pixel(30, 30), 0x00FF00u); // green covers 24..71 and 0..35
    // Green ends at x 71, so x 73 is outside the scaled block.
    EXPECT_EQ(f.Pixel(73, 10), 0u);
}

TEST(TextDraw, VerticalBlocksScaleAboutTheCentreOfTheirColumns)
{
    SDrawFixture f;
    f.Set([](CTextRenderer::CProperty& p) {
        p.vertical = true;
        p.rubysize = 0;
        p.left = 150;
        p.top = 30;
        p.entirexscale = 0x20000;
        p.entireyscale = 0x20000;
    });
    // Doubling about x 138 maps 126 to 114 and the end at 150 to 162. About y 54 it maps 30 to 6
    // and 78 to 102.
    f.renderer->AddText(kA + kI, nullptr); // one column: x 126-149, y 30-77, centre (138, 54)
    f.Draw();
    // Doubled about the centre: x 114-161, red y 6-53, green y 54-101.
    EXPECT_EQ(f.Pixel(116, 8), 0xFF0000u);
    EXPECT_EQ(f.Pixel(159, 52), 0xFF0000u);
    EXPECT_EQ(f.Pixel(116, 56), 0x00FF00u);
    EXPECT_EQ(f.Pixel(159, 99), 0x00FF00u);
    // x 112 and 163 lie just outside the doubled span of 114-161.
    EXPECT_EQ(f.Pixel(112, 54), 0u);
    EXPECT_EQ(f.Pixel(163, 54), 0u);
}

TEST(TextDraw, PreviousPageStaysUnderTheNewOneUntilItsOutTweensEnd)
{
    SDrawFixture f;
    f.Set([](CTextRenderer::CProperty& p) { p.rubysize = 0; });
    f.renderer->AddText(kA + kI, nullptr);
    CTextRenderer::CTweenInfo out;
    // The out tween lowers the old page's alpha by 255 over 100 ms. The page stays until it ends.
    out.param = CTextRenderer::PARAM_ALPHA;
    out.diff = -255;
    out.msec = 100;
    out.direction = 1;
    f.renderer->ClearPage({out});
    f.renderer->AddText(kU, nullptr);
    f.Draw();
    // The new page holds only kU at x 0-23, so it covers the old kA but leaves the old kI at x
    // 24-47 visible.
    EXPECT_EQ(f.Pixel(12, 12), 0x0000FFu); // the new page on top
    EXPECT_EQ(f.Pixel(36, 12), 0x00FF00u); // the old page still shows
    // The two ticks are 100 ms apart, the length of the out tween.
    CTweenRegistry::Instance().tick(1000);
    CTweenRegistry::Instance().tick(1100);
    f.Draw();
    EXPECT_EQ(f.Pixel(36, 12), 0u);
}

} // namespace
} // namespace quorvel
