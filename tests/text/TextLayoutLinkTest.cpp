// Links of CLinkableTextRenderer: hit areas from glyph rectangles, the hover
// highlight, clicks and enabling.
#include "TextLayoutFakes.h"

#include "display/soft/SoftRenderer.h"
#include "text/LinkableTextRenderer.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using testing::CFakeGlyphs;

// Two-byte strings, so each fake glyph is 24 wide and, with the default ruby row, 32 tall.
const std::string kA = "\x82\xA0";
const std::string kI = "\x82\xA2";

// The fake pointer sits at (-100, -100), outside every link, until a test moves it. IsPushed
// reports true only for pushedCode, which is 0 by default.
class CFakeInput : public ILinkInput {
public:
    bool GetPointer(int32_t& px, int32_t& py) const override
    {
        px = x;
        py = y;
        return inside;
    }
    bool IsPushed(int32_t code) const override { return code == pushedCode; }

    bool inside = true;
    int32_t x = -100;
    int32_t y = -100;
    int32_t pushedCode = 0;
};

struct SLinkFixture {
    // The text block starts at (10, 20) and holds four characters a line. Handlers are recorded in
    // ran instead of being run.
    SLinkFixture()
    {
        CTweenRegistry::Instance().clear();
        renderer = std::make_unique<CLinkableTextRenderer>(&layers, std::make_shared<CFakeGlyphs>());
        CTextRenderer::CProperty p = renderer->Property();
        p.left = 10;
        p.top = 20;
        p.width = 96; // four characters a line
        renderer->SetProperty(p);
        renderer->SetInput(&input);
        renderer->SetHandlerRunner([this](const LayerHandler& h) { ran.push_back(h); });
        handler = std::make_shared<CScriptBlock>(CScriptBlock::KIND_TAG, 7, "link");
    }
    ~SLinkFixture()
    {
        // The renderer is destroyed before the registry is cleared, so the next test starts with
        // no tweens.
        renderer.reset();
        CTweenRegistry::Instance().clear();
    }
    int32_t Alpha(size_t link, size_t area) const
    {
        // This is the current alpha of the highlight sprite for one area of one link.
        return renderer->GetLinks()[link].areas[area].highlight->getAlpha();
    }

    CLayerFactory layers{nullptr};
    CFakeInput input;
    std::unique_ptr<CLinkableTextRenderer> renderer;
    std::shared_ptr<CScriptBlock> handler;
    std::vector<LayerHandler> ran;
};

TEST(TextLinks, HitAreasFollowTheRowsOfTheLink)
{
    SLinkFixture f;
    f.renderer->AddText(kA + kA, nullptr);
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kI + kI + kI + kI, nullptr); // two on line 0, two on line 1
    f.renderer->EndLink();
    f.renderer->EndLink(); // a second end changes nothing
    f.renderer->AddText(kA, nullptr);
    f.renderer->Finalise();
    const auto& links = f.renderer->GetLinks();
    ASSERT_EQ(links.size(), 1u);
    // first and last are glyph indices, and both are inside the link.
    EXPECT_EQ(links[0].first, 2);
    EXPECT_EQ(links[0].last, 5);
    ASSERT_EQ(links[0].areas.size(), 2u);
    // A link gets one hit area per line it touches. Each area is as tall as the line, ruby row
    // included.
    EXPECT_EQ(links[0].areas[0].rect, CRect(10 + 48, 20, 48, 32, true));
    EXPECT_EQ(links[0].areas[1].rect, CRect(10, 20 + 32, 48, 32, true));
    ASSERT_TRUE(links[0].areas[0].highlight);
    EXPECT_EQ(links[0].areas[0].highlight->getLayerMode(), LAYER_MODE_ADD);
    // The highlight is additive and starts fully transparent.
    EXPECT_EQ(f.Alpha(0, 0), 0);
}

TEST(TextLinks, OpenLinksEndAtLayoutAndBeginEndsThePreviousOne)
{
    SLinkFixture f;
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kA, nullptr);
    // Opening a link while one is open closes the earlier one at the last glyph added so far.
    f.renderer->BeginLink(f.handler); // ends the first at glyph 0
    f.renderer->AddText(kI + kI, nullptr);
    EXPECT_TRUE(f.renderer->IsLinkOpen());
    f.renderer->Finalise(); // ends the second at glyph 2
    EXPECT_FALSE(f.renderer->IsLinkOpen());
    const auto& links = f.renderer->GetLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].last, 0);
    EXPECT_EQ(links[1].first, 1);
    EXPECT_EQ(links[1].last, 2);
}

TEST(TextLinks, HoverPulsesAndLeavingWindsDownToZero)
{
    SLinkFixture f;
    CTweenRegistry& reg = CTweenRegistry::Instance();
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kA + kI, nullptr);
    f.renderer->EndLink();
    // (15, 25) lies inside the first glyph's area, x 10-33 and y 20-51.
    f.input.x = 15;
    f.input.y = 25;
    f.renderer->UpdateLinks(1);
    EXPECT_TRUE(f.renderer->GetLinks()[0].hovering);
    reg.tick(1000);
    reg.tick(1250);
    // The highlight rises 64 every 250 ms to 128, then falls back to 0 and repeats for as long as
    // the pointer stays.
    EXPECT_EQ(f.Alpha(0, 0), 64);
    reg.tick(1500);
    EXPECT_EQ(f.Alpha(0, 0), 128);
    reg.tick(1750);
    EXPECT_EQ(f.Alpha(0, 0), 64); // back down, and on without end
    reg.tick(2000);
    EXPECT_EQ(f.Alpha(0, 0), 0);
    reg.tick(2250);
    EXPECT_EQ(f.Alpha(0, 0), 64);
    f.renderer->UpdateLinks(1); // still over it: nothing restarts
    EXPECT_EQ(f.Alpha(0, 0), 64);

    // Leave while rising: up to 128 once more, then down to 0 and stop.
    f.input.x = 500;
    // The pointer leaves while the alpha is rising (64 at 2250). The pulse finishes its rise to
    // 128 at 2500, falls to 0 by 3000, and then its tween is removed.
    f.renderer->UpdateLinks(1);
    EXPECT_FALSE(f.renderer->GetLinks()[0].hovering);
    reg.tick(2500);
    EXPECT_EQ(f.Alpha(0, 0), 128);
    reg.tick(3000);
    EXPECT_EQ(f.Alpha(0, 0), 0);
    EXPECT_EQ(reg.size(), 0u);

    // Leave while falling: straight down to 0.
    f.input.x = 15;
    // Back over the link, the ticks run from a new start at 4000 and peak at 4500. By 4750 the
    // alpha is falling, so leaving goes straight on down to 0.
    f.renderer->UpdateLinks(1);
    reg.tick(4000);
    reg.tick(4500);
    reg.tick(4750);
    f.input.x = 500;
    f.renderer->UpdateLinks(1);
    reg.tick(5000);
    EXPECT_EQ(f.Alpha(0, 0), 0);
    EXPECT_EQ(reg.size(), 0u);
    // Hovering alone never runs a handler.
    EXPECT_TRUE(f.ran.empty());
}

TEST(TextLinks, NoHoverEffectWhenItIsOff)
{
    SLinkFixture f;
    f.renderer->SetHoverEffect(false);
    EXPECT_FALSE(f.renderer->GetHoverEffect());
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kA, nullptr);
    f.input.x = 15;
    f.input.y = 25;
    f.renderer->UpdateLinks(1);
    // With the hover effect off, hovering starts no tween at all.
    EXPECT_EQ(CTweenRegistry::Instance().size(), 0u);
}

TEST(TextLinks, ClickRunsTheHandlerOnceAndDisablesLinks)
{
    SLinkFixture f;
    auto other = std::make_shared<CScriptBlock>(CScriptBlock::KIND_TAG, 9, "link");
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kA, nullptr);
    f.renderer->BeginLink(other);
    f.renderer->AddText(kI, nullptr);
    f.renderer->EndLink();
    // The two links sit on one line: the first at x 10-33 and the second at 34-57. x 40 is over
    // the second.
    f.input.x = 10 + 30;
    f.input.y = 25;
    f.renderer->UpdateLinks(1); // hover the second
    CTweenRegistry::Instance().tick(1000);
    CTweenRegistry::Instance().tick(1100);
    f.input.pushedCode = 1;
    // Code 1 is pushed, but this update asks about code 2, so it is not a click.
    f.renderer->UpdateLinks(2); // another input: no click
    EXPECT_TRUE(f.ran.empty());
    f.renderer->UpdateLinks(1);
    ASSERT_EQ(f.ran.size(), 1u);
    // Only the handler of the link under the pointer runs, and it runs once.
    EXPECT_EQ(f.ran[0], other);
    EXPECT_TRUE(f.renderer->AreLinksDisabled());
    // The click also drops the highlight to 0 and clears hovering.
    EXPECT_EQ(f.Alpha(1, 0), 0);
    EXPECT_FALSE(f.renderer->GetLinks()[1].hovering);
    f.renderer->UpdateLinks(1); // disabled: nothing
    EXPECT_EQ(f.ran.size(), 1u);
    f.renderer->EnableLinks();
    // The pointer is still over the link and code 1 is still pushed, so the first update after
    // enabling clicks again.
    f.renderer->UpdateLinks(1);
    EXPECT_EQ(f.ran.size(), 2u);
    // DisableLinks after EnableLinks wins, so the next update runs nothing.
    f.renderer->EnableLinks();
    f.renderer->DisableLinks();
    f.renderer->UpdateLinks(1);
    EXPECT_EQ(f.ran.size(), 2u);
}

TEST(TextLinks, AHandlerThatClearsThePageIsSafe)
{
    SLinkFixture f;
    // The handler clears the page, and with it every link, from inside UpdateLinks.
    f.renderer->SetHandlerRunner([&](const LayerHandler& h) {
        f.renderer->ClearPageNow(); // a jump clears the page and its links
        f.ran.push_back(h);
    });
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kA, nullptr);
    f.input.x = 15;
    f.input.y = 25;
    f.input.pushedCode = 1;
    f.renderer->UpdateLinks(1);
    ASSERT_EQ(f.ran.size(), 1u);
    EXPECT_EQ(f.ran[0], f.handler);
    EXPECT_TRUE(f.renderer->GetLinks().empty());
    // Clearing the page also resets the disabled flag that the click had set.
    EXPECT_FALSE(f.renderer->AreLinksDisabled()); // cleared with the page
}

TEST(TextLinks, HighlightIsAddedOverTheLinkText)
{
    CTweenRegistry::Instance().clear();
    CSoftRenderer target(100, 40);
    CLayerFactory layers(&target);
    auto glyphs = std::make_shared<CFakeGlyphs>();
    // The dark red glyph leaves room in every channel, so the added highlight can be measured on
    // each.
    glyphs->colors[kA] = 0x400000;
    CLinkableTextRenderer r(&layers, glyphs);
    CFakeInput input;
    r.SetInput(&input);
    // A link with no handler still gets a hit area and a highlight.
    r.BeginLink(nullptr);
    r.AddText(kA, nullptr);
    r.EndLink();
    r.AddText(kA, nullptr);
    // The block starts at (0, 0), so (5, 20) is over the linked first glyph.
    input.x = 5;
    input.y = 20;
    r.UpdateLinks(1);
    CTweenRegistry::Instance().tick(1000);
    CTweenRegistry::Instance().tick(1500); // highlight at 128
    r.draw(CMatrix2D(), 255.0f);
    const uint32_t linked = target.getPixel(CPoint(12, 20));
    const uint32_t plain = target.getPixel(CPoint(36, 20));
    EXPECT_NEAR(int((plain >> 16) & 0xFF), 0x40, 1);
    // At alpha 128, about 127 is added to each channel of the linked glyph.
    EXPECT_NEAR(int((linked >> 16) & 0xFF), 0x40 + 127, 2); // white added at half strength
    EXPECT_NEAR(int(linked & 0xFF), 127, 2);
    EXPECT_NEAR(int(target.getPixel(CPoint(12, 4)) & 0xFF), 127, 2); // the ruby row is part of the area
    // The unlinked glyph's ruby row stays black because no highlight covers it.
    EXPECT_EQ(target.getPixel(CPoint(36, 4)) & 0xFFFFFF, 0u);
    CTweenRegistry::Instance().clear();
}

TEST(TextLinks, ClearPageDropsLinksAndFlags)
{
    SLinkFixture f;
    f.renderer->BeginLink(f.handler);
    f.renderer->AddText(kA, nullptr);
    f.renderer->DisableLinks();
    // The disabled flag is set before the clear, so the test can see ClearPageNow reset it.
    f.renderer->ClearPageNow();
    EXPECT_TRUE(f.renderer->GetLinks().empty());
    EXPECT_FALSE(f.renderer->IsLinkOpen());
    EXPECT_FALSE(f.renderer->AreLinksDisabled());
}

} // namespace
} // namespace quorvel
