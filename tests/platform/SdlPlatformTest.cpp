// The SDL backend with SDL's dummy video driver (set for every test run): window
// bookkeeping, frame presentation and the translation of SDL events.
#include "platform/sdl/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Each test gets a 320x200 resizable window on the dummy driver and an empty event queue. Without
// that driver, every test is skipped.
class SdlPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (!driver || std::strcmp(driver, "dummy") != 0)
            GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
        ASSERT_FALSE(platform.Init().Failed());
        SWindowDesc desc;
        desc.width = 320;
        desc.height = 200;
        desc.style = WINDOW_STYLE_RESIZABLE;
        ASSERT_FALSE(platform.CreateWindow(desc).Failed());
        // The events left over from creating the window are drained, so each test sees only what
        // it pushes.
        SPlatformEvent e;
        while (platform.PollEvent(e)) {
        }
    }
    // SDL_PushEvent takes a non-const pointer and copies the event into its queue; the const_cast
    // only satisfies that signature.
    void Push(const SDL_Event& e) { SDL_PushEvent(const_cast<SDL_Event*>(&e)); }
    CSdlPlatform platform;
};

} // namespace

TEST_F(SdlPlatformTest, WindowAndPresentedFrame)
{
    int32_t w = 0, h = 0;
    platform.GetClientSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    std::vector<uint8_t> pixels;
    // No frame is kept until KeepPresentedFrame(true), so reading one before that fails.
    EXPECT_TRUE(platform.GetPresentedFrame(pixels, w, h).Failed());
    platform.KeepPresentedFrame(true);
    std::vector<uint8_t> frame(16 * 8 * 4, 0x7F);
    platform.Present(frame.data(), 16, 8, 16 * 4);
    ASSERT_FALSE(platform.GetPresentedFrame(pixels, w, h).Failed());
    // The kept frame has the presented 16x8 size and bytes, not the window's 320x200.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(pixels, frame);
    EXPECT_GT(platform.GetPhysicalMemory(), 0u);
    // A file URL is refused.
    EXPECT_TRUE(platform.OpenURL("file:///etc/passwd").Failed());
}

TEST_F(SdlPlatformTest, EventTranslation)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2; // two notches at once
    Push(e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    // A flipped wheel reverses the sign, so y = -1 reads as one notch up.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Push(e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    // Holding left Alt sets alt on the Enter press.
    e.key.keysym.mod = KMOD_LALT;
    Push(e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F13; // no virtual key: dropped
    Push(e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 5;
    e.button.y = 6;
    Push(e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    Push(e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    Push(e);

    struct Expect {
        int type;
        int key;
        bool alt;
        int32_t delta;
    };
    // Wheel y = 2 gives two events of +120, and the flipped -1 gives a third. The F13 press does
    // not appear.
    const Expect expected[] = {
        {PLATFORM_EVENT_WHEEL, 0, false, 120},     {PLATFORM_EVENT_WHEEL, 0, false, 120},
        {PLATFORM_EVENT_WHEEL, 0, false, 120},     {PLATFORM_EVENT_KEY_DOWN, 13, true, 0},
        {PLATFORM_EVENT_BUTTON_DOWN, 2, false, 0}, {PLATFORM_EVENT_EXPOSED, 0, false, 0},
        {PLATFORM_EVENT_CLOSE, 0, false, 0},
    };
    std::vector<SPlatformEvent> got;
    SPlatformEvent ev;
    // Only the pushed kinds are compared; moves, focus changes and resizes are skipped however
    // many of them arrive.
    while (platform.PollEvent(ev))
        if (ev.type != PLATFORM_EVENT_MOUSE_MOVE && ev.type != PLATFORM_EVENT_FOCUS_GAINED
            && ev.type != PLATFORM_EVENT_FOCUS_LOST && ev.type != PLATFORM_EVENT_RESIZED)
            got.push_back(ev);
    ASSERT_EQ(got.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, expected[i].type) << i;
        EXPECT_EQ(got[i].key, expected[i].key) << i;
        EXPECT_EQ(got[i].alt, expected[i].alt) << i;
        EXPECT_EQ(got[i].delta, expected[i].delta) << i;
    }
    // The right button's press keeps its x of 5.
    EXPECT_EQ(got[4].x, 5);
}

TEST_F(SdlPlatformTest, BothPresentPathsLetterboxAScaledFrame)
{
    // A 16x8 frame in the 320x200 window: 20 times larger, 160 rows high, with
    // black bars of 20 rows above and below.
    std::vector<uint8_t> frame(16 * 8 * 4);
    // Every pixel is B 0x30, G 0x60, R 0x90, which reads back below as 0x906030.
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 0x30;     // B
        frame[i + 1] = 0x60; // G
        frame[i + 2] = 0x90; // R
        frame[i + 3] = 0xFF;
    }
    // The window is made again after each SetPresentPath, and the active path confirms that the
    // choice took effect.
    for (int path : {PRESENT_SURFACE, PRESENT_TEXTURE}) {
        platform.SetPresentPath(path);
        SWindowDesc desc;
        desc.width = 320;
        desc.height = 200;
        ASSERT_FALSE(platform.CreateWindow(desc).Failed());
        ASSERT_EQ(platform.GetActivePresentPath(), path);
        const int64_t before = platform.GetPresentCount();
        platform.Present(frame.data(), 16, 8, 16 * 4);
        platform.Present(frame.data(), 16, 8, 16 * 4);
        EXPECT_EQ(platform.GetPresentCount(), before + 2);
        // Pixels are checked only for the surface path, by reading the window surface.
        if (path != PRESENT_SURFACE)
            continue;
        SDL_Surface* out = SDL_GetWindowSurface(platform.GetSdlWindow());
        ASSERT_TRUE(out);
        auto pixel = [&](int x, int y) {
            Uint8 r = 0, g = 0, b = 0;
            Uint32 v = 0;
            // Four bytes are read per pixel, and SDL_GetRGB turns them into a colour through the
            // surface's own format.
            std::memcpy(&v, static_cast<uint8_t*>(out->pixels) + y * out->pitch + x * 4, 4);
            SDL_GetRGB(v, out->format, &r, &g, &b);
            return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        };
        // Rows 0 to 19 and 180 to 199 are bars and rows 20 to 179 are the picture. Columns 0, 160
        // and 319 show that 16 columns scaled by 20 fill all 320.
        for (int x : {0, 160, 319}) {
            EXPECT_EQ(pixel(x, 0), 0u) << x;
            EXPECT_EQ(pixel(x, 19), 0u) << x;
            EXPECT_EQ(pixel(x, 20), 0x906030u) << x;
            EXPECT_EQ(pixel(x, 179), 0x906030u) << x;
            EXPECT_EQ(pixel(x, 180), 0u) << x;
            EXPECT_EQ(pixel(x, 199), 0u) << x;
        }
    }
}

TEST_F(SdlPlatformTest, ScriptedCloseArrivesAsAWindowClose)
{
    // A close is set for frame 3, so frame 2 delivers nothing and frame 3 delivers a close event.
    platform.SetCloseFrames({3});
    SPlatformEvent ev;
    platform.PrepareFrame(2);
    EXPECT_FALSE(platform.PollEvent(ev));
    platform.PrepareFrame(3);
    ASSERT_TRUE(platform.PollEvent(ev));
    EXPECT_EQ(ev.type, PLATFORM_EVENT_CLOSE);
}
