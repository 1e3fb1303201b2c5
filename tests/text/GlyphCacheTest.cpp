// The glyph cache's byte budget: atlas pages are charged, the least recently used
// ones are evicted when over budget, and glyphs rasterised again afterwards have
// the same pixels, while cells handed out before an eviction keep theirs.
#include "text/GlyphCache.h"

#include "base/Charset.h"
#include "base/Limits.h"
#include "base/Multibyte.h"
#include "base/ScriptLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quorvel {
namespace {

const std::string kGothicUtf8 = "ＭＳ ゴシック";
constexpr size_t kPageBytes = size_t(CFontRenderer::CAtlas::kPageWidth) * CFontRenderer::CAtlas::kPageHeight * 4;

class GlyphCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFontRenderer::DestroyCaches();
        m_renderer = std::make_unique<CFontRenderer>(
            std::make_shared<CSurfaceFactory>(), CFontRenderer::CGraphicLoaderList(), std::make_shared<CFileFactory>());
        m_renderer->SetCharset(CHARSET_UTF8);
    }
    void TearDown() override { CFontRenderer::DestroyCaches(); }

    CFontRenderer::CClippedSurface Render(uint8_t size, const char* text, uint32_t color, bool shadow = false)
    {
        if (m_renderer->GetSize() != size) {
            EXPECT_FALSE(m_renderer->SetFont(false, kGothicUtf8, size, false, false, false, false).Failed());
        }
        m_renderer->SetShadow(shadow);
        return m_renderer->RenderGlyph(m_renderer->CharCode(text), color, 0x204060, 0);
    }

    std::unique_ptr<CFontRenderer> m_renderer;
};

// Every byte (B, G, R, A) of a cell, row after row, with its size in front.
std::vector<uint8_t> Pixels(const CFontRenderer::CClippedSurface& cell)
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(cell.GetWidth()), static_cast<uint8_t>(cell.GetHeight())};
    for (int32_t y = 0; y < cell.GetHeight(); ++y)
        out.insert(out.end(), cell.PixelAt(0, y), cell.PixelAt(0, y) + 4 * cell.GetWidth());
    return out;
}

TEST_F(GlyphCacheTest, DefaultBudgetIsSixtyFourMegabytes)
{
    Render(24, "あ", 0xFFFFFF);
    const CGlyphCache& cache = CGlyphCache::Instance();
    EXPECT_EQ(cache.GetBudget(), kGlyphCacheBudgetBytes);
    EXPECT_EQ(kGlyphCacheBudgetBytes, size_t(64) << 20);
    EXPECT_EQ(cache.GetPageCount(), 1u);
    EXPECT_EQ(cache.GetBytes(), kPageBytes);
}

TEST_F(GlyphCacheTest, LeastRecentlyUsedPageGoesFirst)
{
    // Sizes of three size classes, so each glyph starts a page of its own.
    CFontRenderer::CClippedSurface a = Render(24, "あ", 0xFFFFFF);
    CFontRenderer::CClippedSurface b = Render(40, "あ", 0xFFFFFF);
    CGlyphCache& cache = CGlyphCache::Instance();
    cache.SetBudget(2 * kPageBytes);
    EXPECT_EQ(Render(24, "あ", 0xFFFFFF).GetSurface(), a.GetSurface()); // a's page is now the recent one
    Render(64, "あ", 0xFFFFFF);
    EXPECT_EQ(cache.GetPageCount(), 2u);
    EXPECT_EQ(cache.GetBytes(), 2 * kPageBytes);
    EXPECT_EQ(cache.GetEvictedPageCount(), 1u);
    EXPECT_EQ(Render(24, "あ", 0xFFFFFF).GetSurface(), a.GetSurface());
    // b's page went; the atlas of its size class no longer fills it, and b comes
    // back on a fresh page with the same pixels.
    EXPECT_NE(CFontRenderer::GetAtlas(5)->GetPage(), b.GetSurface());
    CFontRenderer::CClippedSurface again = Render(40, "あ", 0xFFFFFF);
    EXPECT_NE(again.GetSurface(), b.GetSurface());
    EXPECT_EQ(Pixels(again), Pixels(b));
    EXPECT_LE(cache.GetBytes(), cache.GetBudget());
}

TEST_F(GlyphCacheTest, SmallBudgetStaysUnderBudgetAndDrawsTheSamePixels)
{
    struct SDraw {
        uint8_t size;
        const char* text;
        uint32_t color;
        bool shadow;
    };
    std::vector<SDraw> draws;
    for (uint8_t size : {20, 36, 60, 100})
        for (uint32_t i = 0; i < 24; ++i)
            for (const char* text : {"あ", "漢", "A"})
                draws.push_back({size, text, 0x010203u * (i * 10 + 1), i % 2 == 1});

    // Reference: the default budget holds all of them without evicting.
    std::vector<std::vector<uint8_t>> reference;
    for (const SDraw& d : draws)
        reference.push_back(Pixels(Render(d.size, d.text, d.color, d.shadow)));
    ASSERT_EQ(CGlyphCache::Instance().GetEvictedPageCount(), 0u);
    const size_t unbounded = CGlyphCache::Instance().GetBytes();
    ASSERT_GT(unbounded, 4 * kPageBytes);

    CFontRenderer::DestroyCaches();
    CGlyphCache& cache = CGlyphCache::Instance();
    const size_t budget = 3 * kPageBytes;
    cache.SetBudget(budget);
    std::vector<CFontRenderer::CClippedSurface> held;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < draws.size(); ++i) {
            const SDraw& d = draws[i];
            CFontRenderer::CClippedSurface cell = Render(d.size, d.text, d.color, d.shadow);
            ASSERT_FALSE(cell.IsEmpty()) << i;
            EXPECT_EQ(Pixels(cell), reference[i]) << "pass " << pass << " glyph " << i;
            ASSERT_LE(cache.GetBytes(), budget) << i;
            if (pass == 0)
                held.push_back(cell);
        }
    }
    EXPECT_GT(cache.GetEvictedPageCount(), 3u);
    // Cells handed out before their pages were evicted (as laid-out text holds
    // them) still show their glyphs: evicted pages are never written again.
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(Pixels(held[i]), reference[i]) << "held glyph " << i;
}

} // namespace
} // namespace quorvel
