// Text tags through the interpreter with real message layers drawn by the
// software renderer: reveal, click completion, overflow, font colours, vertical
// writing, links, chgmsg and the click-wait glyph.
#include "ScriptHarness.h"

#include "display/Png.h"
#include "text/FontRenderer.h"
#include "text/MessageLayerSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

constexpr int32_t W = 320;
constexpr int32_t H = 120;

CScriptHarness Game(const std::string& script,
                    std::initializer_list<std::pair<const std::string, std::string>> extra = {})
{
    quorvel::test::SGameFiles files = {{"main.iet", script}};
    for (auto& e : extra)
        files.files.insert(e);
    return CScriptHarness(files, "utf-8", W, H);
}

// Pixels of the last frame whose colour is not black, inside a rectangle.
int Lit(CScriptHarness& h, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t mask = 0xFFFFFF)
{
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            n += (h.Pixel(x, y) & mask) != 0;
    return n;
}

void Click(CScriptHarness& h, int32_t x, int32_t y)
{
    h.platform.SetMousePosition(x, y);
    h.platform.SetKeyDown(1, true);
    h.Frame(16);
    h.platform.SetKeyDown(1, false);
    h.Frame(16);
}

const char kBox[] = "[font left=0 top=0 width=320 height=120 size=24 color=FFFFFF]";

} // namespace

TEST(TextTags, RevealStartsAtTheWaitAndAClickCompletesIt)
{
    CScriptHarness h =
        Game(std::string(kBox)
             + "[scetween mode=add type=in param=alpha diff=-255 msec=400 delay=100]"
               "[var name=f.before data=1]\\あいうえおかきくけこ[var name=f.after data=1]@[var name=f.next data=1]");
    h.Frame(16); // text added, the reveal starts at @
    EXPECT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
    int early = Lit(h, 0, 0, W, 30);
    EXPECT_EQ(early, 0); // nothing shows before the in set starts revealing
    for (int i = 0; i < 6; ++i)
        h.Frame(50);
    int later = Lit(h, 0, 0, W, 30);
    EXPECT_GT(later, early);                                 // glyphs fade in one after another
    EXPECT_LT(Lit(h, 200, 0, W, 30), Lit(h, 0, 0, 100, 30)); // the end of the line is still dark
    Click(h, 10, 10);                                        // mid-reveal: completes it, does not advance
    EXPECT_EQ(h.Var("s.clickskip"), "1");
    EXPECT_EQ(h.Var("f.next"), "");
    EXPECT_GT(Lit(h, 200, 0, W, 30), 0);
    Click(h, 10, 10);
    EXPECT_EQ(h.Var("f.next"), "1");
}

TEST(TextTags, FontColourAndItsRestore)
{
    CScriptHarness h = Game(std::string("[fontinit]") + kBox + "[font color=FF0000]\\あ[/font]い[/font]@");
    h.Frame(16);
    h.Frame(16);
    int red = 0, white = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 24; ++x)
            red += (h.Pixel(x, y) & 0xF0F0F0) == 0xF00000u;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 24; x < 48; ++x)
            white += (h.Pixel(x, y) & 0xF0F0F0) == 0xF0F0F0u;
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 20);
    EXPECT_TRUE(h.LogHas("[/font] 対になるfontタグが見つかりません。"));
}

TEST(TextTags, OverflowShowsThePageWaitsClearsAndContinues)
{
    // A box of one 24-pixel line holds five characters.
    const std::string text = "あいうえおかきくけこさしすせそたちつてと";
    CScriptHarness h =
        Game("[font left=0 top=0 width=120 height=40 size=24 color=FFFFFF]\\" + text + "[var name=f.done data=1]@");
    h.Frame(16);
    EXPECT_TRUE(h.LogHas("main.iet(1): メッセージレイヤがあふれました。(かきくけこさしすせそたちつてと)"));
    std::string shown;
    int pages = 0;
    for (; pages < 10; ++pages) {
        ASSERT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
        EXPECT_GT(Lit(h, 0, 0, 120, 40), 0);
        const auto& records = h.script->GetPageRecords()[""];
        int texts = 0;
        for (const CScriptBlock& b : records)
            if (b.kind == CScriptBlock::KIND_TEXT) {
                shown += b.name; // only what this page showed
                ++texts;
            }
        EXPECT_EQ(texts, 1);
        if (!h.Var("f.done").empty())
            break;
        Click(h, 5, 5); // the inserted @ ends, rp clears, the rest is laid out
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(shown, text);
}

TEST(TextTags, VerticalTextRunsDownColumnsFromTheRight)
{
    // The layout turns 90 degrees about the box origin: columns 100 long run
    // downwards, the first one just left of x = 300, the next to its left.
    CScriptHarness h =
        Game("[font left=300 top=0 width=100 height=300 size=24 color=FFFFFF vertical=1]\\一二三四五六七@");
    h.Frame(16);
    h.Frame(16);
    int firstColumn = Lit(h, 260, 0, 300, 120);
    int secondColumn = Lit(h, 220, 0, 260, 120);
    EXPECT_GT(firstColumn, 0);
    EXPECT_GT(secondColumn, 0);
    EXPECT_GT(firstColumn, secondColumn);    // four characters, then three
    EXPECT_GT(Lit(h, 260, 0, 300, 24), 0);   // the first column starts at the top
    EXPECT_GT(Lit(h, 260, 72, 300, 100), 0); // and runs down
    EXPECT_EQ(Lit(h, 0, 0, 200, 120), 0);
    EXPECT_EQ(Lit(h, 300, 0, W, 120), 0);
}

TEST(TextTags, ClickOnALinkRunsItsHandler)
{
    CScriptHarness h =
        Game(std::string(kBox)
             + "[link label=chosen]\\選ぶ[/link]@[var name=f.fell data=1]\n*chosen\n[var name=f.chose data=1]");
    h.Frame(16);
    h.Frame(16);
    Click(h, 20, 12);
    EXPECT_EQ(h.Var("f.chose"), "1");
    EXPECT_EQ(h.Var("f.fell"), "");
}

TEST(TextTags, ChgmsgSwitchesLayersAndTraces)
{
    CScriptHarness h = Game("[chgmsg id=msg1]\\a[chgmsg id=msg2 stack=0][/chgmsg][/chgmsg]");
    h.Run(3);
    EXPECT_TRUE(h.LogHas("[chgmsg] メッセージレイヤが msg1 に変更されました。"));
    EXPECT_TRUE(h.LogHas("[/chgmsg] メッセージレイヤが  に変更されました。"));
    EXPECT_TRUE(h.LogHas("[/chgmsg] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤは  です。"));
    EXPECT_EQ(h.Var("s.current_message_layer"), "");
    EXPECT_TRUE(h.script->GetMessageLayers()->Find("msg1"));
    EXPECT_TRUE(h.script->GetMessageLayers()->Find("msg2"));
}

TEST(TextTags, DirectionReportLeavesTheMessageLayersAlone)
{
    CScriptHarness h = Game("[chgmsg id=msg1]" + std::string(kBox) + "\\あいう@");
    h.Frame(16);
    ASSERT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
    h.Frame(16);
    const int lit = Lit(h, 0, 0, W, H);
    ASSERT_GT(lit, 0);
    h.script->SetScreenDirection(1);
    h.Frame(16);
    h.Frame(16);
    EXPECT_EQ(h.Var("s.status.screendirection"), "1");
    EXPECT_EQ(h.Var("s.status.screendirectionprevious"), "0");
    EXPECT_EQ(h.Var("s.current_message_layer"), "msg1");
    EXPECT_TRUE(h.script->GetMessageLayers()->Find("msg1"));
    EXPECT_EQ(Lit(h, 0, 0, W, H), lit); // the page's text is still drawn
    EXPECT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
}

TEST(TextTags, GlyphHomesRightOfTheLastGlyph)
{
    CSurface s;
    ASSERT_FALSE(s.create(8, 8, SURFACE_FORMAT_RGB, false));
    s.fill(0xFF00FF00u);
    std::string png;
    ASSERT_FALSE(CPng().Encode(&s, -1, CPng::TextMap(), png).Failed());
    CScriptHarness h =
        Game(std::string(kBox) + "[lyc id=g file=g.png][lyprop id=g visible=0][flip][glyph layer=g homing=1]\\あい@",
             {{"g.png", png}});
    h.Frame(16);
    h.Frame(16);
    auto layer = h.screen->GetRoot()->FindLayer("g");
    ASSERT_TRUE(layer);
    IDisplayObject& g = static_cast<IDisplayObject&>(*layer);
    EXPECT_TRUE(g.getVisible());
    CRect last;
    ASSERT_FALSE(h.script->GetCurrentRenderer()->GetGlyphRect(1, last).Failed());
    EXPECT_EQ(g.getX(), last.getRight() + 1);
    EXPECT_EQ(g.getY(), last.getY());
    Click(h, 5, 5);
    EXPECT_FALSE(g.getVisible());
}

namespace {

struct SInk {
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

SInk InkBox(CScriptHarness& h, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    SInk ink;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if ((h.Pixel(x, y) & 0x808080) != 0) {
                ink.x0 = std::min(ink.x0, int(x));
                ink.y0 = std::min(ink.y0, int(y));
                ink.x1 = std::max(ink.x1, int(x));
                ink.y1 = std::max(ink.y1, int(y));
            }
    return ink;
}

} // namespace

TEST(TextTags, VerticalFaceKeepsCharactersUprightWithVerticalForms)
{
    // One column just left of x = 200: 一 then 、 in the first two cells.
    auto run = [](const std::string& face) {
        return Game("[font face=\"" + face
                    + "\" left=200 top=0 width=100 height=200 size=32 color=FFFFFF vertical=1]\\\\一、@");
    };
    CScriptHarness upright = run("@ＭＳ ゴシック");
    upright.Frame(16);
    upright.Frame(16);
    CScriptHarness turned = run("ＭＳ ゴシック");
    turned.Frame(16);
    turned.Frame(16);

    // 一 is a horizontal stroke when upright, a vertical one when the plain face
    // turns with the column.
    SInk a = InkBox(upright, 150, 0, 200, 20);
    SInk b = InkBox(turned, 150, 0, 200, 30);
    ASSERT_GT(a.Width(), 0);
    ASSERT_GT(b.Width(), 0);
    EXPECT_GT(a.Width(), 3 * a.Height());
    EXPECT_GT(b.Height(), 3 * b.Width());

    // The vertical form of 、 sits right of the column's middle, near the top of
    // its cell; the plain comma, turned, lands left of it.
    SInk comma = InkBox(upright, 150, 20, 200, 45);
    SInk plain = InkBox(turned, 150, 31, 200, 50);
    ASSERT_GT(comma.Width(), 0);
    ASSERT_GT(plain.Width(), 0);
    int middle = (a.x0 + a.x1) / 2;
    EXPECT_GT((comma.x0 + comma.x1) / 2, middle);
    EXPECT_LT((plain.x0 + plain.x1) / 2, middle);
}

TEST(ReadingModes, RightClickMenuOpensAndASecondRightClickLeavesIt)
{
    CScriptHarness h =
        Game(std::string(kBox) + "[rclick allow=1]\\\\本文@[var name=f.after data=1]@",
             {{"rclick.iet", "[var name=f.menu data=1]\\\\メニュー@\n*leave\n[var name=f.left data=1][return]"}});
    auto press = [&h](int key) {
        h.platform.SetMousePosition(10, 10);
        h.platform.SetKeyDown(key, true);
        h.Frame(16);
        h.platform.SetKeyDown(key, false);
        h.Frame(16);
    };
    h.Frame(16);
    ASSERT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
    press(2); // calls the menu file from its start
    EXPECT_EQ(h.Var("f.menu"), "1");
    EXPECT_EQ(h.script->GetCallDepth(), 1u);
    press(2); // inside the menu: jump to "leave", which returns
    EXPECT_EQ(h.Var("f.left"), "1");
    EXPECT_EQ(h.script->GetCallDepth(), 0u);
    EXPECT_EQ(h.script->GetState(), STATE_CLICK_WAIT); // back in the interrupted wait
    EXPECT_EQ(h.Var("f.after"), "");
    press(1);
    EXPECT_EQ(h.Var("f.after"), "1");
}
