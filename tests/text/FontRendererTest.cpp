// The rasteriser with the installed IPA fonts: the glyph cache, spaces and bars,
// face resolution and fallback, styles, vertical faces, character codes and the
// font list.
#include "text/FontRenderer.h"

#include "base/Charset.h"
#include "base/ScriptLog.h"
#include "text/OutlineFontLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

// Charset 0 tests pass this through FromUtf8 first; charset 2 tests use it unchanged.
const std::string kGothicUtf8 = "ＭＳ ゴシック";

// The glyph caches are static and shared by every renderer, so each test starts and ends with them
// destroyed. The script log's charset is set to 0 and its recent lines cleared, so log-count
// checks see only this test's lines.
class FontRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFontRenderer::DestroyCaches();
        CScriptLog::Instance().SetCharset(0);
        CScriptLog::Instance().ClearRecent();
    }
    void TearDown() override { CFontRenderer::DestroyCaches(); }

    // Each renderer gets its own factories and an empty loader list; the glyph cache and atlases
    // stay shared among all of them.
    std::unique_ptr<CFontRenderer> Make(int charset)
    {
        auto r = std::make_unique<CFontRenderer>(std::make_shared<CSurfaceFactory>(),
                                                 CFontRenderer::CGraphicLoaderList(), std::make_shared<CFileFactory>());
        r->SetCharset(charset);
        return r;
    }
};

// The alpha channel of a glyph cell, row after row.
struct SInk {
    int32_t width = 0;
    int32_t height = 0;
    // Holds width*height bytes, read row by row at index y*width+x.
    std::vector<uint8_t> alpha;
    int Sum() const
    {
        int s = 0;
        for (uint8_t a : alpha)
            s += a;
        return s;
    }
    // The smallest rectangle holding every non-zero alpha, cut out.
    SInk Cropped() const
    {
        // The box starts inverted so the first inked pixel sets all four bounds. If x1 is still
        // -1, there was no ink and an empty SInk is returned.
        int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (alpha[y * width + x]) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        SInk out;
        if (x1 < 0)
            return out;
        out.width = x1 - x0 + 1;
        out.height = y1 - y0 + 1;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                out.alpha.push_back(alpha[y * width + x]);
        return out;
    }
    // Turned 90 degrees clockwise, as vertical text turns its glyphs.
    SInk TurnedClockwise() const
    {
        SInk out;
        // Width and height swap, and out(x, y) is taken from in(row height-1-x, column y). The
        // input's bottom-left pixel lands at the output's top-left, as a clockwise turn requires.
        out.width = height;
        out.height = width;
        out.alpha.resize(alpha.size());
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x)
                out.alpha[y * out.width + x] = alpha[(height - 1 - x) * width + y];
        return out;
    }
    // Centre of the ink relative to the cell, in fractions of its size.
    void Centre(double& cx, double& cy) const
    {
        // Each pixel's centre (x+0.5, y+0.5) is weighted by its alpha. A result below 0.5 lies
        // left of, or above, the cell's middle.
        double sx = 0, sy = 0, n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                double a = alpha[y * width + x];
                sx += a * (x + 0.5), sy += a * (y + 0.5), n += a;
            }
        cx = sx / n / width;
        cy = sy / n / height;
    }
};

// Byte 3 of each pixel is read as the alpha.
SInk Ink(const CFontRenderer::CClippedSurface& cell)
{
    SInk ink;
    ink.width = cell.GetWidth();
    ink.height = cell.GetHeight();
    for (int32_t y = 0; y < ink.height; ++y)
        for (int32_t x = 0; x < ink.width; ++x)
            ink.alpha.push_back(cell.PixelAt(x, y)[3]);
    return ink;
}

// Two renderers with the same face and size must hit one cache entry. The repeat on `a` and the
// first call on `b` both return the first glyph's surface and position.
TEST_F(FontRendererTest, GlyphCacheIsSharedAndKeyedByColours)
{
    auto a = Make(0);
    auto b = Make(0);
    std::string face = FromUtf8(kGothicUtf8, 0);
    ASSERT_FALSE(a->SetFont(false, face, 24, false, false, false, false).Failed());
    ASSERT_FALSE(b->SetFont(false, face, 24, false, false, false, false).Failed());
    uint32_t code = a->CharCode(FromUtf8("漢", 0));
    CFontRenderer::CClippedSurface first = a->RenderGlyph(code, 0xFFFFFF, 0, 0);
    ASSERT_FALSE(first.IsEmpty());
    CFontRenderer::CClippedSurface again = a->RenderGlyph(code, 0xFFFFFF, 0, 0);
    CFontRenderer::CClippedSurface other = b->RenderGlyph(code, 0xFFFFFF, 0, 0);
    EXPECT_EQ(CFontRenderer::GetGlyphCacheSize(), 1u);
    for (const auto& g : {again, other}) {
        EXPECT_EQ(g.GetSurface(), first.GetSurface());
        EXPECT_EQ(g.GetLeft(), first.GetLeft());
        EXPECT_EQ(g.GetTop(), first.GetTop());
    }
    // Without shadow the shadow colour changes nothing visible, yet it is part of the key.
    CFontRenderer::CClippedSurface shadowed = b->RenderGlyph(code, 0xFFFFFF, 0x123456, 0);
    // The shadow colour makes a second entry at another spot in the atlas, even though the alpha
    // is the same.
    EXPECT_EQ(CFontRenderer::GetGlyphCacheSize(), 2u);
    EXPECT_NE(shadowed.GetLeft(), first.GetLeft());
    EXPECT_EQ(Ink(shadowed).alpha, Ink(first).alpha);
    // Every glyph of size 24 lands in the atlas of size class 3.
    ASSERT_NE(CFontRenderer::GetAtlas(3), nullptr);
    EXPECT_EQ(CFontRenderer::GetAtlas(3)->GetPage(), first.GetSurface());
}

// Code 32 is expected at the average width and code 0x8140 at twice it. Both cells are 24 high
// with no ink at all.
TEST_F(FontRendererTest, SpacesHaveAverageWidthCellsAndOnlyTheirBars)
{
    auto r = Make(0);
    std::string face = FromUtf8(kGothicUtf8, 0);
    ASSERT_FALSE(r->SetFont(false, face, 24, false, false, false, false).Failed());
    int32_t a = r->GetAverageWidth();
    ASSERT_GT(a, 0);
    struct {
        uint32_t code;
        int32_t width;
    } spaces[] = {{32, a}, {0x8140, 2 * a}};
    for (const auto& s : spaces) {
        CFontRenderer::CClippedSurface cell = r->RenderGlyph(s.code, 0xFFFFFF, 0, 0);
        ASSERT_FALSE(cell.IsEmpty()) << s.code;
        EXPECT_EQ(cell.GetWidth(), s.width) << s.code;
        EXPECT_EQ(cell.GetHeight(), 24);
        EXPECT_EQ(Ink(cell).Sum(), 0) << s.code;
    }
    // With the sixth SetFont flag on, a space draws only its bar. The alpha is 255 in rows top to
    // top+rows-1 across the full average width, and 0 everywhere else.
    ASSERT_FALSE(r->SetFont(false, face, 24, false, false, true, false).Failed());
    int32_t top = r->GetUnderlinePosition();
    int32_t rows = r->GetUnderlineSize();
    ASSERT_GT(rows, 0);
    ASSERT_LE(top + rows, 24);
    SInk ink = Ink(r->RenderGlyph(32, 0xFFFFFF, 0, 0));
    EXPECT_EQ(ink.width, a);
    for (int32_t y = 0; y < ink.height; ++y)
        for (int32_t x = 0; x < ink.width; ++x)
            EXPECT_EQ(ink.alpha[y * ink.width + x], y >= top && y < top + rows ? 255 : 0) << x << "," << y;
}

// Under charset 2 the UTF-8 name is used unchanged, and ascent plus descent equals the size.
// Shadow and outline together add 3 pixels to both width and height, and they add ink.
TEST_F(FontRendererTest, CellsAreSizeHighWithShadowAndOutlineMargins)
{
    auto r = Make(2);
    ASSERT_FALSE(r->SetFont(false, kGothicUtf8, 24, false, false, false, false).Failed());
    const COutlineFont::SMetrics& m = r->GetOutlineFont()->GetMetrics();
    EXPECT_EQ(m.ascent + m.descent, 24);
    uint32_t code = r->CharCode("あ");
    CFontRenderer::CClippedSurface plain = r->RenderGlyph(code, 0xFFFFFF, 0, 0);
    EXPECT_EQ(plain.GetHeight(), 24);
    r->SetShadow(true);
    r->SetOutline(true);
    CFontRenderer::CClippedSurface both = r->RenderGlyph(code, 0xFFFFFF, 0, 0);
    EXPECT_EQ(both.GetWidth(), plain.GetWidth() + 3);
    EXPECT_EQ(both.GetHeight(), plain.GetHeight() + 3);
    EXPECT_GT(Ink(both).Sum(), Ink(plain).Sum());
}

// Each name resolves to the listed IPA family without fallback. Charset 0 cases pass the Shift_JIS
// form of the name.
TEST_F(FontRendererTest, DesktopFaceNamesResolveInEitherCharacterSet)
{
    struct {
        int charset;
        std::string face;
        const char* family;
    } cases[] = {
        {0, FromUtf8(kGothicUtf8, 0), "IPAGothic"},
        {2, kGothicUtf8, "IPAGothic"},
        {2, "MS Mincho", "IPAMincho"},
        {2, "ms gothic", "IPAGothic"},
        {2, "MS ゴシック", "IPAGothic"}, // half-width letters, as some games write it
        {2, "Meiryo", "IPAGothic"},
        {2, "IPAゴシック", "IPAGothic"}, // an installed face by its Japanese name
        {2, "ＭＳ Ｐゴシック", "IPAPGothic"},
        {0, FromUtf8("@" + kGothicUtf8, 0), "IPAGothic"},
    };
    for (const auto& c : cases) {
        auto r = Make(c.charset);
        ASSERT_FALSE(r->SetFont(false, c.face, 20, false, false, false, false).Failed()) << c.family;
        EXPECT_EQ(r->GetOutlineFont()->GetResolvedFace().family, c.family);
        EXPECT_FALSE(r->GetOutlineFont()->GetResolvedFace().fallback);
    }
    // No resolution here may write a line to the log.
    EXPECT_TRUE(CScriptLog::Instance().GetRecent().empty());
}

// An unknown name falls back to an IPA family that can still draw "漢". It is set three times:
// twice on one renderer, then on another renderer at size 32 with bold. Only one log line results,
// and it names both the missing face and the family used.
TEST_F(FontRendererTest, MissingFaceFallsBackToAJapaneseFaceWithOneLogLine)
{
    auto r = Make(2);
    ASSERT_FALSE(r->SetFont(false, "Quorvel No Such Face", 24, false, false, false, false).Failed());
    const COutlineFontLibrary::SResolvedFace face = r->GetOutlineFont()->GetResolvedFace();
    EXPECT_TRUE(face.fallback);
    EXPECT_EQ(face.family.rfind("IPA", 0), 0u) << face.family;
    EXPECT_FALSE(r->RenderGlyph(r->CharCode("漢"), 0xFFFFFF, 0, 0).IsEmpty());
    ASSERT_FALSE(r->SetFont(false, "Quorvel No Such Face", 24, false, false, false, false).Failed());
    auto r2 = Make(2);
    ASSERT_FALSE(r2->SetFont(false, "Quorvel No Such Face", 32, true, false, false, false).Failed());
    const auto& log = CScriptLog::Instance().GetRecent();
    ASSERT_EQ(log.size(), 1u);
    std::string line = ToUtf8(log[0], 0);
    EXPECT_NE(line.find("Quorvel No Such Face"), std::string::npos) << line;
    EXPECT_NE(line.find(face.family), std::string::npos) << line;
}

TEST_F(FontRendererTest, BoldAndItalicAreSynthesisedForRegularOnlyFaces)
{
    auto r = Make(2);
    uint32_t code = r->CharCode("H");
    // Asking for the character code before SetFont shows that CharCode depends only on the
    // charset.
    ASSERT_FALSE(r->SetFont(false, "IPAGothic", 24, false, false, false, false).Failed());
    SInk regular = Ink(r->RenderGlyph(code, 0xFFFFFF, 0, 0));
    ASSERT_FALSE(r->SetFont(false, "IPAGothic", 24, true, false, false, false).Failed());
    EXPECT_TRUE(r->GetOutlineFont()->GetResolvedFace().synthesiseBold);
    SInk bold = Ink(r->RenderGlyph(code, 0xFFFFFF, 0, 0));
    ASSERT_FALSE(r->SetFont(false, "IPAGothic", 24, false, true, false, false).Failed());
    EXPECT_TRUE(r->GetOutlineFont()->GetResolvedFace().synthesiseItalic);
    SInk italic = Ink(r->RenderGlyph(code, 0xFFFFFF, 0, 0));
    // Bold must add more than a tenth of the regular ink; for example, regular 2000 needs bold
    // above 2200.
    EXPECT_GT(bold.Sum(), regular.Sum() * 11 / 10);
    EXPECT_NE(italic.Cropped().alpha, regular.Cropped().alpha);
    // The slant moves the top of the H right of its bottom.
    auto firstInkColumn = [](const SInk& ink, int32_t y) {
        for (int32_t x = 0; x < ink.width; ++x)
            if (ink.alpha[y * ink.width + x] > 128)
                return x;
        return -1;
    };
    SInk c = italic.Cropped();
    // In the cropped italic H, the top row starts further right than the bottom row.
    EXPECT_GT(firstInkColumn(c, 0), firstInkColumn(c, c.height - 1));
}

// The "@" prefix selects the vertical face of the same family.
TEST_F(FontRendererTest, VerticalFaceTurnsGlyphsAndUsesVerticalForms)
{
    auto horizontal = Make(2);
    auto vertical = Make(2);
    ASSERT_FALSE(horizontal->SetFont(false, kGothicUtf8, 24, false, false, false, false).Failed());
    ASSERT_FALSE(vertical->SetFont(false, "@" + kGothicUtf8, 24, false, false, false, false).Failed());
    auto render = [](CFontRenderer& r, const char* utf8) {
        return Ink(r.RenderGlyph(r.CharCode(utf8), 0xFFFFFF, 0, 0));
    };

    // A character without a vertical form is the same image, turned.
    SInk h = render(*horizontal, "あ");
    SInk v = render(*vertical, "あ");
    // Turning the vertical glyph clockwise and cropping both gives the horizontal glyph's ink
    // exactly.
    EXPECT_EQ(v.TurnedClockwise().Cropped().alpha, h.Cropped().alpha);
    EXPECT_EQ(v.width, h.width); // same pitch down a column as along a line
    EXPECT_EQ(v.height, 24);

    // Comma and full stop: same shape, but the vertical form sits in the upper
    // right of the upright cell instead of the lower left.
    for (const char* mark : {"、", "。"}) {
        SInk hm = render(*horizontal, mark);
        SInk vm = render(*vertical, mark).TurnedClockwise();
        double hx, hy, vx, vy;
        hm.Centre(hx, hy);
        vm.Centre(vx, vy);
        EXPECT_LT(hx, 0.5) << mark;
        EXPECT_GT(hy, 0.5) << mark;
        EXPECT_GT(vx, 0.5) << mark;
        EXPECT_LT(vy, 0.5) << mark;
        EXPECT_NE(vm.alpha, hm.alpha) << mark;
    }
    // Corner brackets: the vertical forms are the brackets turned a quarter, so a
    // tall 「 becomes a wide ﹁ once upright in the column.
    for (const char* bracket : {"「", "」"}) {
        SInk hb = render(*horizontal, bracket).Cropped();
        SInk vb = render(*vertical, bracket).TurnedClockwise().Cropped();
        EXPECT_GT(hb.height, hb.width) << bracket;
        EXPECT_GT(vb.width, vb.height) << bracket;
    }
    // Half-width characters stay as they are and lie on their side in a column.
    EXPECT_EQ(render(*vertical, "A").alpha, render(*horizontal, "A").alpha);
}

// Charset 0 joins a lead byte and the next byte into one code, high byte first, and a lead byte at
// the very end stands alone. Charset 1 pairs the same way. Charset 2 decodes UTF-8 and keeps the
// low 16 bits, giving 0 for malformed input. Charset 5 gives 0 even for "A".
TEST_F(FontRendererTest, CharCodeFollowsTheCharacterSet)
{
    struct {
        int charset;
        std::string text;
        uint32_t code;
    } cases[] = {
        {0, "A", 0x41},
        {0, "\x82\xA0", 0x82A0},
        {0, "\x82", 0x82}, // a lead byte at the end of the text
        {0, "\xB1", 0xB1}, // half-width katakana
        {1, "\xA4\xA2", 0xA4A2},
        {2, "A", 0x41},
        {2, "あ", 0x3042},
        {2, "\xF0\x9F\x98\x80", 0xF600}, // U+1F600 cut to 16 bits
        {2, "\xE3\x81", 0},              // truncated
        {2, "\x81", 0},                  // a lone continuation byte
        {5, "A", 0},
    };
    for (const auto& c : cases) {
        auto r = Make(c.charset);
        EXPECT_EQ(r->CharCode(c.text), c.code) << c.charset << " " << c.text;
    }
}

// A glyph needs a font set, a non-zero code and a defined character, and size 0 makes SetFont
// fail. Under charset 1 only the spaces render.
TEST_F(FontRendererTest, GlyphsNeedAFaceACodeAndABackendCharacterSet)
{
    auto r = Make(0);
    EXPECT_TRUE(r->RenderGlyph(0x41, 0xFFFFFF, 0, 0).IsEmpty()); // no font yet
    ASSERT_FALSE(r->SetFont(false, FromUtf8(kGothicUtf8, 0), 24, false, false, false, false).Failed());
    EXPECT_TRUE(r->RenderGlyph(0, 0xFFFFFF, 0, 0).IsEmpty());
    // This is 0x817F.
    EXPECT_TRUE(r->RenderGlyph(0x8180 + 0x7F - 0x80, 0xFFFFFF, 0, 0).IsEmpty()); // 0x817F is no character
    EXPECT_TRUE(r->SetFont(false, "x", 0, false, false, false, false).Failed());
    // EUC-JP text gets no outline glyphs, only the spaces.
    auto euc = Make(1);
    ASSERT_FALSE(euc->SetFont(false, "IPAGothic", 24, false, false, false, false).Failed());
    EXPECT_TRUE(euc->RenderGlyph(0xA4A2, 0xFFFFFF, 0, 0).IsEmpty());
    EXPECT_FALSE(euc->RenderGlyph(32, 0xFFFFFF, 0, 0).IsEmpty());
}

// The same file and size must share one face object, even across bold, italic and vertical
// variants set on another renderer.
TEST_F(FontRendererTest, OneFaceObjectPerFileAndSize)
{
    auto a = Make(2);
    auto b = Make(2);
    ASSERT_FALSE(a->SetFont(false, kGothicUtf8, 31, false, false, false, false).Failed());
    // Counting after the first SetFont includes any face that call created, so later calls must
    // add none.
    size_t faces = COutlineFontLibrary::Instance().GetFaceCount();
    ASSERT_FALSE(b->SetFont(false, "IPAGothic", 31, true, true, false, false).Failed());
    ASSERT_FALSE(b->SetFont(false, "@IPAGothic", 31, false, false, false, false).Failed());
    EXPECT_EQ(COutlineFontLibrary::Instance().GetFaceCount(), faces);
    EXPECT_EQ(a->GetOutlineFont()->GetFace(), b->GetOutlineFont()->GetFace());
}

// The full list holds each name once, including the "@" vertical entries.
TEST_F(FontRendererTest, FontListFiltersAndOffersVerticalFaces)
{
    auto r = Make(2);
    std::vector<std::string> all;
    r->EnumerateFonts(all, false, false, false, false);
    auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    EXPECT_TRUE(has(all, "IPAゴシック"));
    EXPECT_TRUE(has(all, "@IPAゴシック"));
    EXPECT_TRUE(has(all, "IPA Pゴシック"));
    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    // If std::unique leaves the end unchanged, the sorted list had no duplicates.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());

    std::vector<std::string> fixed;
    // With these flags the list keeps the fixed-pitch IPA face and drops the proportional one and
    // every "@" name.
    r->EnumerateFonts(fixed, true, false, true, false);
    EXPECT_TRUE(has(fixed, "IPAゴシック"));
    EXPECT_FALSE(has(fixed, "IPA Pゴシック"));
    for (const std::string& name : fixed)
        EXPECT_NE(name[0], '@');

    std::vector<std::string> japanese;
    r->EnumerateFonts(japanese, false, true, false, true);
    for (const std::string& name : japanese) {
        // The "@" is stripped before checking, so vertical entries must be IPA faces too.
        std::string plain = name[0] == '@' ? name.substr(1) : name;
        EXPECT_NE(plain.find("IPA"), std::string::npos) << name;
    }
    // A Shift_JIS game gets the names in Shift_JIS.
    auto sjis = Make(0);
    std::vector<std::string> sjisList;
    sjis->EnumerateFonts(sjisList, false, true, false, true);
    // A charset 0 renderer lists names in Shift_JIS, so the expected name is converted first.
    EXPECT_TRUE(has(sjisList, FromUtf8("IPAゴシック", 0)));
}

} // namespace
} // namespace quorvel
