// The screen: fitting the game into the window (same size, pillar-box, letterbox,
// side cut) with the pointer mapping, clearing, and the composed frame.
#include "display/MainScreen.h"
#include "display/soft/SoftRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quorvel;

namespace {

// Builds a screen over one software renderer sized to the window, with game size, side cut and a
// zero cache budget taken from the arguments.
std::unique_ptr<CMainScreen> MakeScreen(int32_t windowW, int32_t windowH, int32_t gameW, int32_t gameH, bool sideCut)
{
    auto set = std::make_unique<CGraphicRenderer>();
    auto soft = std::make_unique<CSoftRenderer>(windowW, windowH);
    // The raw pointer is taken before the move, because once soft is moved into the set it is
    // empty; the layer factory keeps this pointer.
    IGraphicRenderer* r = soft.get();
    // EXPECT rather than ASSERT, so a failed add is reported but a screen is still returned.
    EXPECT_FALSE(
        set->add(std::move(soft), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>()).Failed());
    SScreenSettings settings;
    settings.gameWidth = gameW;
    settings.gameHeight = gameH;
    settings.sideCut = sideCut;
    settings.cacheBudget = 0;
    // The screen owns the renderer set from here on; its second argument is null in every test
    // here.
    return std::make_unique<CMainScreen>(std::move(set), nullptr, settings);
}

} // namespace

TEST(Screen, FitToWindow)
{
    struct Case {
        int32_t ww, wh, gw, gh;
        bool sideCut;
        float scale, offsetX, offsetY, inputScale;
        bool bars;
        int32_t barW, barH, bar2X, bar2Y;
    };
    // Each row gives the window size, the game size, side cut and the expected scale, offsets,
    // input scale, bar visibility and bar geometry. Pillar-box: the 800x600 game fits a 1600x600
    // window at scale 1, leaving 800 columns split into two bars 400 wide. The game then starts at
    // x 400, and the second bar starts at 400 + 800 = 1200. With side cut the width is filled at
    // scale 2, so the game is 1200 high and offsetY = (600 − 1200) / 2 = −300, with input scale 1
    // / 2.
    const Case cases[] = {
        {800, 600, 800, 600, false, 1.0f, 0, 0, 1.0f, false, 0, 0, 0, 0},          // same size
        {1600, 600, 800, 600, false, 1.0f, 400, 0, 1.0f, true, 400, 600, 1200, 0}, // pillar-box
        {1600, 600, 800, 600, true, 2.0f, 0, -300, 0.5f, false, 0, 0, 0, 0},       // side cut: crop top and bottom
        {800, 1200, 800, 600, false, 1.0f, 0, 300, 1.0f, true, 800, 300, 0, 900},  // letterbox
        {1600, 1200, 800, 600, false, 2.0f, 0, 0, 0.5f, false, 0, 0, 0, 0},        // same ratio
        {1000, 600, 800, 600, false, 1.0f, 100, 0, 1.0f, true, 100, 600, 900, 0},
    };
    for (const Case& c : cases) {
        auto screen = MakeScreen(c.ww, c.wh, c.gw, c.gh, c.sideCut);
        // Sentinels of −1 show whether the listener was never called by fitToWindow.
        float mappedScale = -1, mappedX = -1, mappedY = -1;
        // The listener must get the input scale and the same offsets the getters report.
        screen->SetInputMappingListener([&](float s, float x, float y) {
            mappedScale = s;
            mappedX = x;
            mappedY = y;
        });
        screen->fitToWindow();
        SCOPED_TRACE(std::to_string(c.ww) + "x" + std::to_string(c.wh) + (c.sideCut ? " side cut" : ""));
        EXPECT_FLOAT_EQ(screen->GetScreenScale(), c.scale);
        EXPECT_FLOAT_EQ(screen->GetOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(screen->GetOffsetY(), c.offsetY);
        EXPECT_FLOAT_EQ(screen->GetInputScale(), c.inputScale);
        EXPECT_FLOAT_EQ(mappedScale, c.inputScale);
        EXPECT_FLOAT_EQ(mappedX, c.offsetX);
        EXPECT_FLOAT_EQ(mappedY, c.offsetY);
        EXPECT_EQ(screen->AreBarsVisible(), c.bars);
        // A game point (10, 10) must land at offset + 10 × scale. In the pillar-box case that is
        // (410, 10), so the screen matrix scales and then translates.
        float x, y;
        screen->GetScreenMatrix().transformPoint(10, 10, x, y);
        EXPECT_FLOAT_EQ(x, c.offsetX + 10 * c.scale);
        EXPECT_FLOAT_EQ(y, c.offsetY + 10 * c.scale);
        // Bar geometry is checked only when bars are shown: the size of the first bar and the
        // position of the second.
        if (c.bars) {
            EXPECT_EQ(screen->GetBar(0)->getSurface()->getWidth(), c.barW);
            EXPECT_EQ(screen->GetBar(0)->getSurface()->getHeight(), c.barH);
            EXPECT_EQ(screen->GetBar(1)->getX(), c.bar2X);
            EXPECT_EQ(screen->GetBar(1)->getY(), c.bar2Y);
        }
    }
}

TEST(Screen, RenderClearsAndComposes)
{
    // The 20x10 game is centred in 40x10 at scale 1, so game pixels are x 10..29 and the bars
    // cover x 0..9 and 30..39.
    auto screen = MakeScreen(40, 10, 20, 10, false); // pillar-box: bars 10 wide
    ISurface* frame = screen->GetFrameBuffer();
    ASSERT_TRUE(frame);
    // A new screen starts with two frames left to clear, and each render lowers the count until it
    // reaches zero.
    EXPECT_EQ(screen->GetFramesLeftToClear(), 2);
    // A marker colour, so a clear shows as a change to 0.
    frame->fill(0xFF123456u);
    screen->render();
    EXPECT_EQ(screen->GetFramesLeftToClear(), 1);
    // The whole pixel is compared here, alpha included; later checks mask with 0xFFFFFF and
    // compare colour only.
    EXPECT_EQ(frame->getPixel(CPoint(20, 5)), 0u); // cleared to black

    // An opaque white game-sized layer lands between the bars.
    auto surface = std::make_shared<CSurface>();
    surface->create(20, 10, SURFACE_FORMAT_RGB, false);
    surface->fill(0xFFFFFFFFu);
    auto layer = screen->getLayerFactory()->create();
    layer->setSurface(surface);
    // The layer is put in the root under "bg", and flip comes before the renders that check the
    // result.
    ASSERT_FALSE(screen->GetRoot()->set("bg", std::make_shared<CQelLayer>(layer, nullptr)).Failed());
    screen->flip();
    screen->render();
    screen->render();
    EXPECT_EQ(screen->GetFramesLeftToClear(), 0);
    // Window x 15 is game x 5, inside the white layer.
    EXPECT_EQ(frame->getPixel(CPoint(15, 5)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame->getPixel(CPoint(5, 5)) & 0xFFFFFF, 0u);  // left bar
    EXPECT_EQ(frame->getPixel(CPoint(35, 5)) & 0xFFFFFF, 0u); // right bar
    // The rendered surface is the source object itself: with only an offset, no transformed copy
    // is built.
    EXPECT_EQ(std::dynamic_pointer_cast<CLayer>(layer)->getRendered().get(),
              surface.get()); // an offset alone is a translation

    // With nothing in the tree the frame is cleared every time.
    ASSERT_FALSE(screen->GetRoot()->set("bg", nullptr).Failed());
    screen->flip();
    frame->fill(0xFF123456u);
    screen->render();
    EXPECT_EQ(frame->getPixel(CPoint(20, 5)) & 0xFFFFFF, 0u);

    CSurface shot;
    // The capture has the window's width, 40, not the game's 20.
    screen->capture(&shot);
    EXPECT_EQ(shot.getFormat(), 1);
    EXPECT_EQ(shot.getWidth(), 40);
}

// The left two columns are opaque grey with alpha 0xFF, and the next two are alpha 0x80; x 4..7 of
// the 8x4 screen are covered by nothing.
TEST(Screen, AFrameDependsOnTheSceneAloneNotOnTheLastFrame)
{
    // Blending rounds by the destination: an opaque pixel of an image with alpha
    // and a half-transparent one both come out differently over different old
    // pixels, and the right half is covered by nothing at all.
    auto screen = MakeScreen(8, 4, 8, 4, false);
    ISurface* frame = screen->GetFrameBuffer();
    ASSERT_TRUE(frame);
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(surface->create(4, 4, SURFACE_FORMAT_ARGB, false));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // memcpy writes each 32-bit value in the machine's byte order.
            const uint32_t v = x < 2 ? 0xFF808080u : 0x80406080u;
            std::memcpy(surface->getRow(y) + x * 4, &v, 4);
        }
    auto layer = screen->getLayerFactory()->create();
    layer->setSurface(surface);
    ASSERT_FALSE(screen->GetRoot()->set("ch", std::make_shared<CQelLayer>(layer, nullptr)).Failed());
    screen->flip();

    std::vector<uint32_t> first;
    // The old fills are black, white and two greys just below and just above the middle, so any
    // rounding that depends on the old pixel would show.
    for (const uint32_t old : {0xFF000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu, 0xFF818181u}) {
        frame->fill(old);
        // Invalidate makes render compose again though the scene is unchanged; render reports true
        // when it composed.
        screen->Invalidate();
        ASSERT_TRUE(screen->render());
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                pixels.push_back(frame->getPixel(CPoint(x, y)) & 0xFFFFFFu);
        if (first.empty())
            first = pixels;
        EXPECT_EQ(pixels, first) << "over " << std::hex << old;
        // Index 7 is pixel (7, 0), in the uncovered half.
        EXPECT_EQ(pixels[7], 0u) << "over " << std::hex << old; // uncovered: black
    }
}

// An add of nulls is refused. An empty set has active index −1 and width 0, and init returns true
// when no renderer starts. With an unsized renderer at index 0 and a 4x4 one at index 1, init
// picks index 1 and returns false.
TEST(Screen, RendererSet)
{
    CGraphicRenderer set;
    EXPECT_TRUE(set.add(nullptr, nullptr, nullptr).Failed());
    EXPECT_EQ(set.getActiveIndex(), -1);
    EXPECT_EQ(set.getWidth(), 0);
    EXPECT_TRUE(set.init(nullptr));                   // nothing can start
    set.beginFrame();                                 // and nothing breaks without an active renderer
    auto unsized = std::make_unique<CSoftRenderer>(); // needs a window to size itself
    IGraphicRenderer* u = unsized.get();
    ASSERT_FALSE(
        set.add(std::move(unsized), std::make_unique<CLayerFactory>(u), std::make_unique<CSurfaceFactory>()).Failed());
    auto sized = std::make_unique<CSoftRenderer>(4, 4);
    IGraphicRenderer* s = sized.get();
    ASSERT_FALSE(
        set.add(std::move(sized), std::make_unique<CLayerFactory>(s), std::make_unique<CSurfaceFactory>()).Failed());
    EXPECT_FALSE(set.init(nullptr));
    EXPECT_EQ(set.getActiveIndex(), 1); // the first that starts
    EXPECT_EQ(set.getWidth(), 4);
}

// With no renderer able to start, the screen reports failure. Each later call must return without
// effect, and there is no frame buffer.
TEST(Screen, NoRendererStartsAndNothingBreaks)
{
    auto set = std::make_unique<CGraphicRenderer>();
    auto unsized = std::make_unique<CSoftRenderer>(); // no window, no size: cannot start
    IGraphicRenderer* r = unsized.get();
    ASSERT_FALSE(
        set->add(std::move(unsized), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>()).Failed());
    CMainScreen screen(std::move(set), nullptr, SScreenSettings());
    EXPECT_TRUE(screen.HasFailed());
    screen.update();
    screen.render();
    screen.fitToWindow();
    screen.onWindowChanged();
    CQelLayer::LayerMap collected;
    screen.deleteLayer("a", collected);
    EXPECT_FALSE(screen.GetFrameBuffer());
}

TEST(Screen, TheFocusRingIsDrawnOverTheGameAndLeftOutOfScreenshots)
{
    auto screen = MakeScreen(40, 30, 40, 30, false);
    ISurface* frame = screen->GetFrameBuffer();
    ASSERT_TRUE(frame);
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(surface->create(40, 30, SURFACE_FORMAT_RGB, false));
    surface->fill(0xFF404080u);
    auto layer = screen->getLayerFactory()->create();
    layer->setSurface(surface);
    ASSERT_FALSE(screen->GetRoot()->set("bg", std::make_shared<CQelLayer>(layer, nullptr)).Failed());
    screen->flip();
    // Renders until the count of frames to clear is zero, so the render results checked below
    // reflect only the focus-ring changes.
    while (screen->GetFramesLeftToClear() > 0) // past the frames composed whatever changed
        screen->render();
    auto at = [&](ISurface& s, int32_t x, int32_t y) { return s.getPixel(CPoint(x, y)) & 0xFFFFFFu; };

    // Around the pixels 10..19 x 10..14: white just outside, dark outside that.
    screen->ShowFocusRing(CRect(10, 10, 19, 14, false));
    ASSERT_TRUE(screen->render());
    struct SPixel {
        int32_t x, y;
        uint32_t rgb;
    } const ringed[] = {{6, 12, 0x404080u},  {7, 12, 0x101010u},  {8, 12, 0xFFFFFFu},  {9, 12, 0xFFFFFFu},
                        {10, 12, 0x404080u}, {19, 12, 0x404080u}, {20, 12, 0xFFFFFFu}, {21, 12, 0xFFFFFFu},
                        {22, 12, 0x101010u}, {15, 7, 0x101010u},  {15, 8, 0xFFFFFFu},  {15, 15, 0xFFFFFFu},
                        {15, 17, 0x101010u}, {7, 7, 0x101010u},   {8, 8, 0xFFFFFFu},   {22, 17, 0x101010u}};
    for (const SPixel& p : ringed)
        EXPECT_EQ(at(*frame, p.x, p.y), p.rgb) << p.x << "," << p.y;
    // The same place again is no change: nothing is composed.
    screen->ShowFocusRing(CRect(10, 10, 19, 14, false));
    // The same box twice is no change, so render composes nothing and returns false.
    EXPECT_FALSE(screen->render());

    CSurface shot;
    screen->capture(&shot);
    // The screenshot has the game colour at every ring pixel.
    for (const SPixel& p : ringed)
        EXPECT_EQ(at(shot, p.x, p.y), 0x404080u) << p.x << "," << p.y;

    // A box reaching far out of the window keeps its sides out there.
    screen->ShowFocusRing(CRect(-100000, 20, 100000, 21, false));
    ASSERT_TRUE(screen->render());
    EXPECT_EQ(at(*frame, 0, 18), 0xFFFFFFu);
    EXPECT_EQ(at(*frame, 39, 23), 0xFFFFFFu);
    EXPECT_EQ(at(*frame, 0, 20), 0x404080u);
    EXPECT_LT(screen->GetFocusRing()->GetBox().getWidth(), 100);

    // Hiding the ring restores the game colour where the ring was drawn.
    screen->HideFocusRing();
    ASSERT_TRUE(screen->render());
    EXPECT_EQ(at(*frame, 0, 18), 0x404080u);
    EXPECT_EQ(at(*frame, 8, 12), 0x404080u);
}
