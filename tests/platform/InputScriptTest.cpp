/*
 * Checks the text input script and its replay. Parse reads lines of frame number, event and
 * arguments, turns clicks and key taps into a press on their frame and a release on the next, and
 * hands the events out ordered by frame. A bad line is logged with its file and line number, then
 * skipped, and it makes Parse report failure. The headless platform delivers each frame's events
 * when PrepareFrame reaches that frame.
 */
#include "base/ScriptLog.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/InputScript.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(InputScript, EveryEventAndItsExpansion)
{
    CInputScript script;
    EXPECT_FALSE(script
                     .Parse("# a comment line\n"
                            "\n"
                            "3 click 10 20   # trailing comment\r\n"
                            "1 move 5 6\n"
                            "4 rclick -1 2\n"
                            "5 key enter\n"
                            "5 down 65\n"
                            "6 up a\n"
                            "7 wheel up\n"
                            "7 wheel DOWN\n"
                            "8 text こんにちは #1\n"
                            "9 answer no\n"
                            "9 focus out\n"
                            "10 stall 1500\n"
                            "11 close\n",
                            "t")
                     .Failed());
    struct Expect {
        uint32_t frame;
        int action;
        int key;
        int32_t x, y, delta;
    };
    // A click or rclick gives a move and a press of key 1 or 2 at its frame, then a release at the
    // next frame at the same point. The key event enter is a tap of 13. Wheel up and DOWN give
    // +120 and -120. The stall length goes in x.
    const Expect expected[] = {
        {1, INPUT_MOVE, 0, 5, 6, 0},     {3, INPUT_MOVE, 0, 10, 20, 0},    {3, INPUT_DOWN, 1, 10, 20, 0},
        {4, INPUT_UP, 1, 10, 20, 0},     {4, INPUT_MOVE, 0, -1, 2, 0},     {4, INPUT_DOWN, 2, -1, 2, 0},
        {5, INPUT_UP, 2, -1, 2, 0},      {5, INPUT_DOWN, 13, 0, 0, 0},     {5, INPUT_DOWN, 65, 0, 0, 0},
        {6, INPUT_UP, 13, 0, 0, 0},      {6, INPUT_UP, 65, 0, 0, 0},       {7, INPUT_WHEEL, 0, 0, 0, 120},
        {7, INPUT_WHEEL, 0, 0, 0, -120}, {8, INPUT_TEXT, 0, 0, 0, 0},      {9, INPUT_ANSWER, 0, 0, 0, 0},
        {9, INPUT_FOCUS, 0, 0, 0, 0},    {10, INPUT_STALL, 0, 1500, 0, 0}, {11, INPUT_CLOSE, 0, 0, 0, 0},
    };
    const auto& events = script.GetEvents();
    ASSERT_EQ(events.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(events[i].action, expected[i].action) << i;
        EXPECT_EQ(events[i].key, expected[i].key) << i;
        EXPECT_EQ(events[i].x, expected[i].x) << i;
        EXPECT_EQ(events[i].y, expected[i].y) << i;
        EXPECT_EQ(events[i].delta, expected[i].delta) << i;
    }
    // The text runs to the end of the line, so its '#1' is not taken as a comment.
    EXPECT_EQ(events[13].text, "こんにちは #1");
    // Both 'answer no' and 'focus out' leave yes false.
    EXPECT_FALSE(events[14].yes);
    EXPECT_FALSE(events[15].yes);
}

TEST(InputScript, KeyNames)
{
    struct Case {
        const char* name;
        int key;
    };
    // Names match without case. A single letter or digit gives its ASCII code, upper case for
    // letters, and a longer number is the code itself while it stays below 256. Anything else
    // gives -1.
    const Case cases[] = {{"enter", 13}, {"ESC", 27},  {"space", 32}, {"ctrl", 17},  {"shift", 16},    {"alt", 18},
                          {"up", 38},    {"down", 40}, {"left", 37},  {"right", 39}, {"backspace", 8}, {"tab", 9},
                          {"a", 65},     {"Z", 90},    {"0", 48},     {"9", 57},     {"112", 112},     {"17", 17},
                          {"256", -1},   {"-1", -1},   {"?", -1},     {"f1", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CInputScript::KeyFromName(c.name), c.key) << c.name;
}

TEST(InputScript, BadLinesAreLoggedAndSkipped)
{
    CScriptLog::Instance().ClearRecent();
    CInputScript script;
    // Nine of the ten lines are bad: a non-numeric frame, a missing event, a click missing y, an
    // unknown wheel direction, a key without a name, an unknown answer, an unknown event, a
    // negative stall and a frame too large. Only '9 close' remains.
    EXPECT_TRUE(script
                    .Parse("x click 1 1\n2\n3 click 1\n4 wheel sideways\n5 key\n6 answer maybe\n7 jump\n"
                           "8 stall -4\n99999999999999 close\n9 close\n",
                           "in.txt")
                    .Failed());
    ASSERT_EQ(script.GetEvents().size(), 1u);
    EXPECT_EQ(script.GetEvents()[0].frame, 9u);
    const auto& recent = CScriptLog::Instance().GetRecent();
    // There is one log line for each bad line, named by file and line number.
    ASSERT_EQ(recent.size(), 9u);
    EXPECT_EQ(recent[0], "in.txt(1): input script: bad frame number 'x', line ignored\n");
    EXPECT_EQ(recent[6], "in.txt(7): input script: unknown event 'jump', line ignored\n");
}

TEST(HeadlessPlatform, ReplaysTheScriptFrameByFrame)
{
    CHeadlessPlatform p;
    SWindowDesc desc;
    ASSERT_FALSE(p.CreateWindow(desc).Failed());
    CInputScript script;
    ASSERT_FALSE(script.Parse("0 answer no\n1 click 10 20\n2 stall 500\n2 focus out\n3 close\n", "t").Failed());
    p.SetInputScript(script);
    // Frame-0 answers are ready for start-up boxes.
    EXPECT_FALSE(p.MessageBox("c", "t", MESSAGE_BOX_YES_NO));
    EXPECT_TRUE(p.MessageBox("c", "t", MESSAGE_BOX_YES_NO));

    SPlatformEvent e;
    // Nothing is delivered before the first PrepareFrame.
    EXPECT_FALSE(p.PollEvent(e));
    uint32_t t0 = p.GetTicks();
    p.PrepareFrame(1);
    EXPECT_TRUE(p.IsKeyDown(1));
    ASSERT_TRUE(p.PollEvent(e));
    EXPECT_EQ(e.type, PLATFORM_EVENT_MOUSE_MOVE);
    ASSERT_TRUE(p.PollEvent(e));
    EXPECT_EQ(e.type, PLATFORM_EVENT_BUTTON_DOWN);
    EXPECT_EQ(e.key, 1);
    EXPECT_EQ(e.x, 10);
    EXPECT_FALSE(p.PollEvent(e));
    p.PrepareFrame(2);
    // Frame 2 applies the click's release and the focus loss.
    EXPECT_FALSE(p.IsKeyDown(1));
    EXPECT_FALSE(p.HasFocus());
    EXPECT_EQ(p.GetTicks() - t0, 502u); // one millisecond of work per frame plus the stall
    while (p.PollEvent(e)) {
    }
    p.PrepareFrame(3);
    ASSERT_TRUE(p.PollEvent(e));
    EXPECT_EQ(e.type, PLATFORM_EVENT_CLOSE);
    p.Sleep(20);
    // 502 plus frame 3's own millisecond plus the 20 ms sleep.
    EXPECT_EQ(p.GetTicks() - t0, 523u);
}
