// Pointer events on image layers, run in-process: hit tests through the layer's
// transform and the screen fit, clickable thresholds, penetration, dragging, and
// when handler blocks run at once or wait for the end of a transition.
#include "ScriptHarness.h"

#include "display/Png.h"
#include "display/QelLayer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

std::string Png(int32_t w, int32_t h, int32_t format, uint32_t (*pixel)(int32_t, int32_t))
{
    CSurface s;
    EXPECT_FALSE(s.create(w, h, format, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            std::memcpy(s.getRow(y) + x * 4, &v, 4);
        }
    std::string out;
    EXPECT_FALSE(CPng().Encode(&s, -1, CPng::TextMap(), out).Failed());
    return out;
}

// 40x20 opaque; 40x20 with an opaque left half and a transparent right half.
const std::string kBox = Png(40, 20, SURFACE_FORMAT_RGB, [](int32_t, int32_t) { return 0xFF00FF00u; });
const std::string kHalf =
    Png(40, 20, SURFACE_FORMAT_ARGB, [](int32_t x, int32_t) { return x < 20 ? 0xFFFF0000u : 0x00FF0000u; });

CScriptHarness Game(const std::string& script, int32_t w = 200, int32_t h = 150, int32_t gw = 0, int32_t gh = 0)
{
    return CScriptHarness({{"main.iet", script}, {"box.png", kBox}, {"half.png", kHalf}}, "utf-8", w, h, gw, gh);
}

void Press(CScriptHarness& h, int32_t x, int32_t y, bool down)
{
    h.platform.SetMousePosition(x, y);
    h.platform.SetKeyDown(1, down);
    h.Frame(16);
}

void Click(CScriptHarness& h, int32_t x, int32_t y)
{
    Press(h, x, y, true);
    Press(h, x, y, false);
}

// Records the ids of the dispatched handler blocks instead of running them.
struct SDispatchLog {
    explicit SDispatchLog(CScriptHarness& h)
    {
        h.screen->GetPointerEvents().SetDispatcher([this](const CScriptBlock& b) { ids += b.Get("id") + " "; });
    }
    std::string ids;
};

} // namespace

TEST(PointerEvents, ClicksReachTheLayersTheyShouldInOrder)
{
    // "b" lies over "a"; both cover 20..60 x 20..40 of the game.
    const std::string both =
        "[lyc id=a file=box.png][lyprop id=a left=20 top=20][lyc id=b file=half.png][lyprop id=b left=20 top=20]"
        "[setonclick id=a label=x]";
    struct Case {
        const char* name;
        std::string script;
        int32_t x, y;
        const char* dispatched;
    } cases[] = {
        {"top takes the click", both + "[setonclick id=b label=x]", 25, 25, "b "},
        {"penetration lets it through, top first", both + "[setonclick id=b label=x penetration=1]", 25, 25, "b a "},
        {"penetration 0 is none", both + "[setonclick id=b label=x penetration=0]", 25, 25, "b "},
        {"transparent pixel under the threshold falls through",
         both + "[setonclick id=b label=x][lyprop id=b clickablethreshold=128]", 50, 25, "a "},
        {"opaque pixel over the threshold is taken",
         both + "[setonclick id=b label=x][lyprop id=b clickablethreshold=128]", 25, 25, "b "},
        {"a transparent pixel without a threshold is taken", both + "[setonclick id=b label=x]", 50, 25, "b "},
        {"an invisible layer takes nothing", both + "[setonclick id=b label=x][lyprop id=b visible=0]", 25, 25, "a "},
        {"alpha 0 still reacts", both + "[setonclick id=b label=x][lyprop id=b alpha=0]", 25, 25, "b "},
        {"outside both", both + "[setonclick id=b label=x]", 70, 25, ""},
        {"delonclick removes the handler", both + "[setonclick id=b label=x][delonclick id=b]", 25, 25, "a "},
        {"a draggable layer runs no click handler", both + "[setonclick id=b label=x][lyprop id=b draggable=1]", 25, 25,
         "a "},
    };
    for (const Case& c : cases) {
        CScriptHarness h = Game(c.script + "[flip][stop]");
        ASSERT_FALSE(h.failedToStart);
        h.Frame(16);
        SDispatchLog log(h);
        Click(h, c.x, c.y);
        EXPECT_EQ(log.ids, c.dispatched) << c.name;
    }
}

TEST(PointerEvents, TransformedLayersAreHitWhereTheyAreDrawn)
{
    // 40x20 at (100, 50), twice as wide and turned a quarter clockwise about its
    // corner: drawn over x 80..100, y 50..130 of the game.
    const std::string script =
        "[lyc id=r file=box.png][lyprop id=r left=100 top=50][lyprop id=r anchorx=0 anchory=0 xscale=200 rotate=90]"
        "[setonclick id=r label=x][flip][stop]";
    struct Fit {
        const char* name;
        int32_t w, h, gw, gh;
        float scale, ox, oy; // window = game * scale + offset
    } fits[] = {
        {"unscaled", 200, 150, 0, 0, 1.0f, 0.0f, 0.0f},
        {"letterboxed", 400, 500, 200, 150, 2.0f, 0.0f, 100.0f}, // bars of 100 above and below
        {"pillarboxed", 300, 75, 200, 150, 0.5f, 100.0f, 0.0f},  // bars of 100 left and right
    };
    struct Probe {
        int32_t x, y; // game pixels
        bool hit;
    } probes[] = {
        {90, 120, true},  // inside the turned image
        {82, 52, true},   // near its top-left corner
        {110, 55, false}, // where the unturned image would be
        {150, 60, false}, // inside the unturned box only
        {90, 140, false}, // just past its far end
    };
    for (const Fit& f : fits) {
        for (const Probe& p : probes) {
            CScriptHarness h = Game(script, f.w, f.h, f.gw, f.gh);
            ASSERT_FALSE(h.failedToStart);
            h.Frame(16);
            SDispatchLog log(h);
            const auto wx = static_cast<int32_t>(static_cast<float>(p.x) * f.scale + f.ox);
            const auto wy = static_cast<int32_t>(static_cast<float>(p.y) * f.scale + f.oy);
            Click(h, wx, wy);
            EXPECT_EQ(log.ids, p.hit ? "r " : "") << f.name << " at game " << p.x << "," << p.y;
        }
    }
    // A click on a letterbox bar reaches nothing, even where the layer's rectangle
    // would lie in the unfitted window.
    CScriptHarness h = Game("[lyc id=a file=box.png][lyprop id=a left=0 top=0][setonclick id=a label=x][flip][stop]",
                            400, 500, 200, 150);
    h.Frame(16);
    SDispatchLog log(h);
    Click(h, 5, 5);
    EXPECT_EQ(log.ids, "");
    Click(h, 5, 105);
    EXPECT_EQ(log.ids, "a ");
}

TEST(PointerEvents, RolloverAndRolloutFollowThePointer)
{
    CScriptHarness h =
        Game("[lyc id=a file=box.png][lyprop id=a left=20 top=20][lyc id=b file=box.png][lyprop id=b left=20 top=20]"
             "[setonrollover id=a label=x][setonrollover id=b label=x][setonrollout id=b label=x]"
             "[flip][stop]");
    h.Frame(16);
    SDispatchLog log(h);
    h.platform.SetMousePosition(30, 30);
    h.Frame(16);
    EXPECT_EQ(log.ids, "b "); // one rollover per frame, the top-most
    h.Frame(16);
    EXPECT_EQ(log.ids, "b a "); // the refused one counted as outside and tries again
    h.Frame(16);
    EXPECT_EQ(log.ids, "b a "); // staying inside is no new entry
    h.platform.SetMousePosition(100, 100);
    h.Frame(16);
    EXPECT_EQ(log.ids, "b a b "); // the rollout
}

TEST(PointerEvents, DraggedLayerFollowsThePointerAndEndsOnce)
{
    CScriptHarness h =
        Game("[lyc id=d file=box.png][lyprop id=d left=20 top=20][lyprop id=d draggable=1]"
             "[setonclick id=d label=click call=1][setondragin id=d label=in call=1][setondrag id=d label=drag]"
             "[setondragout id=d label=out call=1][flip]\n*idle\n[stop]\n"
             "*out\n[var name=f.out data=\"$f.out + 1\"][return]\n*click\n[var name=f.click data=1][return]"
             "\n*in\n[var name=f.in data=1][return]\n*drag\n[jump label=idle]");
    h.Frame(16);
    Press(h, 30, 25, true); // grabbed 10, 5 into the layer
    EXPECT_EQ(h.Var("f.in"), "1");
    CQelLayer* node = h.screen->GetRoot()->FindLayer("d").get();
    ASSERT_NE(node, nullptr);
    auto layer = std::dynamic_pointer_cast<CLayer>(node->DisplayedLayer());
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->IsDragging());
    Press(h, 60, 45, true);
    Press(h, 150, 120, true); // well off where the layer started
    EXPECT_EQ(layer->getX(), 140);
    EXPECT_EQ(layer->getY(), 115);
    Press(h, 150, 120, false);
    Press(h, 150, 120, false);
    h.Frame(16);
    EXPECT_FALSE(layer->IsDragging());
    EXPECT_EQ(h.Var("f.out"), "1");
    EXPECT_EQ(h.Var("f.click"), "");
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
    // Drawn where it was dropped.
    EXPECT_EQ(h.Pixel(145, 120), 0x00FF00u);
    EXPECT_EQ(h.Pixel(25, 25), 0u);
}

TEST(PointerEvents, HandlersWaitForTheEndOfATransition)
{
    CScriptHarness h =
        Game("[lyc id=a file=box.png][setonclick id=a label=hit][flip]"
             "[lyc id=b file=half.png][lyprop id=b left=50][trans type=1 time=200][var name=f.after data=1][stop]\n"
             "*hit\n[var name=f.hit data=1][stop]");
    h.Frame(16);
    ASSERT_EQ(h.script->GetState(), STATE_TRANSITION);
    CQelLayer* node = h.screen->GetRoot()->FindLayer("a").get();
    ASSERT_TRUE(node && node->getOnClick());
    // What the layer does when a click is accepted while the transition runs.
    h.screen->GetPointerEvents().Dispatch(*node->getOnClick());
    h.Frame(16);
    EXPECT_EQ(h.Var("f.hit"), "");
    for (int i = 0; i < 20; ++i)
        h.Frame(16);
    EXPECT_EQ(h.Var("f.hit"), "1");
    EXPECT_EQ(h.Var("f.after"), ""); // the handler jumped away when the wait ended
}
