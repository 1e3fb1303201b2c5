// The latch that keeps presses and releases between two input samples: each sample
// moves a key one change on, so no tap is lost and no two taps merge.
#include "platform/Input.h"
#include "platform/KeyLatch.h"
#include "platform/sdl/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quorvel;

TEST(KeyLatch, EveryTapIsSeenOnce)
{
    // gaps: the events before each sample ('D' press, 'U' release); reads: the
    // key's state in each sampled frame ('1' down, '0' up).
    struct Case {
        std::vector<std::string> gaps;
        const char* reads;
    };
    const Case cases[] = {
        {{"DU", "", ""}, "100"},             // a tap inside one frame: one push, then one release
        {{"DUDU", "", "", "", ""}, "10100"}, // two quick clicks stay two
        {{"DUD", "", "", ""}, "1011"},       // press, release, press: the second push follows, still held
        {{"D", "", "U", ""}, "1100"},        // a held key reads as held, then released
        {{"DD", "U", "UU"}, "100"},          // repeats of a held key and releases of an up key change nothing
        {{"DU", "DU", ""}, "1010"},          // a tap in each of two gaps
    };
    for (const Case& c : cases) {
        CKeyLatch latch;
        std::string reads;
        for (size_t frame = 0; frame < std::strlen(c.reads); ++frame) {
            if (frame < c.gaps.size())
                for (char e : c.gaps[frame])
                    e == 'D' ? latch.Press(13) : latch.Release(13);
            latch.Sample();
            reads += latch.IsDown(13) ? '1' : '0';
            EXPECT_FALSE(latch.IsDown(14)); // other keys stay untouched
        }
        EXPECT_EQ(reads, c.reads) << c.gaps[0];
    }
}

TEST(KeyLatch, BurstIsBoundedAndEndsInTheRealState)
{
    CKeyLatch latch;
    for (int i = 0; i < 10000; ++i) {
        latch.Press(1);
        latch.Release(1);
    }
    latch.Press(1);
    // However long the burst, it is reported within a few frames and the key then
    // reads as it really is: down.
    int frames = 0;
    int pushes = 0;
    bool was = false;
    for (; frames < 64; ++frames) {
        latch.Sample();
        pushes += latch.IsDown(1) && !was;
        was = latch.IsDown(1);
    }
    EXPECT_TRUE(latch.IsDown(1));
    EXPECT_GE(pushes, 2);
    EXPECT_LE(pushes, 9);
    EXPECT_FALSE(latch.IsDown(-1));
    EXPECT_FALSE(latch.IsDown(256));
}

// Through the SDL backend (SDL's dummy video driver) and the input state: the
// clicks and taps SDL delivers inside one frame reach the frames as edges.
TEST(KeyLatch, SdlEventsInsideOneFrameBecomeEdges)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::strcmp(driver, "dummy") != 0)
        GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    CSdlPlatform platform;
    ASSERT_FALSE(platform.Init().Failed());
    SWindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    ASSERT_FALSE(platform.CreateWindow(desc).Failed());
    auto button = [](Uint32 type) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    auto key = [](Uint32 type, SDL_Scancode code) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    auto pump = [&] {
        SPlatformEvent ev;
        while (platform.PollEvent(ev)) {
        }
    };
    // Two clicks and one Enter tap, all before one frame; both Shift keys down,
    // then the left one up: Shift stays held.
    button(SDL_MOUSEBUTTONDOWN);
    button(SDL_MOUSEBUTTONUP);
    button(SDL_MOUSEBUTTONDOWN);
    button(SDL_MOUSEBUTTONUP);
    key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    key(SDL_KEYUP, SDL_SCANCODE_RETURN);
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    pump();
    CInput input(platform);
    const int32_t P = CInput::KEY_PRESSED, H = CInput::KEY_HELD, R = CInput::KEY_RELEASED, U = CInput::KEY_UP;
    const int32_t left[] = {P, R, P, R, U};
    const int32_t enter[] = {P, R, U, U, U};
    const int32_t shift[] = {P, H, H, H, H};
    for (int frame = 0; frame < 5; ++frame) {
        input.Update(1000 + 16 * static_cast<uint32_t>(frame));
        EXPECT_EQ(input.GetKeyState(1), left[frame]) << "frame " << frame;
        EXPECT_EQ(input.GetKeyState(13), enter[frame]) << "frame " << frame;
        EXPECT_EQ(input.GetKeyState(16), shift[frame]) << "frame " << frame;
    }
}
