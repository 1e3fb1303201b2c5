// The cell composition arithmetic on synthetic coverage, and the atlas allocation
// rule; no font is involved.
#include "text/FontRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

// Pixels as 0xAARRGGBB, row after row.
std::vector<uint32_t> Compose(int32_t width, int32_t height, const std::vector<uint8_t>& coverage, int32_t covWidth,
                              const CFontRenderer::SComposition& params)
{
    std::vector<uint8_t> cell(static_cast<size_t>(width) * height * 4, 0);
    CFontRenderer::SCoverage cov;
    cov.data = coverage.empty() ? nullptr : coverage.data();
    cov.width = covWidth;
    cov.height = covWidth ? static_cast<int32_t>(coverage.size()) / covWidth : 0;
    cov.pitch = covWidth;
    CFontRenderer::ComposeCell(cell.data(), width * 4, width, height, cov, params);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < cell.size(); i += 4)
        out.push_back(static_cast<uint32_t>(cell[i + 3]) << 24 | cell[i + 2] << 16 | cell[i + 1] << 8 | cell[i]);
    return out;
}

struct SComposeCase {
    const char* name;
    bool shadow;
    bool outline;
    bool underline;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> coverage; // one row
    std::vector<uint32_t> expected;
};

TEST(GlyphComposition, MatchesHandComputedPixels)
{
    // Text 0xFF8000, shadow 0x0040C0, outline 0x00FF00; coverage 255, 128 at (0, 0).
    const SComposeCase cases[] = {
        {"plain", false, false, false, 2, 1, {255, 128}, {0xFFFF8000, 0x80FF8000}},
        {"shadow",
         true,
         false,
         false,
         3,
         2,
         {255, 128},
         {0xFFFF8000, 0x80FD7F00, 0x00000000, 0x00000000, 0xFF003FBF, 0x80002060}},
        {"outline",
         false,
         true,
         false,
         4,
         3,
         {255, 128},
         {0xFF00FE00, 0xFF00FE00, 0xFF00FE00, 0x80007F00, 0xFF00FE00, 0xFFFF8000, 0xFE7FBE00, 0x80007F00, 0xFF00FE00,
          0xFF00FE00, 0xFF00FE00, 0x80007F00}},
        {"shadow and outline", true, true, false, 5, 4, {255, 128}, {0xFF00FE00, 0xFF00FE00, 0xFF00FE00, 0x80007F00,
                                                                     0x00000000, 0xFF00FE00, 0xFFFF8000, 0xFE7FBE00,
                                                                     0x80007F00, 0x00000000, 0xFF00FE00, 0xFF00FE00,
                                                                     0xFF00FE00, 0x80007F00, 0x00000000, 0x00000000,
                                                                     0x00000000, 0x00000000, 0xFE003EBE, 0x7F001F5F}},
        // Underline at row 1, one row: shadow bar at row 4, outline rows 1 and 3
        // framing the body's bar at row 2.
        {"bars only",
         true,
         true,
         true,
         1,
         6,
         {},
         {0x00000000, 0xFF00FE00, 0xFFFF8000, 0xFF00FE00, 0xFE003FBF, 0x00000000}},
    };
    for (const SComposeCase& c : cases) {
        CFontRenderer::SComposition p;
        p.shadow = c.shadow;
        p.outline = c.outline;
        p.underline = c.underline;
        p.underlinePosition = 1;
        p.underlineSize = 1;
        p.color = 0xFF8000;
        p.shadowColor = 0x0040C0;
        p.outlineColor = 0x00FF00;
        int32_t covWidth = c.coverage.empty() ? 0 : static_cast<int32_t>(c.coverage.size());
        std::vector<uint32_t> got = Compose(c.width, c.height, c.coverage, covWidth, p);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.name << " pixel " << i % c.width << "," << i / c.width;
    }
}

TEST(GlyphComposition, BarsAreClippedToTheCell)
{
    CFontRenderer::SComposition p;
    p.underline = true;
    p.strikeout = true;
    p.underlinePosition = 2;
    p.underlineSize = 100;
    p.strikeoutPosition = -50;
    p.strikeoutSize = 51;
    std::vector<uint32_t> got = Compose(2, 4, {}, 0, p);
    EXPECT_EQ(got,
              (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(GlyphAtlas, FillsRowsAndStartsPagesByTheRule)
{
    auto factory = std::make_shared<CSurfaceFactory>();
    CFontRenderer::CAtlas atlas(factory);
    CFontRenderer::CClippedSurface a, b, c, d;
    ASSERT_FALSE(atlas.Allocate(512, 500, a).Failed());
    ASSERT_FALSE(atlas.Allocate(10, 10, b).Failed()); // no room right of a: next row
    EXPECT_EQ(b.GetLeft(), 0);
    EXPECT_EQ(b.GetTop(), 500);
    EXPECT_EQ(b.GetSurface(), a.GetSurface());
    // Room to the right in a short row, but taller than what is left of the page.
    ASSERT_FALSE(atlas.Allocate(10, 20, c).Failed());
    EXPECT_NE(c.GetSurface(), a.GetSurface());
    EXPECT_EQ(c.GetLeft(), 0);
    EXPECT_EQ(c.GetTop(), 0);
    EXPECT_EQ(atlas.GetPageCount(), 2);
    ASSERT_FALSE(atlas.Allocate(30, 5, d).Failed());
    EXPECT_EQ(d.GetLeft(), 10);
    EXPECT_EQ(d.GetTop(), 0);
    // The first page lives on through the glyphs on it.
    EXPECT_EQ(a.GetSurface()->getWidth(), 512);
    EXPECT_EQ(a.GetSurface()->getFormat(), SURFACE_FORMAT_ARGB);
    // A cell larger than a page can never be placed.
    CFontRenderer::CClippedSurface e;
    EXPECT_TRUE(atlas.Allocate(513, 1, e).Failed());
    EXPECT_TRUE(atlas.Allocate(1, 0, e).Failed());
}

} // namespace
} // namespace quorvel
