// Line breaking, kinsoku classes, hanging and pull-back, alignment, ruby
// spreading and line heights of CTextRenderer, on fixed fake glyph metrics
// (ASCII half the font size wide, multibyte characters the full size).
#include "TextLayoutFakes.h"

#include "base/ScriptLog.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using testing::STextFixture;

// Shift_JIS characters used below.
const std::string kA = "\x82\xA0";    // a (hiragana)
const std::string kI = "\x82\xA2";    // i
const std::string kU = "\x82\xA4";    // u
const std::string kE = "\x82\xA6";    // e
const std::string kO = "\x82\xA8";    // o
const std::string kKa = "\x82\xA9";   // ka
const std::string kOpen = "\x81\x75"; // opening corner bracket

std::vector<int32_t> LinesOf(CTextRenderer& r)
{
    std::vector<int32_t> out;
    for (const auto& u : r.GetUnits())
        out.push_back(u.line);
    return out;
}

std::vector<int32_t> XsOf(CTextRenderer& r)
{
    std::vector<int32_t> out;
    for (const auto& u : r.GetUnits())
        out.push_back(u.x);
    return out;
}

TEST(TextLayout, WordAndExclamationHangInsteadOfStartingALine)
{
    // Room for "ABC" only; two lines of 32 pixels.
    STextFixture f(36, 64);
    size_t rest = 0;
    f.renderer->AddText("ABC!DEF", &rest);
    EXPECT_EQ(rest, std::string::npos); // the hung line must not count twice in the used height
    auto units = f.renderer->GetUnits();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].glyphs, 3); // the word is one unit
    EXPECT_EQ(units[1].breakClass, CTextRenderer::BREAK_NOT_AT_START);
    EXPECT_EQ(units[1].line, 0);
    EXPECT_EQ(units[1].x, 36); // sticks out past the box
    EXPECT_EQ(units[2].line, 1);
    EXPECT_EQ(units[2].y, 32);
    EXPECT_EQ(f.renderer->GetUsedHeight(), 32);
}

TEST(TextLayout, HangingAndPullBack)
{
    struct SCase {
        bool hung;
        const char* text;
        std::vector<int32_t> lines;
        bool pullBack;
    };
    const SCase cases[] = {
        {true, "123!", {0, 0, 0, 0}, false},
        // Hanging off: the last unit of the full line comes down with the "!".
        {false, "123!", {0, 0, 1, 1}, true},
        // The second "!" cannot hang on a line that already sticks out: it pulls
        // the first one down, which in turn pulls down the "3".
        {true, "123!!", {0, 0, 1, 1, 1}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        STextFixture f(36, 480);
        f.Edit().hung = c.hung;
        f.Apply();
        f.renderer->AddText(c.text, nullptr);
        EXPECT_EQ(LinesOf(*f.renderer), c.lines);
        EXPECT_EQ(f.renderer->IsPullBack(), c.pullBack);
    }
}

TEST(TextLayout, PullBackFlagStopsLaterHanging)
{
    STextFixture f(36, 480);
    f.Edit().hung = false;
    f.Apply();
    f.renderer->AddText("123!", nullptr); // pull-back: "12" / "3!"
    f.Edit().hung = true;
    f.Apply();
    f.renderer->AddText("4!", nullptr); // line 1 is "3!4" (36 wide); "!" would hang but the flag forbids it
    EXPECT_EQ(LinesOf(*f.renderer), (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
}

TEST(TextLayout, OpeningBracketMovesToNextLineWithItsFollower)
{
    STextFixture f(72, 480);
    f.renderer->AddText(kA + kI + kOpen + kU, nullptr);
    auto units = f.renderer->GetUnits();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(LinesOf(*f.renderer), (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(units[2].breakClass, CTextRenderer::BREAK_NOT_AT_END);
    EXPECT_EQ(units[2].x, 0);
    EXPECT_EQ(units[3].x, 24);
}

TEST(TextLayout, BreakClassesFollowTheCharacterSet)
{
    struct SCase {
        int charset;
        std::string ch;
        int32_t cls;
    };
    const SCase cases[] = {
        {0, "!", 1},
        {0, "(", 2},
        {0, "\x81\x42", 1},
        {0, "\x81\x41", 1},
        {0, "\x81\x7A", 1},
        {0, kOpen, 2},
        {0, "\x81\x79", 2},
        {0, kA, 0},
        {0, "a", 0},
        {1, "!", 1},
        {1, "(", 2},
        {1, "\xA1\xA3", 0},
        {1, "\xA1\xD6", 0}, // EUC-JP: ASCII rules only
        {2, "?", 1},
        {2, "\xE3\x80\x82", 1},
        {2, "\xEF\xBC\x81", 1},
        {2, "\xE3\x80\x8C", 2},
        {2, "\xE3\x80\x90", 2},
        {2, "\xE3\x81\x82", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.charset) + ":" + c.ch);
        STextFixture f;
        f.renderer->SetCharset(c.charset);
        f.renderer->AddText(c.ch, nullptr);
        auto units = f.renderer->GetUnits();
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].breakClass, c.cls);
    }
    // A group of characters never gets a class, even when it starts with one.
    STextFixture f;
    f.renderer->AddUnit("\x81\x42\x81\x42", "");
    EXPECT_EQ(f.renderer->GetUnits()[0].breakClass, 0);
}

TEST(TextLayout, DefaultFaceFollowsTheCharacterSet)
{
    STextFixture f;
    EXPECT_EQ(f.renderer->Property().face, "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
    f.renderer->SetCharset(2);
    EXPECT_EQ(f.renderer->Property().face, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
    EXPECT_EQ(f.renderer->Property().rubyface, f.renderer->Property().face);
    f.Edit().face = "IPAMincho";
    f.Apply();
    f.renderer->SetCharset(0); // a face the script chose stays
    EXPECT_EQ(f.renderer->Property().face, "IPAMincho");
    EXPECT_EQ(f.renderer->Property().rubyface, "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
}

TEST(TextLayout, EucJpFullStopDoesNotHang)
{
    struct SCase {
        int charset;
        std::string text;
        std::vector<int32_t> lines;
    };
    const SCase cases[] = {
        {1, "\xA4\xA2\xA4\xA4\xA1\xA3", {0, 0, 1}}, // EUC-JP full stop starts the next line
        {1, "\xA4\xA2\xA4\xA4!", {0, 0, 0}},        // but "!" hangs
        {0, kA + kI + "\x81\x42", {0, 0, 0}},       // the Shift_JIS full stop hangs
    };
    for (const SCase& c : cases) {
        STextFixture f(48, 480);
        f.renderer->SetCharset(c.charset);
        f.renderer->AddText(c.text, nullptr);
        EXPECT_EQ(LinesOf(*f.renderer), c.lines);
    }
}

TEST(TextLayout, Alignment)
{
    struct SCase {
        int32_t align;
        int32_t width;
        std::string text;
        std::vector<int32_t> xs;
    };
    const SCase cases[] = {
        {CTextRenderer::ALIGN_LEFT, 100, kA + kI + kU, {0, 24, 48}},
        {CTextRenderer::ALIGN_CENTER, 100, kA + kI + kU, {14, 38, 62}},
        {CTextRenderer::ALIGN_RIGHT, 100, kA + kI + kU, {28, 52, 76}},
        {CTextRenderer::ALIGN_EQUALIZE, 100, kA + kI + kU, {0, 38, 76}},
        {CTextRenderer::ALIGN_EQUALIZE, 100, kA, {0}}, // one unit: left
        // Fractional gaps: the last unit still ends exactly at the box edge.
        {CTextRenderer::ALIGN_EQUALIZE, 100, "1234567", {0, 14, 29, 44, 58, 73, 88}},
        {CTextRenderer::ALIGN_EQUALIZE, 101, kA + kI + kU, {0, 38, 77}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.align);
        STextFixture f(c.width, 480);
        f.Edit().align = c.align;
        f.Apply();
        f.renderer->AddText(c.text, nullptr);
        EXPECT_EQ(XsOf(*f.renderer), c.xs);
    }
}

TEST(TextLayout, AlignmentIsReadWhenTheLineIsFinished)
{
    STextFixture f(100, 480);
    f.renderer->AddText(kA, nullptr);
    f.renderer->NewLine(); // finished left-aligned
    f.Edit().align = CTextRenderer::ALIGN_RIGHT;
    f.Apply();
    f.renderer->AddText(kI, nullptr);
    EXPECT_EQ(XsOf(*f.renderer), (std::vector<int32_t>{0, 76}));
}

TEST(TextLayout, RubySpreadsTheNarrowerRow)
{
    struct SCase {
        std::string base;
        std::string ruby;
        int32_t width;
        std::vector<int32_t> xs; // base glyphs, then ruby glyphs
    };
    const SCase cases[] = {
        {kA + kI, kKa, 48, {0, 24, 20}},
        {kA + kI, kKa + kKa + kKa + kKa + kKa + kKa, 48, {0, 24, 0, 8, 16, 24, 32, 40}},
        {kA, kKa + kKa + kKa + kKa, 32, {4, 0, 8, 16, 24}},
        {kA + kI + kU, kKa + kKa, 72, {0, 24, 48, 18, 45}},
    };
    for (const SCase& c : cases) {
        STextFixture f;
        ASSERT_GT(f.renderer->AddUnit(c.base, c.ruby), 0);
        auto units = f.renderer->GetUnits();
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].width, c.width);
        std::vector<int32_t> xs;
        std::vector<int32_t> ys;
        for (const CPoint& p : f.renderer->GetGlyphPositions(0)) {
            xs.push_back(p.getX());
            ys.push_back(p.getY());
        }
        EXPECT_EQ(xs, c.xs);
        // Ruby on the top row, base text below the ruby row.
        const size_t nBase = c.base.size() / 2;
        for (size_t i = 0; i < ys.size(); ++i)
            EXPECT_EQ(ys[i], i < nBase ? 8 : 0);
    }
}

TEST(TextLayout, EveryLineReservesTheRubyRowAndStyleMargins)
{
    struct SCase {
        uint8_t rubysize, size;
        int32_t spacetop, spacemiddle, spacebottom, style;
        int32_t lineHeight, baseY;
    };
    const int32_t kShadow = ITextGlyphSource::STYLE_SHADOW;
    const int32_t kOutline = ITextGlyphSource::STYLE_OUTLINE;
    const SCase cases[] = {
        {8, 24, 0, 0, 0, 0, 32, 8},         {0, 24, 0, 0, 0, 0, 24, 0},
        {10, 20, 1, 2, 3, 0, 36, 13},       {8, 24, 0, 0, 0, kShadow, 34, 9},
        {8, 24, 0, 0, 0, kOutline, 36, 10}, {8, 24, 0, 0, 0, kShadow | kOutline, 38, 11},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.lineHeight);
        STextFixture f;
        auto& p = f.Edit();
        p.rubysize = c.rubysize;
        p.size = c.size;
        p.spacetop = c.spacetop;
        p.spacemiddle = c.spacemiddle;
        p.spacebottom = c.spacebottom;
        p.style = c.style;
        f.Apply();
        f.renderer->AddText(kA, nullptr); // no ruby anywhere
        f.renderer->NewLine();
        f.renderer->NewLine(); // an empty line has the same height
        f.renderer->AddText(kI, nullptr);
        auto units = f.renderer->GetUnits();
        ASSERT_EQ(units.size(), 2u);
        EXPECT_EQ(units[0].height, c.lineHeight);
        EXPECT_EQ(units[1].y, 2 * c.lineHeight);
        EXPECT_EQ(f.renderer->GetGlyphPositions(0)[0].getY(), c.baseY);
    }
}

TEST(TextLayout, UnitsSitOnTheLineBottom)
{
    STextFixture f;
    f.renderer->AddText(kA, nullptr);
    f.Edit().size = 40;
    f.Apply();
    f.renderer->AddText(kI, nullptr);
    auto units = f.renderer->GetUnits();
    EXPECT_EQ(units[0].y, 16); // 32 high in a 48 high line
    EXPECT_EQ(units[1].y, 0);
}

TEST(TextLayout, LatinWordsAreCutAfter1023Letters)
{
    STextFixture f(20000, 480);
    f.renderer->AddText(std::string(1100, 'a') + " b", nullptr);
    auto units = f.renderer->GetUnits();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].glyphs, 1023);
    EXPECT_EQ(units[1].glyphs, 77);
    EXPECT_EQ(units[1].firstGlyph, 1023);
    EXPECT_EQ(units[2].glyphs, 1); // the space
    EXPECT_EQ(f.renderer->GetGlyphCount(), 1102);
}

TEST(TextLayout, SplittingIntoUnits)
{
    struct SCase {
        int charset;
        std::string text;
        std::vector<int32_t> glyphsPerUnit;
    };
    const SCase cases[] = {
        {0, "ab1" + kA + "cd e", {2, 1, 1, 2, 1, 1}}, // digits break words
        {0, "\x82", {1}},                             // a lead byte cut off at the end
        {1, "x\xA4\xA2y", {1, 1, 1}},
        {2, "Hi\xE3\x81\x82!", {2, 1, 1}},
        {2, "\xE3\x81", {1}},        // truncated sequence: one unit, nothing read past the end
        {2, "\x80\x80z", {1, 1, 1}}, // stray continuation bytes
    };
    for (const SCase& c : cases) {
        STextFixture f;
        f.renderer->SetCharset(c.charset);
        f.renderer->AddText(c.text, nullptr);
        std::vector<int32_t> got;
        for (const auto& u : f.renderer->GetUnits())
            got.push_back(u.glyphs);
        EXPECT_EQ(got, c.glyphsPerUnit) << c.charset << ":" << c.text;
    }
}

TEST(TextLayout, OverflowReportsTheRestAndKeepsNothingOfIt)
{
    STextFixture f(48, 64);
    size_t rest = 0;
    const std::string text = kA + kI + kU + kE + kO;
    EXPECT_EQ(f.renderer->AddText(text, &rest), 4);
    EXPECT_EQ(rest, 8u);
    EXPECT_EQ(f.renderer->GetUnits().size(), 4u);
    EXPECT_EQ(f.renderer->AddUnit(kA, kKa), -1);
    EXPECT_EQ(f.renderer->GetGlyphCount(), 4);

    // A carried bracket never leaves the page when the new line does not fit.
    STextFixture g(72, 32);
    g.renderer->AddText(kA + kI + kOpen + kU, &rest);
    EXPECT_EQ(rest, 6u);
    EXPECT_EQ(LinesOf(*g.renderer), (std::vector<int32_t>{0, 0, 0}));

    // Neither does a unit that a pull-back would take down into a line too low
    // for it.
    STextFixture h(36, 80);
    h.Edit().hung = false;
    h.Apply();
    h.renderer->AddText("1", nullptr);
    h.Edit().size = 40; // 48-pixel line
    h.Apply();
    h.renderer->AddText("2", nullptr);
    h.Edit().size = 24;
    h.Apply();
    EXPECT_EQ(h.renderer->AddText("!", &rest), 2);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(LinesOf(*h.renderer), (std::vector<int32_t>{0, 0}));
}

TEST(TextLayout, OversizedUnitsStillMakeProgress)
{
    CScriptLog::Instance().ClearRecent();
    // A word wider than the box gets a line of its own instead of overflowing
    // every page forever.
    STextFixture f(30, 480);
    size_t rest = 0;
    f.renderer->AddText("x Wonderful y", &rest);
    EXPECT_EQ(rest, std::string::npos);
    EXPECT_EQ(LinesOf(*f.renderer), (std::vector<int32_t>{0, 0, 1, 2, 2}));
    EXPECT_EQ(CScriptLog::Instance().GetRecent().size(), 1u);
    f.renderer->AddText("Wonderful", &rest); // reported once a page
    EXPECT_EQ(CScriptLog::Instance().GetRecent().size(), 1u);

    // Units taller than the box still fill the first line of a page.
    STextFixture g(640, 10);
    g.renderer->AddText(kA + kI, &rest);
    EXPECT_EQ(rest, std::string::npos);
    g.renderer->NewLine();
    g.renderer->AddText(kU, &rest);
    EXPECT_EQ(rest, 0u);
}

TEST(TextLayout, AnchorCenterFollowsTheText)
{
    struct SCase {
        int32_t align;
        int32_t anchorX;
    };
    const SCase cases[] = {
        {CTextRenderer::ALIGN_LEFT, 36},
        {CTextRenderer::ALIGN_RIGHT, 200 - 36},
        {CTextRenderer::ALIGN_CENTER, 100},
        {CTextRenderer::ALIGN_EQUALIZE, 100},
    };
    for (const SCase& c : cases) {
        STextFixture f(200, 480);
        f.Edit().align = c.align;
        f.Apply();
        f.renderer->AddText(kA + kI + kU, nullptr);
        f.renderer->NewLine();
        f.renderer->AddText(kA, nullptr);
        f.renderer->Finalise();
        EXPECT_EQ(f.renderer->Property().entireanchorx, c.anchorX);
        EXPECT_EQ(f.renderer->Property().entireanchory, 32);
        const auto* obj = f.renderer->GetUnitObject(3);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ((*obj)->getAnchorX(), c.anchorX);
    }
    // Off: the anchor given stays.
    STextFixture f;
    auto& p = f.Edit();
    p.anchorcenter = false;
    p.entireanchorx = 5;
    f.Apply();
    f.renderer->AddText(kA, nullptr);
    f.renderer->Finalise();
    EXPECT_EQ(f.renderer->Property().entireanchorx, 5);
}

TEST(TextLayout, GlyphsWithoutImagesTakeNoRoom)
{
    STextFixture f;
    f.glyphs->widths[kI] = 0;
    f.renderer->AddText(kA + kI + kU, nullptr);
    EXPECT_EQ(f.renderer->GetGlyphCount(), 3);
    EXPECT_EQ(XsOf(*f.renderer), (std::vector<int32_t>{0, 24, 24}));
    EXPECT_EQ(f.renderer->GetGlyphSprite(1), nullptr);
}

TEST(TextLayout, ClearPageStartsAFreshPage)
{
    STextFixture f(48, 64);
    f.renderer->AddText(kA + kI + kU, nullptr);
    f.renderer->ClearPageNow();
    EXPECT_EQ(f.renderer->GetGlyphCount(), 0);
    EXPECT_EQ(f.renderer->GetCurrentLineIndex(), 0);
    EXPECT_EQ(f.renderer->GetCurrentLineUnitCount(), 0);
    EXPECT_FALSE(f.renderer->HasPreviousPage());
    size_t rest = 0;
    f.renderer->AddText(kA + kI + kU + kE, &rest);
    EXPECT_EQ(rest, std::string::npos);
}

} // namespace
} // namespace quorvel
