// Composing only the changed areas of the screen: over many frames of random
// scene changes a screen that composes areas shows exactly the frame of one that
// composes everything; the changed areas are joined into disjoint rectangles;
// and a rule wipe blended straight through the rule equals the masked layer it
// replaces. Composing a frame band by band, with an opaque first draw standing in
// for the clearing, equals clearing and replaying every draw in turn.
#include "display/FrameList.h"
#include "display/MainScreen.h"
#include "display/soft/Blend.h"
#include "display/soft/SoftRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace quorvel;

namespace {

// The screen composes through the software renderer at the window size, with a game area of
// gameW×gameH. The renderer, its layer factory and a surface factory are added to the set
// together.
std::unique_ptr<CMainScreen> MakeScreen(int32_t windowW, int32_t windowH, int32_t gameW, int32_t gameH)
{
    auto set = std::make_unique<CGraphicRenderer>();
    auto soft = std::make_unique<CSoftRenderer>(windowW, windowH);
    // The raw pointer is taken before soft is moved into the set, because after the move soft is
    // empty and the layer factory still needs the renderer.
    IGraphicRenderer* r = soft.get();
    EXPECT_FALSE(
        set->add(std::move(soft), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>()).Failed());
    SScreenSettings settings;
    settings.gameWidth = gameW;
    settings.gameHeight = gameH;
    settings.cacheBudget = 0;
    return std::make_unique<CMainScreen>(std::move(set), nullptr, settings);
}

// Random pixels; with alpha, a mix of clear, opaque and partial pixels.
std::shared_ptr<ISurface> RandomSurface(std::mt19937& rng, int32_t w, int32_t h, int32_t format)
{
    auto s = std::make_shared<CSurface>();
    EXPECT_FALSE(s->create(w, h, format, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = rng();
            if (format == SURFACE_FORMAT_ARGB) {
                // The kind changes every 3 columns and every 2 rows. Kind 0 clears alpha, 1 sets
                // it to 0xFF, and 2 keeps the random byte. For example, x 4, y 3 gives (1 + 1) % 3
                // = 2.
                const uint32_t kind = (x / 3 + y / 2) % 3;
                v = (v & 0x00FFFFFFu) | (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : v & 0xFF000000u);
            }
            // One generator draw per pixel, in row order, means that two copies of one generator
            // build identical surfaces.
            if (format == SURFACE_FORMAT_GREY)
                s->getRow(y)[x] = static_cast<uint8_t>(v);
            else
                std::memcpy(s->getRow(y) + x * 4, &v, 4);
        }
    return s;
}

// Returns false if either frame buffer is missing or the sizes differ. Rows are compared one at a
// time for width×4 bytes, so any bytes past a row's pixels are not compared.
bool SameFrame(CMainScreen& a, CMainScreen& b)
{
    ISurface* fa = a.GetFrameBuffer();
    ISurface* fb = b.GetFrameBuffer();
    if (!fa || !fb || fa->getWidth() != fb->getWidth() || fa->getHeight() != fb->getHeight())
        return false;
    for (int32_t y = 0; y < fa->getHeight(); ++y)
        if (std::memcmp(fa->ReadRow(y), fb->ReadRow(y), size_t(fa->getWidth()) * 4) != 0)
            return false;
    return true;
}

// The same scene built and changed on two screens.
struct SScenePair {
    // Index 0 and index 1 hold the two screens, and layers[s] keeps that screen's layers in the
    // order they were created.
    std::unique_ptr<CMainScreen> screens[2];
    std::vector<std::shared_ptr<ILayer>> layers[2];
};

} // namespace

// After MergeAreas clips and joins the rectangles to the 100×100 frame, the test checks their
// count and total area, and checks that no pair overlaps or touches.
TEST(FrameAreas, AreasAreJoinedUntilDisjoint)
{
    struct Case {
        std::vector<CRect> in;
        size_t count; // rectangles after joining
        int64_t area; // their total area
    };
    // The second case gives 225, the area of the 15×15 box around both, not the 175 of their
    // union. The last case clips two 10×10 rects to 5×5 each and drops the zero-width one, leaving
    // 2 rects and 50.
    const Case cases[] = {
        {{CRect(0, 0, 10, 10, true), CRect(20, 20, 10, 10, true)}, 2, 200},
        {{CRect(0, 0, 10, 10, true), CRect(5, 5, 10, 10, true)}, 1, 225},
        // Joining the first two makes a box that reaches the third.
        {{CRect(0, 0, 12, 12, true), CRect(10, 10, 4, 4, true), CRect(12, 0, 2, 2, true)}, 1, 196},
        {{CRect(-5, -5, 10, 10, true), CRect(95, 95, 10, 10, true), CRect(50, 50, 0, 4, true)}, 2, 50},
    };
    for (const Case& c : cases) {
        std::vector<CRect> areas = c.in;
        CFrameList::MergeAreas(areas, 100, 100);
        EXPECT_EQ(areas.size(), c.count);
        int64_t total = 0;
        for (size_t i = 0; i < areas.size(); ++i) {
            total += int64_t(areas[i].getWidth()) * areas[i].getHeight();
            for (size_t j = i + 1; j < areas.size(); ++j) {
                const CRect& a = areas[i];
                const CRect& b = areas[j];
                EXPECT_FALSE(a.getX() <= b.getRight() && b.getX() <= a.getRight() && a.getY() <= b.getBottom()
                             && b.getY() <= a.getBottom());
            }
        }
        EXPECT_EQ(total, c.area);
    }
    // Past the limit the areas become one box.
    std::vector<CRect> many;
    // Forty 1×1 rects from (0,0) to (78,78) are already disjoint. Even so, they come back as the
    // single box around them, 79 pixels each way.
    for (int32_t i = 0; i < 40; ++i)
        many.emplace_back(i * 2, i * 2, 1, 1, true);
    CFrameList::MergeAreas(many, 100, 100);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0], CRect(0, 0, 79, 79, true));
}

// screens[1] redraws everything every frame and serves as the reference, while screens[0] composes
// only its changed areas. Every random change is applied identically to both, and the frames must
// match after each render.
TEST(FrameAreas, PartialCompositionEqualsFullCompositionOverRandomScenes)
{
    // Same size, and pillar-boxed with bars (an integral offset).
    const int32_t windows[][2] = {{96, 64}, {112, 64}};
    for (const auto& window : windows) {
        SCOPED_TRACE(window[0]);
        // Each window size has its own seed, so the two runs play different scenes and each one
        // repeats.
        std::mt19937 rng(1234u + uint32_t(window[0]));
        SScenePair pair;
        for (int s = 0; s < 2; ++s)
            pair.screens[s] = MakeScreen(window[0], window[1], 96, 64);
        pair.screens[1]->SetRedrawAlways(true);
        constexpr int kLayers = 8;
        for (int i = 0; i < kLayers; ++i) {
            const int32_t w = 8 + int32_t(rng() % 40), h = 8 + int32_t(rng() % 30);
            const int32_t format = i % 3 == 0 ? SURFACE_FORMAT_RGB : SURFACE_FORMAT_ARGB;
            // The pixel generator is seeded once and copied for each screen, so both screens get
            // the same surface.
            std::mt19937 pixels(rng());
            // Positions start 8 pixels left of and above the frame, so some layers hang off the
            // top or left edge.
            const int32_t left = int32_t(rng() % 96) - 8, top = int32_t(rng() % 64) - 8;
            for (int s = 0; s < 2; ++s) {
                std::mt19937 copy = pixels;
                auto layer = pair.screens[s]->getLayerFactory()->create();
                layer->setSurface(RandomSurface(copy, w, h, format));
                layer->setLeft(left);
                layer->setTop(top);
                ASSERT_FALSE(pair.screens[s]
                                 ->GetRoot()
                                 ->set("l" + std::to_string(i), std::make_shared<CQelLayer>(layer, nullptr))
                                 .Failed());
                pair.layers[s].push_back(layer);
            }
        }
        for (auto& screen : pair.screens)
            screen->flip();
        int partial = 0;
        for (int frame = 0; frame < 400; ++frame) {
            // One to three changes of one kind or another per frame, some idle frames.
            const int changes = frame % 7 == 0 ? 0 : 1 + int(rng() % 3);
            for (int c = 0; c < changes; ++c) {
                const int i = int(rng() % kLayers);
                const int kind = int(rng() % 10);
                // The value is drawn once and shared by both screens. Masking off the sign bit
                // keeps the remainders non-negative, so value % 7 - 3 stays within -3..3.
                const int32_t value = int32_t(rng() & 0x7FFFFFFFu);
                std::mt19937 pixels(rng());
                for (int s = 0; s < 2; ++s) {
                    ILayer& l = *pair.layers[s][size_t(i)];
                    switch (kind) {
                    case 0:
                    case 1: // small moves, as a tween makes
                        l.setLeft(l.getX() + value % 7 - 3);
                        l.setTop(l.getY() + (value >> 8) % 5 - 2);
                        break;
                    case 2:
                        l.setAlpha(value & 0xFF);
                        break;
                    case 3:
                        l.setVisible(!l.getVisible());
                        break;
                    case 4:
                        // The anchor is set to the layer's centre, so each rotation turns about
                        // the middle of the picture.
                        l.setRotate(value % 360);
                        l.setAnchorX(l.getWidth() / 2);
                        l.setAnchorY(l.getHeight() / 2);
                        break;
                    case 5:
                        // Scales range from 50 to 149 percent.
                        l.setXScale(PercentToFixed(50 + value % 100));
                        break;
                    case 6: { // pixels written in place, as text reveals do
                        std::mt19937 copy = pixels;
                        ISurface& surface = *l.getSurface();
                        // Every layer surface here is RGB or ARGB, so writing four bytes at x * 4
                        // stays inside the row.
                        const int32_t y = int32_t(copy() % uint32_t(surface.getHeight()));
                        const int32_t x = int32_t(copy() % uint32_t(surface.getWidth()));
                        const uint32_t v = copy();
                        std::memcpy(surface.getRow(y) + x * 4, &v, 4);
                        break;
                    }
                    case 7: { // a new picture
                        std::mt19937 copy = pixels;
                        l.setSurface(RandomSurface(copy, 6 + value % 30, 6 + (value >> 8) % 30,
                                                   value & 1 ? SURFACE_FORMAT_RGB : SURFACE_FORMAT_ARGB));
                        break;
                    }
                    case 8:
                        // Modes are value % 5, except that 3 is replaced by LAYER_MODE_NORMAL.
                        l.setLayerMode(value % 5 == 3 ? LAYER_MODE_NORMAL : value % 5);
                        break;
                    default: // the page flips with the layer moved on the pending one
                        // FindLayer looks the layer up by name on the root, not in pair.layers,
                        // before the flip.
                        pair.screens[s]->GetRoot()->FindLayer("l" + std::to_string(i))->setLeft(value % 90);
                        pair.screens[s]->flip();
                        break;
                    }
                }
            }
            // Both screens are updated and then rendered, the same way, before the frames are
            // compared.
            for (auto& screen : pair.screens) {
                screen->update();
                screen->render();
            }
            // A frame counts as partial when its areas are non-empty and are not one rect covering
            // the whole window. In the 112-wide window, that whole rect includes the bars.
            const std::vector<CRect>& areas = pair.screens[0]->GetLastAreas();
            if (!areas.empty() && !(areas.size() == 1 && areas[0] == CRect(0, 0, window[0], window[1], true)))
                ++partial;
            // ASSERT ends this window's run at the first differing frame, which the message names.
            ASSERT_TRUE(SameFrame(*pair.screens[0], *pair.screens[1])) << "frame " << frame;
        }
        // The run composed areas on most frames, not whole frames only.
        EXPECT_GT(partial, 150);
    }
}

// A random draw list is composed into a frame that already holds stale random pixels. Inside each
// area the result must equal clearing to zero and then applying BlendFrameDraw for every draw in
// order; outside the areas the stale pixels must stay.
TEST(FrameAreas, ComposingEqualsClearingAndReplayingEveryDraw)
{
    // A frame wide enough that an area is composed in many bands of rows.
    constexpr int32_t W = 1000, H = 150;
    std::mt19937 rng(31);
    const std::shared_ptr<ISurface> rule = RandomSurface(rng, W, H, SURFACE_FORMAT_GREY);
    const std::shared_ptr<ISurface> rgb = RandomSurface(rng, W, H, SURFACE_FORMAT_RGB);
    const std::shared_ptr<ISurface> argb = RandomSurface(rng, W, H, SURFACE_FORMAT_ARGB);
    for (int round = 0; round < 40; ++round) {
        CFrameList list;
        list.begin();
        const int draws = 1 + int(rng() % 5);
        for (int k = 0; k < draws; ++k) {
            SFrameDraw d;
            // Often the first draw is the whole opaque picture at full opacity,
            // sometimes a later one.
            const bool whole = rng() % (k == 0 ? 2 : 4) == 0;
            d.x0 = whole ? 0 : int32_t(rng() % W);
            d.y0 = whole ? 0 : int32_t(rng() % H);
            // x1 always lies between x0 + 1 and W. For example, x0 990 gives an x1 from 991 to
            // 1000.
            d.x1 = whole ? W : d.x0 + 1 + int32_t(rng() % uint32_t(W - d.x0));
            d.y1 = whole ? H : d.y0 + 1 + int32_t(rng() % uint32_t(H - d.y0));
            // There are W - (x1 - x0) + 1 choices for sx, so the source span always fits inside
            // the 1000-wide source.
            d.sx = int32_t(rng() % uint32_t(W - (d.x1 - d.x0) + 1));
            d.sy = int32_t(rng() % uint32_t(H - (d.y1 - d.y0) + 1));
            // Kinds 0 and 3 draw RGB. Kind 1 draws ARGB with source alpha and a mode from 0 to 2,
            // kind 2 draws ARGB as coverage, and kind 4 draws ARGB with source alpha through the
            // rule.
            const int kind = whole ? 0 : int(rng() % 5);
            d.source = kind == 0 || kind == 3 ? rgb : argb;
            d.srcAlpha = kind == 1 || kind == 4;
            d.coverage = kind == 2;
            d.mode = kind == 1 ? int32_t(rng() % 3) : LAYER_MODE_NORMAL;
            // A whole draw is always at 255, which makes it the opaque full picture that stands in
            // for the clearing.
            d.opacity = whole || rng() % 2 ? 255 : 1 + int32_t(rng() % 255);
            if (kind == 4) {
                d.rule = rule;
                // Thresholds run from -20 to 279 and vague from 0 to 39, so rule draws also fall
                // outside 0..255.
                d.threshold = int32_t(rng() % 300) - 20;
                d.vague = int32_t(rng() % 40);
            }
            list.add(std::move(d));
        }
        std::vector<CRect> areas;
        // Half the rounds compose the whole frame. The rest use three areas in separate row bands:
        // the first ends by row 48 and the second starts at row 50, so the areas never overlap.
        if (rng() % 2)
            areas.emplace_back(0, 0, W, H, true);
        else
            for (int a = 0; a < 3; ++a)
                areas.emplace_back(int32_t(rng() % W), 50 * a + int32_t(rng() % 20), 1 + int32_t(rng() % 400),
                                   1 + int32_t(rng() % 30), true);
        // The stale frame is seeded from rng, so it differs from round to round but repeats with
        // the seed.
        std::mt19937 old(rng());
        const std::shared_ptr<ISurface> got = RandomSurface(old, W, H, SURFACE_FORMAT_RGB);
        CSurface want;
        ASSERT_FALSE(want.create(W, H, SURFACE_FORMAT_RGB, false));
        // want starts as a copy of the stale frame, so pixels outside every area are checked for
        // staying unchanged.
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(want.getRow(y), got->ReadRow(y), size_t(W) * 4);
        list.Compose(*got, areas);
        for (const CRect& r : areas) {
            // Areas may reach past the frame and are clipped here. For example, x 900 with width
            // 400 ends at 1000.
            const int32_t x1 = std::min(r.getX() + r.getWidth(), W), y1 = std::min(r.getY() + r.getHeight(), H);
            for (int32_t y = r.getY(); y < y1; ++y)
                std::memset(want.getRow(y) + size_t(r.getX()) * 4, 0, size_t(x1 - r.getX()) * 4);
            for (const SFrameDraw& d : list.Current())
                BlendFrameDraw(want, d, r.getX(), r.getY(), x1, y1);
        }
        for (int32_t y = 0; y < H; ++y)
            ASSERT_EQ(std::memcmp(got->ReadRow(y), want.ReadRow(y), size_t(W) * 4), 0)
                << "round " << round << " row " << y;
    }
}

// Only screens[0] turns direct rule blending off, and screens[1] keeps its own setting. Every
// pixel path, window, vague and threshold must give the same frame on both screens.
TEST(FrameAreas, RuleWipeThroughTheRuleEqualsTheMaskedLayer)
{
    // A plain screen and a pillar-boxed one (the scene lands 8 pixels in), on
    // every pixel path this processor runs.
    const int32_t windows[][2] = {{64, 48}, {80, 48}};
    // The paths are consecutive values from BLEND_PATH_REFERENCE to BLEND_PATH_AVX2, and any path
    // this processor cannot run is skipped.
    for (int32_t path = BLEND_PATH_REFERENCE; path <= BLEND_PATH_AVX2; ++path) {
        if (!GetBlendRowFunction(path))
            continue;
        SetBlendPath(path);
        for (const auto& window : windows) {
            std::mt19937 rng(77u + uint32_t(window[0]) + uint32_t(path));
            std::unique_ptr<CMainScreen> screens[2];
            // The pictures generator is copied for each screen, so bg and fg match. The rule is
            // drawn from rng and is shared by both screens.
            std::mt19937 pictures(rng());
            const std::shared_ptr<ISurface> rule = RandomSurface(rng, 64, 48, SURFACE_FORMAT_GREY);
            for (int s = 0; s < 2; ++s) {
                screens[s] = MakeScreen(window[0], window[1], 64, 48);
                std::mt19937 copy = pictures;
                auto bg = screens[s]->getLayerFactory()->create();
                bg->setSurface(RandomSurface(copy, 64, 48, SURFACE_FORMAT_RGB));
                ASSERT_FALSE(screens[s]->GetRoot()->set("bg", std::make_shared<CQelLayer>(bg, nullptr)).Failed());
                screens[s]->flip();
                auto fg = screens[s]->getLayerFactory()->create();
                fg->setSurface(RandomSurface(copy, 50, 40, SURFACE_FORMAT_ARGB));
                fg->setLeft(5);
                ASSERT_FALSE(screens[s]->GetRoot()->set("fg", std::make_shared<CQelLayer>(fg, nullptr)).Failed());
            }
            screens[0]->GetTransition()->SetDirectRuleBlend(false); // the masked layer
            // The vague values run from 0 to values past 255, including a width of 1.
            for (const int32_t vague : {0, 1, 7, 32, 255, 300}) {
                for (int s = 0; s < 2; ++s)
                    screens[s]->GetTransition()->BeginRuleWipe(rule, vague);
                // Thresholds start before the wipe begins and end after it has passed, with random
                // steps of 1 to 13. For example, vague 7 runs t from -8 to 263.
                for (int32_t t = -vague - 1; t <= 256 + vague; t += 1 + int32_t(rng() % 13)) {
                    // On thresholds divisible by 3, including negative ones, alpha is set to a
                    // random odd value; the |1 keeps it at least 1. Other thresholds leave alpha
                    // as it was.
                    const int32_t alpha = t % 3 == 0 ? int32_t(rng() % 256) | 1 : -1;
                    for (int s = 0; s < 2; ++s) {
                        screens[s]->GetTransition()->SetThreshold(t);
                        if (alpha >= 0)
                            screens[s]->GetTransition()->setAlpha(alpha);
                        ASSERT_TRUE(screens[s]->render());
                    }
                    ASSERT_TRUE(SameFrame(*screens[0], *screens[1]))
                        << "path " << path << " vague " << vague << " threshold " << t;
                }
                // Each wipe is ended and alpha is put back to 255, so the next vague starts both
                // screens from the same state.
                for (int s = 0; s < 2; ++s) {
                    screens[s]->GetTransition()->end();
                    screens[s]->GetTransition()->setAlpha(255);
                }
            }
        }
    }
}
