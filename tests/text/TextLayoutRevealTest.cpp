// Character tweens of CTextRenderer: the keep mark, per-glyph delays, ruby
// timing, entire-unit entries, finishing a reveal and the out-animation of a
// cleared page.
#include "TextLayoutFakes.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using testing::STextFixture;

const std::string kA = "\x82\xA0";
const std::string kI = "\x82\xA2";
const std::string kU = "\x82\xA4";
const std::string kKa = "\x82\xA9";

// Builds an in-entry (direction 0) on alpha: the tests below show each glyph starting at its
// resting value plus diff (255 - 255 = 0) and tweening back to 255 over msec, with the k-th glyph
// starting k times delay later.
CTextRenderer::CTweenInfo AlphaIn(int32_t msec, int32_t delay)
{
    CTextRenderer::CTweenInfo e;
    e.param = CTextRenderer::PARAM_ALPHA;
    e.diff = -255;
    e.msec = msec;
    e.delay = delay;
    e.direction = 0;
    return e;
}

// Gives -1 for a glyph without a sprite, so a missing sprite fails the vector comparisons instead
// of being skipped.
std::vector<int32_t> Alphas(CTextRenderer& r)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < r.GetGlyphCount(); ++i) {
        auto s = r.GetGlyphSprite(i);
        out.push_back(s ? s->getAlpha() : -1);
    }
    return out;
}

TEST(TextReveal, KeepMarkTouchesOnlyNewGlyphs)
{
    STextFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    const CTextRenderer::CTweenSet set = {AlphaIn(100, 0)};
    f.renderer->AddText(kA + kI, nullptr);
    f.renderer->ApplyTweens(set, true);
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{0, 0}));
    // After ApplyTweens the reveal mark equals the glyph count, 2 here.
    EXPECT_EQ(f.renderer->GetRevealMark(), 2);
    // The first tick starts the tween clocks and the second lies far past the 100 ms, so every
    // glyph has ended.
    reg.tick(1000);
    reg.tick(2000);
    EXPECT_TRUE(f.renderer->IsRevealDone());
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{255, 255}));

    f.renderer->AddText(kU, nullptr);
    f.renderer->ApplyTweens(set, true);
    // Only glyph 2, at or past the old mark of 2, is set back to 0; the glyphs before the mark
    // keep 255.
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{255, 255, 0}));
    EXPECT_FALSE(f.renderer->IsRevealDone());
    reg.tick(3000);
    reg.tick(4000);

    // Without the keep mark the whole page animates again.
    f.renderer->ApplyTweens(set, false);
    // With keep false, glyphs below the mark are reset too, and the mark moves on to the new count
    // of 3.
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(f.renderer->GetRevealMark(), 3);
}

TEST(TextReveal, GlyphsStartOneDelayAfterAnother)
{
    STextFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    f.renderer->AddText(kA + kI + kU, nullptr);
    f.renderer->ApplyTweens({AlphaIn(100, 50)}, true);
    reg.tick(1000); // the clocks start here: glyph k from 1000 + 50k to 1100 + 50k
    reg.tick(1050);
    // At 1050 glyph 0 is 50 of 100 ms in: 255 * 50 / 100 = 127.5, kept as 127. Glyph 1 starts only
    // at 1050, so it is still 0.
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{127, 0, 0}));
    reg.tick(1125);
    // At 1125 glyph 0 has ended, glyph 1 is 75 ms in (191.25 becomes 191) and glyph 2 is 25 ms in
    // (63.75 becomes 63).
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{255, 191, 63}));
    EXPECT_FALSE(f.renderer->IsRevealDone());
    // Glyph 2 runs from 1100 to 1200, so the reveal ends exactly at this tick.
    reg.tick(1200);
    EXPECT_TRUE(f.renderer->IsRevealDone());
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{255, 255, 255}));
}

TEST(TextReveal, RubyStartsSpreadOverItsBaseText)
{
    STextFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    // Glyphs 0-3 base (starts 0, 40, 80, 120), glyphs 4-5 ruby (starts 0, 80).
    f.renderer->AddUnit(kA + kI + kU + kA, kKa + kKa);
    f.renderer->ApplyTweens({AlphaIn(10, 40)}, true);
    reg.tick(1000);
    reg.tick(1085);
    // 85 ms in: base glyphs starting at 0 and 40 have ended, the one at 80 is 5 of 10 ms in (127),
    // the one at 120 has not begun. Ruby glyph 0 has ended and ruby glyph 1, starting at 80, is
    // also at 127.
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{255, 255, 127, 0, 255, 127}));
}

TEST(TextReveal, RandomDelaysStayWithinOneDelay)
{
    STextFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    f.renderer->AddText(kA + kI + kU + kA + kI + kU, nullptr);
    CTextRenderer::CTweenInfo e = AlphaIn(10, 30);
    // Each glyph's start is drawn below the delay rather than k times it, so six glyphs of 10 ms
    // still end within 40 ms.
    e.randomdelay = true;
    f.renderer->ApplyTweens({e}, true);
    reg.tick(1000);
    reg.tick(1039); // every start is below 30 ms: all have ended
    EXPECT_TRUE(f.renderer->IsRevealDone());
}

TEST(TextReveal, EntireEntriesMoveUnitsAndOutEntriesLeaveTheValue)
{
    STextFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    f.renderer->AddText(kA + kI, nullptr);
    CTextRenderer::CTweenInfo e;
    e.param = CTextRenderer::PARAM_LEFT;
    // An entire entry tweens the unit object, not the glyph sprites inside it.
    e.entire = true;
    e.diff = 30;
    e.msec = 100;
    e.direction = 1; // out: from the current value to current + diff
    f.renderer->ApplyTweens({e}, true);
    const auto* unit = f.renderer->GetUnitObject(1);
    ASSERT_NE(unit, nullptr);
    // Before any tick an out-entry leaves the unit at its current x.
    EXPECT_EQ((*unit)->getX(), 0);
    reg.tick(1000);
    reg.tick(1100);
    EXPECT_EQ((*unit)->getX(), 30);
    EXPECT_EQ(f.renderer->GetGlyphSprite(1)->getX(), 24); // glyphs keep their own place
}

TEST(TextReveal, EntriesWithoutAParameterMakeNoTweens)
{
    STextFixture f;
    f.renderer->AddText(kA, nullptr);
    CTextRenderer::CTweenInfo none;
    // A default CTweenInfo names no parameter, so no tween is made and the reveal counts as done
    // at once.
    f.renderer->ApplyTweens({none}, true);
    EXPECT_EQ(f.renderer->GetInTweenCount(), 0u);
    EXPECT_TRUE(f.renderer->IsRevealDone());
}

TEST(TextReveal, FinishRevealJumpsToTheEnd)
{
    STextFixture f;
    f.renderer->AddText(kA + kI + kU, nullptr);
    // Both delay and msec are 1000, so without FinishReveal nothing would end before several
    // seconds of ticks.
    f.renderer->ApplyTweens({AlphaIn(1000, 1000)}, true);
    EXPECT_FALSE(f.renderer->IsRevealDone());
    f.renderer->FinishReveal();
    EXPECT_TRUE(f.renderer->IsRevealDone());
    EXPECT_EQ(Alphas(*f.renderer), (std::vector<int32_t>{255, 255, 255}));
}

// The hide set (out) takes the page away and the show set (in) brings it back,
// glyph by glyph and for whole units, whatever property the set moves.
TEST(TextReveal, TheShowSetBringsBackWhatTheHideSetTookAway)
{
    const struct {
        int32_t param;
        bool entire;
        int32_t diff;
    } cases[] = {
        {CTextRenderer::PARAM_ALPHA, false, -255},
        {CTextRenderer::PARAM_TOP, false, 40},
        {CTextRenderer::PARAM_ALPHA, true, -255},
        {CTextRenderer::PARAM_LEFT, true, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "param " << c.param << (c.entire ? " entire" : ""));
        STextFixture f;
        CTweenRegistry& reg = CTweenRegistry::Instance();
        f.renderer->AddText(kA + kI, nullptr);
        CTextRenderer::CTweenInfo hide;
        hide.param = c.param;
        hide.entire = c.entire;
        hide.diff = c.diff;
        hide.msec = 100;
        hide.direction = 1;
        // Show differs from hide only in direction, so it tweens the same property by the same
        // diff.
        CTextRenderer::CTweenInfo show = hide;
        show.direction = 0;
        // Entire cases read unit 1's object; the others read glyph 1's sprite, using y for
        // PARAM_TOP.
        auto value = [&] {
            if (c.entire)
                return c.param == CTextRenderer::PARAM_ALPHA ? (*f.renderer->GetUnitObject(1))->getAlpha()
                                                             : (*f.renderer->GetUnitObject(1))->getX();
            auto s = f.renderer->GetGlyphSprite(1);
            return c.param == CTextRenderer::PARAM_ALPHA ? s->getAlpha() : s->getY();
        };
        // An empty set makes no tweens, so this only fixes the resting value to compare against.
        f.renderer->ApplyTweens({}, true);
        const int32_t rest = value();
        // Keep is false so every glyph takes the hide set; FinishReveal then leaves each at rest +
        // diff.
        f.renderer->ApplyTweens({hide}, false);
        f.renderer->FinishReveal();
        EXPECT_EQ(value(), rest + c.diff);
        f.renderer->ApplyTweens({show}, false);
        // Applying the in-set does not move the value before a tick: it starts where the hide set
        // left it.
        EXPECT_EQ(value(), rest + c.diff);
        // The first tick starts the clocks; 100 ms later, at 5100, the show tween has ended back
        // at rest.
        reg.tick(5000);
        reg.tick(5100);
        EXPECT_EQ(value(), rest);
    }
}

TEST(TextReveal, ClearPageAnimatesTheOldPageOut)
{
    STextFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    f.renderer->AddText(kA + kI, nullptr);
    f.renderer->ApplyTweens({AlphaIn(1000, 0)}, true);
    // The pointer is kept because after ClearPage the renderer reports no glyphs, yet the old
    // page's sprites keep animating.
    auto oldSprite = f.renderer->GetGlyphSprite(0);

    CTextRenderer::CTweenInfo out = AlphaIn(100, 0);
    // Direction 1 turns the entry into an out-tween from 255 down to 255 - 255 = 0.
    out.direction = 1;
    f.renderer->ClearPage({out});
    EXPECT_EQ(oldSprite->getAlpha(), 255); // the running reveal was completed first
    EXPECT_TRUE(f.renderer->IsRevealDone());
    EXPECT_FALSE(f.renderer->IsOutDone());
    EXPECT_TRUE(f.renderer->HasPreviousPage());
    EXPECT_EQ(f.renderer->GetGlyphCount(), 0);
    reg.tick(1000);
    reg.tick(1100);
    EXPECT_TRUE(f.renderer->IsOutDone());
    EXPECT_EQ(oldSprite->getAlpha(), 0);

    // The next clear drops the previous page; an empty set keeps nothing.
    f.renderer->AddText(kU, nullptr);
    f.renderer->ClearPageNow();
    EXPECT_FALSE(f.renderer->HasPreviousPage());
}

TEST(TextReveal, DestroyingTheRendererCompletesItsTweens)
{
    CTweenRegistry& reg = CTweenRegistry::Instance();
    // Declared outside the block so the sprite outlives the fixture and its renderer.
    std::shared_ptr<ILayer> sprite;
    {
        STextFixture f;
        f.renderer->AddText(kA, nullptr);
        f.renderer->ApplyTweens({AlphaIn(1000, 0)}, true);
        sprite = f.renderer->GetGlyphSprite(0);
        EXPECT_EQ(sprite->getAlpha(), 0);
        // Destroying the renderer runs its 1000 ms tween to its end value of 255 at once.
        f.renderer.reset();
        EXPECT_EQ(sprite->getAlpha(), 255);
        reg.tick(1000); // nothing left that refers to the renderer
    }
}

TEST(TextReveal, CloneIsIndependentOfTheOriginal)
{
    STextFixture f;
    f.renderer->AddText(kA + kI, nullptr);
    // dynamic_pointer_cast gives null if the clone is not a CTextRenderer, which the ASSERT
    // catches.
    auto copy = std::dynamic_pointer_cast<CTextRenderer>(f.renderer->clone(true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetGlyphCount(), 2);
    f.renderer->ApplyTweens({AlphaIn(1000, 0)}, true);
    // Tweening the original leaves the copy's glyph at 255, so the two do not share sprites.
    EXPECT_EQ(copy->GetGlyphSprite(0)->getAlpha(), 255);
    EXPECT_EQ(f.renderer->GetGlyphSprite(0)->getAlpha(), 0);
    // clone(false) makes a renderer with no glyphs.
    auto empty = std::dynamic_pointer_cast<CTextRenderer>(f.renderer->clone(false));
    EXPECT_EQ(empty->GetGlyphCount(), 0);
}

} // namespace
} // namespace quorvel
