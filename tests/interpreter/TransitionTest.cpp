// Tweens, transitions and screenshots driven by scripts, with frames composed by
// the software renderer and checked pixel by pixel.
#include "ScriptHarness.h"

#include "display/Png.h"
#include "display/QelLayer.h"
#include "resources/PackFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

// Screen size for every harness; a rule image of width W stores x * 4 per column, so its values
// run 0, 4, ... 252 from left to right.
constexpr int32_t W = 64;
constexpr int32_t H = 48;

// Fills a w by h surface of the given format from the callback, one pixel at a time, and returns
// the PNG bytes. For the grey format only the low byte of each value is stored. The create and
// Encode calls report success as false or not Failed, and the EXPECTs only record a failure.
std::string Png(int32_t w, int32_t h, int32_t format, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    CSurface s;
    EXPECT_FALSE(s.create(w, h, format, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            uint8_t* p = s.getRow(y) + x * s.getBytesPerPixel();
            if (format == SURFACE_FORMAT_GREY)
                *p = static_cast<uint8_t>(v);
            else
                std::memcpy(p, &v, 4);
        }
    std::string out;
    EXPECT_FALSE(CPng().Encode(&s, -1, CPng::TextMap(), out).Failed());
    return out;
}

// Built during static initialisation, before any test runs, and shared read-only by every harness.
const std::string kRed = Png(W, H, SURFACE_FORMAT_RGB, [](int32_t, int32_t) { return 0xFFFF0000u; });
const std::string kBlue = Png(W, H, SURFACE_FORMAT_RGB, [](int32_t, int32_t) { return 0xFF0000FFu; });
// Rule value 4x: dark on the left, so the left switches first.
const std::string kRule = Png(W, H, SURFACE_FORMAT_GREY, [](int32_t x, int32_t) { return uint32_t(x * 4); });
// The same ramp in RGB, and at half width in kRuleSmall: rule images that
// BadRuleImagesStartNothing expects to be refused.
const std::string kRuleRgb =
    Png(W, H, SURFACE_FORMAT_RGB, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x * 4); });
const std::string kRuleSmall = Png(W / 2, H, SURFACE_FORMAT_GREY, [](int32_t x, int32_t) { return uint32_t(x * 4); });

// Normal blend of an opaque red destination with blue at source alpha sa.
uint32_t RedUnderBlue(int32_t sa)
{
    // Computes dst + ((src - dst) * sa >> 8) for each channel, with green at 0 and no alpha byte,
    // to match Pixel. With sa 127 and an arithmetic shift, red is 255 + (-32385 >> 8) = 128 and
    // blue is 32385 >> 8 = 126. With sa 255, red is 0 and blue is 254, so a fully shown pixel
    // never reaches 0x0000FF.
    int32_t r = 255 + (((0 - 255) * sa) >> 8);
    int32_t b = 0 + (((255 - 0) * sa) >> 8);
    return static_cast<uint32_t>(r << 16 | b);
}

// Serves the script as main.iet alongside the generated images, decoded as UTF-8 on a W by H
// screen.
CScriptHarness Game(const std::string& script)
{
    return CScriptHarness({{"main.iet", script},
                           {"red.png", kRed},
                           {"blue.png", kBlue},
                           {"rule.png", kRule},
                           {"rule24.png", kRuleRgb},
                           {"rulesmall.png", kRuleSmall}},
                          "utf-8", W, H);
}

// Red is flipped in as the current picture, then blue is loaded into the same layer without a
// flip, so blue is the scene the transition reveals.
const char kScene[] = "[lyc id=bg file=red.png][flip][lyc id=bg file=blue.png]";

} // namespace

TEST(Transition, CrossFadeIsHalfWayAtHalfTimeAndCompleteAfter)
{
    // With input=0 the wait is timed, STATE_TIMED_WAIT, and not the skippable STATE_TRANSITION of
    // the next test.
    CScriptHarness h = Game(std::string(kScene) + "[trans type=1 time=500 input=0][var name=f.done data=1][stop]");
    h.Frame(16); // trans registers its tween
    EXPECT_EQ(h.script->GetState(), STATE_TIMED_WAIT);
    EXPECT_EQ(h.Pixel(10, 10), 0xFF0000u);
    h.Frame(16); // the tween starts: alpha 0
    EXPECT_EQ(h.Pixel(10, 10), 0xFF0000u);
    h.Frame(250); // alpha 127 (255 * 250 / 500 truncated)
    EXPECT_EQ(h.Pixel(10, 10), RedUnderBlue(127));
    EXPECT_NEAR(int(h.Pixel(10, 10) >> 16), 128, 1);
    EXPECT_NEAR(int(h.Pixel(10, 10) & 0xFF), 127, 1);
    EXPECT_EQ(h.Var("f.done"), "");
    // 500 ms have now passed since the tween started, which is the whole time.
    h.Frame(250); // past the end: flipped, the wait is over
    EXPECT_EQ(h.Pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(h.Var("f.done"), "1");
    // Nothing of the transition remains active once it has finished.
    EXPECT_FALSE(h.screen->GetTransition()->IsActive());
}

TEST(Transition, ClickEndsASkippableTransitionWithTheNewScene)
{
    // Without input=0 the transition can be skipped, and the state is STATE_TRANSITION.
    CScriptHarness h = Game(std::string(kScene) + "[trans type=1 time=5000][var name=f.done data=1][stop]");
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_TRANSITION);
    h.Frame(100);
    EXPECT_NE(h.Pixel(10, 10), 0x0000FFu);
    h.platform.SetMousePosition(5, 5);
    // Key 1 is held for a single frame and released before any later frame, so only one press is
    // seen.
    h.platform.SetKeyDown(1, true);
    h.Frame(16);
    h.platform.SetKeyDown(1, false);
    EXPECT_EQ(h.Pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(h.Var("f.done"), "1");
    // The skip is recorded in s.clickskip.
    EXPECT_EQ(h.Var("s.clickskip"), "1");
}

TEST(Transition, RuleWipeEdges)
{
    {
        CScriptHarness h = Game(std::string(kScene) + "[trans type=2 time=1000 vague=0 rule=rule.png input=0][stop]");
        h.Frame(16);
        h.Frame(16);
        h.Frame(500); // threshold 127: rule values up to 127 (x <= 31) show the new scene
        // A mask of 255 gives source alpha 255, which the blend takes as 255/256.
        const uint32_t shown = RedUnderBlue(255);
        // Column 31 has rule value 124, which is at or below 127; column 32 has 128, which is
        // above it.
        EXPECT_EQ(h.Pixel(31, 5), shown);
        EXPECT_EQ(h.Pixel(32, 5), 0xFF0000u);
        for (int32_t x = 0; x < W; ++x) {
            uint32_t p = h.Pixel(x, 20);
            EXPECT_TRUE(p == shown || p == 0xFF0000u) << x; // hard edge, nothing between
        }
    }
    {
        CScriptHarness h = Game(std::string(kScene) + "[trans type=2 time=1000 vague=32 rule=rule.png input=0][stop]");
        h.Frame(16);
        h.Frame(16);
        h.Frame(500); // threshold -32 + 319 / 2 = 127: a soft ramp for rule values 96..158
        for (int32_t x = 0; x < W; ++x) {
            int32_t g = x * 4, t = 127, v = 32;
            // Mirrors the soft edge. For x = 32: g = 128, (159 - 128) * 256 / 64 = 124, and sa =
            // 255 * 125 >> 8 = 124.
            int32_t mask = g <= t - v ? 255 : g >= t + v ? 0 : (t + v - g) * 256 / (2 * v);
            int32_t sa = 255 * (mask + 1) >> 8;
            uint32_t expected = sa == 0 ? 0xFF0000u : RedUnderBlue(sa);
            EXPECT_EQ(h.Pixel(x, 7), expected) << "x " << x << " mask " << mask;
        }
    }
}

TEST(Transition, BadRuleImagesStartNothing)
{
    // An RGB rule, a rule of the wrong width and a missing file must each be refused. The script
    // must still reach the var tag and no transition may be active.
    for (const char* rule : {"rule24.png", "rulesmall.png", "missing.png"}) {
        CScriptHarness h =
            Game(std::string(kScene) + "[trans type=2 time=1000 rule=" + rule + " input=0][var name=f.next data=1]");
        h.Run(3);
        EXPECT_EQ(h.Var("f.next"), "1") << rule;
        EXPECT_FALSE(h.screen->GetTransition()->IsActive()) << rule;
        // Either the rule-size mismatch message or the file-not-found message is enough, whichever
        // the loader reports for this rule.
        bool reported = h.LogHas("エクスターナルトランジション用のルール画像のサイズがスクリーンと一致していないか")
                        || h.LogHas("指定されたファイルは見つからないか、非対応形式です。");
        EXPECT_TRUE(reported) << rule;
    }
}

TEST(Transition, ScreenshotsGoToTheSaveFolder)
{
    // A savess before takess writes nothing. The C++ "\\\\" becomes an escaped backslash in the
    // script, so the value thumb\001 makes a subfolder and gets .png appended. full.png keeps its
    // name without a second extension.
    CScriptHarness h = Game("[savess file=early][lyc id=bg file=red.png][flip][wait time=20][takess]"
                            "[savess file=thumb\\\\001 width=16 height=9][savess file=full.png][stop]");
    h.Run(5);
    EXPECT_FALSE(std::filesystem::exists(h.Dir() / "early.png"));
    ASSERT_TRUE(std::filesystem::exists(h.Dir() / "thumb" / "001.png"));
    CSurface thumb;
    CQelPackFile file;
    // Open resolves the backslash path against the current directory, so it is pointed at the save
    // folder first.
    CDisk::SetCurrentDirectory(CDisk::FromNative(h.Dir().string()));
    ASSERT_FALSE(file.Open("thumb\\001.png"));
    ASSERT_FALSE(CPng().load(&thumb, file));
    EXPECT_EQ(thumb.getWidth(), 16);
    EXPECT_EQ(thumb.getHeight(), 9);
    // The alpha byte is masked off and the centre of the 16x9 thumbnail is compared.
    EXPECT_EQ(thumb.getPixel(CPoint(8, 4)) & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(std::filesystem::exists(h.Dir() / "full.png"));
}

TEST(TweenTags, ScaleTweenRunsInFixedPointAndRecordsItsEnd)
{
    // Scales are 16.16 fixed point: 100 percent is 0x10000, 200 percent is 0x20000, and halfway at
    // 50 ms is 0x18000.
    CScriptHarness h = Game("[lyc id=bg file=red.png][flip][lytween id=bg param=xscale from=100 to=200 msec=100]"
                            "[lytween id=bg param=bogus from=0 to=1 msec=100][stop]");
    h.Frame(16);
    auto layer = h.screen->GetRoot()->FindLayer("bg");
    ASSERT_TRUE(layer);
    EXPECT_EQ(static_cast<IDisplayObject&>(*layer).getXScale(), 0x10000);
    EXPECT_EQ(CTweenRegistry::Instance().size(), 1u); // the unknown param made nothing
    h.Frame(16);
    h.Frame(50);
    EXPECT_EQ(static_cast<IDisplayObject&>(*layer).getXScale(), 0x18000);
    // After 110 ms the value is clamped to the end and the tween leaves the registry.
    h.Frame(60);
    EXPECT_EQ(static_cast<IDisplayObject&>(*layer).getXScale(), 0x20000);
    EXPECT_EQ(CTweenRegistry::Instance().size(), 0u);
    const auto& records = h.script->GetLayerRecords().Get().at("bg");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, "lyprop");
    // The finished tween is recorded as an lyprop holding its end value.
    EXPECT_EQ(records[1].Get("xscale"), "200");
}

TEST(TweenTags, SyncWaitsEndlessRecordsItselfAndDeleteCompletesAtCreationTarget)
{
    // sync=1 holds the script in STATE_TIMED_WAIT until the left tween ends. yoyo=-1 makes the
    // alpha tween run forever.
    CScriptHarness h =
        Game("[lyc id=bg file=red.png][flip][lytween id=bg param=left from=0 to=10 msec=100 sync=1]"
             "[var name=f.after data=1][lytween id=bg param=alpha from=255 to=55 msec=100 yoyo=-1][stop]");
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_TIMED_WAIT);
    h.Frame(16);
    h.Frame(50);
    EXPECT_EQ(h.Var("f.after"), "");
    h.Frame(60);
    EXPECT_EQ(h.Var("f.after"), "1"); // the sync tween's end let the script go on
    const auto& records = h.script->GetLayerRecords().Get().at("bg");
    EXPECT_EQ(records.back().name, "lytween"); // endless: the tag itself
    auto layer = h.screen->GetRoot()->FindLayer("bg");
    h.Frame(16);
    // After 100 ms the alpha tween turns back from 55 toward 255.
    h.Frame(110); // into the reversed phase
    h.Frame(20);
    CScriptBlock del(CScriptBlock::KIND_TAG, 1, "lytweendel");
    del.attributes["id"] = "bg";
    h.script->Execute(del, false);
    EXPECT_EQ(static_cast<IDisplayObject&>(*layer).getAlpha(), 55);
}

TEST(TweenTags, TweensetPlaysTweensOneAfterAnother)
{
    // Inside tweenset only the first tween is registered at first. The second runs only after the
    // first ends.
    CScriptHarness h = Game("[lyc id=bg file=red.png][flip][tweenset][lytween id=bg param=left from=0 to=10 msec=100]"
                            "[lytween id=bg param=top from=0 to=20 msec=100][/tweenset][stop]");
    h.Frame(16);
    auto layer = h.screen->GetRoot()->FindLayer("bg");
    IDisplayObject& o = static_cast<IDisplayObject&>(*layer);
    EXPECT_EQ(CTweenRegistry::Instance().size(), 1u);
    h.Frame(16);
    h.Frame(50);
    EXPECT_EQ(o.getX(), 5);
    EXPECT_EQ(o.getY(), 0);
    h.Frame(50);
    h.Frame(50);
    EXPECT_EQ(o.getX(), 10);
    // 150 ms after the start, left has finished at 10 and top has had 50 of its 100 ms: 20 / 2 =
    // 10.
    EXPECT_EQ(o.getY(), 10);
}

TEST(Transition, ResetCrossFadesToTheRestartedScript)
{
    // On the first pass g.n is 0, so the script sets it to 1, shows red and resets. The restarted
    // script skips the if, flips blue in and copies g.n into f.after, which shows that g.
    // variables survive the reset.
    CScriptHarness h = Game("[lyc id=bg file=blue.png][flip][if estimate=\"g.n == 0\"][var name=g.n data=1]"
                            "[lyc id=bg file=red.png][flip][reset][/if][var name=f.after data=$g.n][stop]");
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_TRANSITION);
    EXPECT_EQ(h.Pixel(3, 3), 0xFF0000u); // the old picture stays while the fade starts
    h.Frame(16);
    // 1010 ms carries the fade from the reset past its end.
    h.Frame(1010);
    h.Frame(16);
    EXPECT_EQ(h.Var("f.after"), "1");
    EXPECT_EQ(h.Pixel(3, 3), 0x0000FFu);
}

TEST(VarTagLayers, LayerInfoListsEveryLayer)
{
    CScriptHarness h = Game("[lyc id=bg file=red.png][lyc id=ui.button file=blue.png]"
                            "[lyprop id=ui.button left=5 top=7 alpha=128 xscale=150 rotate=30 layermode=add]"
                            "[var name=f.map system=get_layer_info style=map][var name=f.list system=get_layer_info]");
    h.Run(2);
    EXPECT_EQ(h.Var("f.map.size"), "3"); // bg, ui and ui.button
    EXPECT_EQ(h.Var("f.map.ui.button.id"), "ui.button");
    EXPECT_EQ(h.Var("f.map.ui.button.left"), "5");
    EXPECT_EQ(h.Var("f.map.ui.button.top"), "7");
    EXPECT_EQ(h.Var("f.map.ui.button.alpha"), "128");
    EXPECT_EQ(h.Var("f.map.ui.button.xscale"), "150");
    // yscale was never set and reports its default of 100. layermode=add reads back as 1.
    EXPECT_EQ(h.Var("f.map.ui.button.yscale"), "100");
    EXPECT_EQ(h.Var("f.map.ui.button.rotate"), "30");
    EXPECT_EQ(h.Var("f.map.ui.button.layermode"), "1");
    // The width comes from the 64-pixel-wide image. The list style is indexed from 0, and bg comes
    // first.
    EXPECT_EQ(h.Var("f.map.bg.width"), "64");
    EXPECT_EQ(h.Var("f.list.size"), "3");
    EXPECT_EQ(h.Var("f.list.0.id"), "bg");
}
