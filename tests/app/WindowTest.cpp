/*
 * Tests the window layer and the application loop against the headless platform, which stands in
 * for the real window system and reports the results back through its getters. The window tests
 * cover aspect-keeping resize arithmetic, the resize event path, message hook order, fitting the
 * window to the desktop at creation, and returning from fullscreen. The CQuorvel tests plug in a
 * recording frame and drive the loop with scripted input, reading back the frame count, exit
 * handling and what the frame logged. CreateWithFitting and Create return true on failure, so
 * success is asserted as false. QuorvelTest's TearDown destroys the application, then the input
 * and variable singletons.
 */
#include "app/Quorvel.h"
#include "app/Window.h"
#include "base/DynamicVariables.h"
#include "platform/Input.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Window, KeepAspectWhileSizing)
{
    // An 800x600 game (ratio stored as a float slightly above 4/3) with a 16x39 frame.
    const float aspect = 800.0f / 600.0f;
    const int32_t fw = 16, fh = 39;
    const SWindowRect current{100, 100, 100 + 800 + fw, 100 + 600 + fh};
    // heightDrivenBefore and heightDrivenAfter are the mode that KeepAspectWhileSizing reads and
    // updates through its last argument, which lets a later drag follow the earlier one.
    struct Case {
        int edge;
        SWindowRect proposed;
        bool heightDrivenBefore;
        SWindowRect expected;
        bool heightDrivenAfter;
    };
    // Rects are outer bounds, so each client size is the rect size less fw or fh. In the
    // height-driven top-left case, the client height is 739 - 0 - 39 = 700, and 700 * 4/3
    // truncates to 933, so left = 916 - 933 - 16 = -33.
    const Case cases[] = {
        // Right edge dragged to a client width of 1000: the height becomes 749.
        {SIZING_RIGHT, {100, 100, 100 + 1000 + fw, 739}, false, {100, 100, 1116, 100 + 749 + fh}, false},
        // Top-left corner: the top edge moves (900 / ratio = 674.99998, truncated).
        {SIZING_TOPLEFT, {0, 90, 916, 739}, false, {0, 739 - 674 - fh, 916, 739}, false},
        // Bottom edge after a width-driven resize: the width follows the height.
        {SIZING_BOTTOM, {100, 100, 916, 100 + 300 + fh}, false, {100, 100, 100 + 400 + fw, 100 + 300 + fh}, true},
        // Left edge dragged while height-driven with top and bottom unchanged: width-driven again.
        {SIZING_LEFT, {0, 100, 916, 739}, true, {0, 100, 916, 100 + 674 + fh}, false},
        // Height-driven, top-left corner: the left edge moves.
        {SIZING_TOPLEFT, {100, 0, 916, 739}, true, {916 - 933 - fw, 0, 916, 739}, true},
        // Width-driven drag of the top edge changes nothing.
        {SIZING_TOP, {90, 50, 916, 739}, false, {90, 50, 916, 739}, false},
    };
    for (const Case& c : cases) {
        SWindowRect r = c.proposed;
        bool heightDriven = c.heightDrivenBefore;
        // r is adjusted in place and heightDriven is rewritten; current is the window before the
        // drag.
        KeepAspectWhileSizing(r, current, c.edge, fw, fh, aspect, heightDriven);
        EXPECT_EQ(r.left, c.expected.left) << "edge " << c.edge;
        EXPECT_EQ(r.top, c.expected.top) << "edge " << c.edge;
        EXPECT_EQ(r.right, c.expected.right) << "edge " << c.edge;
        EXPECT_EQ(r.bottom, c.expected.bottom) << "edge " << c.edge;
        EXPECT_EQ(heightDriven, c.heightDrivenAfter) << "edge " << c.edge;
    }
}

TEST(Window, ResizedWindowKeepsItsAspect)
{
    CHeadlessPlatform platform;
    CGameWindow window(platform);
    ASSERT_FALSE(window.CreateWithFitting(SWindowDesc::kCentered, SWindowDesc::kCentered, 800, 600, "Quorvel", "",
                                          WINDOW_STYLE_RESIZABLE));
    window.SetAspectKept(true);
    struct Step {
        int32_t w, h;
        int32_t expectW, expectH;
    };
    // In the second step 900 * 4/3 is exactly 1200. The third step drags only the width back to
    // 640, so the width drives again: 640 / ratio is just under 480 and truncates to 479.
    const Step steps[] = {
        {1000, 600, 1000, 749}, // wider: the height follows
        {1000, 900, 1200, 900}, // then taller: the width follows
        {640, 900, 640, 479},
    };
    for (const Step& s : steps) {
        // The drag is simulated by moving the platform window first; the window then has to
        // correct it when the resize event is dispatched.
        platform.SetWindowBounds(100, 100, s.w, s.h); // the user's drag
        SPlatformEvent e;
        e.type = PLATFORM_EVENT_RESIZED;
        e.x = s.w;
        e.y = s.h;
        window.Dispatch(e);
        int32_t w = 0, h = 0;
        // The result is read from the platform, so this checks that the corrected size was pushed
        // back to it.
        platform.GetClientSize(w, h);
        EXPECT_EQ(w, s.expectW) << s.w << "x" << s.h;
        EXPECT_EQ(h, s.expectH) << s.w << "x" << s.h;
    }
}

TEST(Window, MessageHooksRunInIdOrderUntilOneStops)
{
    CHeadlessPlatform platform;
    CWindow window(platform);
    std::string order;
    // A hook returning true lets dispatch go on to the next id; returning false stops the chain
    // there.
    window.AddMessageHook(20, [&](const SPlatformEvent&, int64_t&) {
        order += "20";
        return false;
    });
    window.AddMessageHook(5, [&](const SPlatformEvent&, int64_t&) {
        order += "5";
        return true;
    });
    window.AddMessageHook(30, [&](const SPlatformEvent&, int64_t&) {
        order += "30";
        return true;
    });
    // A hook may remove another one while messages are dispatched.
    window.AddMessageHook(10, [&](const SPlatformEvent&, int64_t&) {
        order += "10";
        window.RemoveMessageHook(20);
        return true;
    });
    SPlatformEvent text;
    text.type = PLATFORM_EVENT_TEXT;
    window.Dispatch(text);
    // Hook 10 removed hook 20 before its turn, so 20 never ran. Hooks 5, 10 and 30 all return
    // true, so every remaining hook ran in ascending id order, not in the order they were added.
    EXPECT_EQ(order, "51030");
    order.clear();
    window.AddMessageHook(20, [&](const SPlatformEvent&, int64_t&) {
        order += "20";
        return false;
    });
    window.RemoveMessageHook(10);
    window.Dispatch(text);
    // Hook 10 is gone and the re-added hook 20 returns false, so hook 30 is never reached.
    EXPECT_EQ(order, "520");
}

TEST(Window, CreationCentresAndFitsTheDesktop)
{
    CHeadlessPlatform platform;
    platform.SetDesktopSize(1024, 768);
    platform.SetFrameSize(WINDOW_STYLE_FIXED, 6, 29);
    {
        CGameWindow window(platform);
        ASSERT_FALSE(window.CreateWithFitting(SWindowDesc::kCentered, SWindowDesc::kCentered, 800, 600, "Quorvel", "",
                                              WINDOW_STYLE_FIXED));
        // The outer size is 806x629 with the 6x29 frame, giving x = 109 and y = 69.
        EXPECT_EQ(window.GetX(), (1024 - 806) / 2);
        EXPECT_EQ(window.GetY(), (768 - 629) / 2);
        // The window is the main window only while it exists; leaving the block clears it.
        EXPECT_EQ(CWindow::GetMainWindow(), &window);
    }
    EXPECT_EQ(CWindow::GetMainWindow(), nullptr);

    // 1280x720 does not fit: the usable width (1018) with the 16:9 height, at x 0,
    // centred vertically.
    CGameWindow window(platform);
    ASSERT_FALSE(window.CreateWithFitting(SWindowDesc::kCentered, SWindowDesc::kCentered, 1280, 720, "Quorvel", "",
                                          WINDOW_STYLE_FIXED));
    // The usable width is 1024 - 6 = 1018, and 1018 * 720 / 1280 = 572.625, which becomes 573.
    EXPECT_EQ(window.GetWidth(), 1018);
    EXPECT_EQ(window.GetHeight(), 573);
    EXPECT_EQ(window.GetX(), 0);
    // This centres on the client height 573: (768 - 573) / 2 = 97.
    EXPECT_EQ(window.GetY(), (768 - 573) / 2);

    // A tall game fits by height.
    int32_t x, y, w, h;
    // The arguments are the game size, the desktop size and the frame size; the last four are
    // outputs. The usable height is 768 - 29 = 739, so the height is the limit.
    FitToDesktop(600, 1200, 1024, 768, 6, 29, x, y, w, h);
    EXPECT_EQ(h, 739);
    EXPECT_EQ(w, 370); // floor(0.5 * 739 + 0.5)
    EXPECT_EQ(y, 0);
    EXPECT_EQ(x, (1024 - 370) / 2);

    // The plain window refuses what does not fit.
    CWindow plain(platform);
    // Create returns true here because a 1280x720 window does not fit, whereas CreateWithFitting
    // shrinks it.
    EXPECT_TRUE(
        plain.Create(SWindowDesc::kCentered, SWindowDesc::kCentered, 1280, 720, "Quorvel", "", WINDOW_STYLE_FIXED));
}

TEST(Window, FullscreenToggleReturnsToTheCreationPlace)
{
    CHeadlessPlatform platform;
    CGameWindow window(platform);
    ASSERT_FALSE(window.CreateWithFitting(40, 50, 800, 600, "Quorvel", "", WINDOW_STYLE_RESIZABLE));
    // The user's move and resize change the bounds, but leaving fullscreen below restores 40,50
    // and 800x600 from creation, not 300,300 and 1000x750.
    platform.SetWindowBounds(300, 300, 1000, 750); // the user moved and resized it
    window.ToggleFullscreen();
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_TRUE(platform.IsFullscreen());
    EXPECT_EQ(window.GetX(), 0);
    int32_t w, h;
    platform.GetClientSize(w, h);
    EXPECT_EQ(w, 1920);
    window.ToggleFullscreen();
    EXPECT_FALSE(platform.IsFullscreen());
    int32_t x, y;
    platform.GetWindowPosition(x, y);
    platform.GetClientSize(w, h);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(platform.GetStyle(), WINDOW_STYLE_RESIZABLE);
}

namespace {

// Records what the application asks of the screen and the interpreter.
class CRecordingFrame : public IEngineFrame {
public:
    // Create fails when failCreate is set.
    CStatus Create(CQuorvel&, IPlatform&) override { return CStatus::FromFailed(failCreate); }
    bool IsSoftwareRenderer() const override { return software; }
    CStatus Start() override { return CStatus::Ok(); }
    void UpdateScreen() override { log += "S"; }
    void UpdateInterpreter(uint32_t t) override
    {
        log += "I";
        times.push_back(t);
        // A quitAtFrame of zero never quits. Otherwise the state switches to quit during that
        // interpreter update.
        if (quitAtFrame && ++frames == quitAtFrame)
            state = kStateQuit;
    }
    void Render() override { log += "R"; }
    int GetState() const override { return state; }
    void ExitHandling() override { ++exitHandlings; }
    void AdaptToClientSize(int32_t w, int32_t h) override { adapted = std::to_string(w) + "x" + std::to_string(h); }

    bool failCreate = false;
    bool software = false;
    int quitAtFrame = 0;
    int frames = 0;
    int state = 0;
    int exitHandlings = 0;
    std::string log;
    std::string adapted;
    std::vector<uint32_t> times;
};

class QuorvelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        app.reset();
        CInput::Destroy();
        CDynamicVariables::Destroy();
    }
    // The returned pointer is owned by app and stays valid until app is reset. created is stored
    // negated because CreateWithFitting returns true on failure.
    CRecordingFrame* Make(const SLaunchOptions& options = SLaunchOptions(), int32_t width = 640, int32_t height = 480)
    {
        auto frame = std::make_unique<CRecordingFrame>();
        CRecordingFrame* raw = frame.get();
        app = std::make_unique<CQuorvel>(platform, std::move(frame), options);
        created = !app->CreateWithFitting(SWindowDesc::kCentered, SWindowDesc::kCentered, width, height, "Quorvel", "",
                                          WINDOW_STYLE_RESIZABLE);
        return raw;
    }
    CHeadlessPlatform platform;
    std::unique_ptr<CQuorvel> app;
    bool created = false;
};

} // namespace

TEST_F(QuorvelTest, QuitStateEndsTheLoopWithoutExitHandling)
{
    CRecordingFrame* f = Make();
    ASSERT_TRUE(created);
    f->quitAtFrame = 3;
    app->Run();
    // Each frame logs screen, interpreter and render. Quitting in the third interpreter update
    // still lets that frame render, and quitting this way skips exit handling.
    EXPECT_EQ(f->log, "SIRSIRSIR");
    EXPECT_EQ(f->exitHandlings, 0);
    EXPECT_EQ(app->GetFrameCount(), 3u);
}

TEST_F(QuorvelTest, CloseRunsExitHandlingOnce)
{
    SLaunchOptions options;
    options.frameLimit = true;
    options.frames = 4;
    CRecordingFrame* f = Make(options);
    ASSERT_TRUE(created);
    // The user closes the window just as the frame limit is reached.
    CInputScript script;
    // The close event is scheduled for frame 5, but the limit stops the run after frame 4. Exit
    // handling still runs exactly once.
    ASSERT_FALSE(script.Parse("5 close\n", "test").Failed());
    platform.SetInputScript(script);
    app->Run();
    EXPECT_EQ(app->GetFrameCount(), 4u);
    EXPECT_EQ(f->exitHandlings, 1);
}

TEST_F(QuorvelTest, FrameLimitAndFastMode)
{
    SLaunchOptions options;
    options.frameLimit = true;
    options.frames = 120;
    CRecordingFrame* f = Make(options);
    ASSERT_TRUE(created);
    CInputScript script;
    // Ctrl is held from frame 30 until frame 90, which turns on fast mode.
    ASSERT_FALSE(script.Parse("30 down ctrl\n90 up ctrl\n", "test").Failed());
    platform.SetInputScript(script);
    app->Run();
    EXPECT_EQ(app->GetFrameCount(), 120u);
    EXPECT_EQ(f->exitHandlings, 1);
    ASSERT_EQ(f->times.size(), 120u);
    // While Ctrl is held, frames follow each other without waiting (one virtual
    // millisecond of work each); before and after, 16 or 17 ms apart.
    for (size_t i = 1; i < f->times.size(); ++i) {
        uint32_t step = f->times[i] - f->times[i - 1];
        // times[i] belongs to frame i + 1. Frames 91 and 92 are not checked, because the pace is
        // settling there.
        size_t frame = i + 1;
        if (frame > 30 && frame <= 90) {
            EXPECT_EQ(step, 1u) << "frame " << frame;
        } else if (frame > 92) {
            EXPECT_TRUE(step == 16 || step == 17) << "frame " << frame << " step " << step;
        }
    }
}

TEST_F(QuorvelTest, WheelDeltasAndSystemKeys)
{
    CRecordingFrame* f = Make();
    ASSERT_TRUE(created);
    CInput& input = CInput::Instance(platform);
    auto send = [&](int type, int key = 0, bool alt = false, int32_t delta = 0) {
        SPlatformEvent e;
        e.type = type;
        e.key = key;
        e.alt = alt;
        e.delta = delta;
        app->Dispatch(e);
    };
    // A delta of 30 is a quarter of a 120 step and does not count as a wheel-up on its own; the
    // -120 below is one full step down.
    send(PLATFORM_EVENT_WHEEL, 0, false, 30); // a high-resolution wheel step
    EXPECT_FALSE(input.IsDecide(CInput::kWheelUp));
    send(PLATFORM_EVENT_WHEEL, 0, false, -120);
    EXPECT_TRUE(input.IsDecide(CInput::kWheelDown));

    // Key 13 with alt held toggles fullscreen. The frame is told the headless desktop size,
    // 1920x1080.
    send(PLATFORM_EVENT_KEY_DOWN, 13, true); // Alt+Enter
    EXPECT_TRUE(app->IsFullscreen());
    EXPECT_EQ(f->adapted, "1920x1080");
    send(PLATFORM_EVENT_KEY_DOWN, 13, true);
    EXPECT_FALSE(app->IsFullscreen());
    // A maximize event goes to fullscreen as well.
    send(PLATFORM_EVENT_MAXIMIZED);
    EXPECT_TRUE(app->IsFullscreen());

    // The software renderer cannot scale: no fullscreen, no adapting.
    f->software = true;
    // With the software renderer, Alt+Enter is ignored and the window stays fullscreen.
    send(PLATFORM_EVENT_KEY_DOWN, 13, true);
    EXPECT_TRUE(app->IsFullscreen());

    // Alt+F4 before Run ends the loop before its first frame, with a single exit handling.
    send(PLATFORM_EVENT_KEY_DOWN, 115, true); // Alt+F4
    app->Run();
    EXPECT_EQ(f->exitHandlings, 1);
    EXPECT_EQ(app->GetFrameCount(), 0u);
}

TEST_F(QuorvelTest, ScreenSaverEndsOnInput)
{
    // With ScreenSaver set, input ends the run, and the count excludes the frame the input arrives
    // on: a key at frame 4 leaves 3 frames.
    CDynamicVariables::Instance().SetBool("ini.ScreenSaver", true);
    struct Case {
        const char* script;
        uint32_t framesRun;
    };
    const Case cases[] = {
        {"3 move 10 10\n6 move 10 10\n9 move 11 10\n", 8}, // the first position is only remembered
        {"4 key a\n", 3},
        {"5 click 1 1\n", 4}, // the move of the click is the first position; the button ends it
        {"2 wheel down\n", 1},
    };
    for (const Case& c : cases) {
        // Each case starts from a new application and input singleton, so no position is carried
        // over from the case before.
        app.reset();
        CInput::Destroy();
        CRecordingFrame* f = Make();
        ASSERT_TRUE(created);
        CInputScript script;
        ASSERT_FALSE(script.Parse(c.script, "test").Failed()) << c.script;
        platform.SetInputScript(script);
        app->Run();
        EXPECT_EQ(app->GetFrameCount(), c.framesRun) << c.script;
        EXPECT_EQ(f->exitHandlings, 1) << c.script;
    }
}

TEST_F(QuorvelTest, SoftwareRendererStartsInAFittedWindow)
{
    struct Case {
        int32_t desktopWidth, desktopHeight;
        int32_t width, height;
        bool starts;
        int32_t clientWidth, clientHeight;
    };
    // 1008 * 9 / 16 is exactly 567.
    const Case cases[] = {
        {1024, 768, 800, 600, true, 800, 600},
        // Larger than the desktop: the usable width (1024 - 16) with the 16:9 height.
        {1024, 768, 1280, 720, true, 1008, 567},
        // A desktop smaller than the window frame: no window at all, and the box says why.
        {12, 12, 1280, 720, false, 0, 0},
    };
    for (const Case& c : cases) {
        platform.SetDesktopSize(c.desktopWidth, c.desktopHeight);
        auto frame = std::make_unique<CRecordingFrame>();
        frame->software = true;
        app = std::make_unique<CQuorvel>(platform, std::move(frame), SLaunchOptions());
        // The box count is taken before creation so that only a box added by this case is counted.
        size_t boxes = platform.GetMessageBoxes().size();
        EXPECT_EQ(app->CreateWithFitting(SWindowDesc::kCentered, SWindowDesc::kCentered, c.width, c.height, "Quorvel",
                                         "", WINDOW_STYLE_RESIZABLE),
                  !c.starts)
            << c.width;
        if (c.starts) {
            int32_t w = 0, h = 0;
            platform.GetClientSize(w, h);
            EXPECT_EQ(w, c.clientWidth);
            EXPECT_EQ(h, c.clientHeight);
            // The screen does not follow resizes: the window loses its sizing border.
            EXPECT_EQ(platform.GetStyle(), WINDOW_STYLE_FIXED);
            EXPECT_EQ(platform.GetMessageBoxes().size(), boxes) << c.width;
        } else {
            ASSERT_EQ(platform.GetMessageBoxes().size(), boxes + 1);
            EXPECT_EQ(platform.GetMessageBoxes().back(), ": デスクトップ解像度が不足しているため起動できません。");
        }
    }
}

TEST(Variables, DumpFormat)
{
    std::string text = FormatVariables({{"b", "2"}, {"a\\b", "x\ny"}, {"\x82\xA0", "\x95\x5C"}, {"A", ""}});
    EXPECT_EQ(text, "A=\na\\\\b=x\\ny\nb=2\n\x82\xA0=\x95\\\\\n");
}
