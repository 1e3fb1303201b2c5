// The engine's drawn message box without a display: line breaking, the layout of
// each box kind, its pixels, what keys and clicks answer, and the modal loop on a
// stand-in side window, plus the fallback to the platform's own box.
#include "app/DrawnMessageBox.h"
#include "app/MessageBoxText.h"
#include "app/MessageBoxView.h"
#include "platform/EngineMessageBox.h"
#include "platform/Input.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <deque>

using namespace quorvel;

namespace {

// A fixed pitch: East Asian characters 16 pixels, everything else 8.
int32_t FixedAdvance(char32_t c)
{
    return IsEastAsianWide(c) ? 16 : 8;
}

std::string Utf8(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

uint32_t PixelAt(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y)
{
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool IsDark(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80;
}

SPlatformEvent Key(int key)
{
    SPlatformEvent e;
    e.type = PLATFORM_EVENT_KEY_DOWN;
    e.key = key;
    return e;
}

SPlatformEvent Close()
{
    SPlatformEvent e;
    e.type = PLATFORM_EVENT_CLOSE;
    return e;
}

SPlatformEvent Pointer(int type, int32_t x, int32_t y)
{
    SPlatformEvent e;
    e.type = type;
    e.key = 1;
    e.x = x;
    e.y = y;
    return e;
}

const char* const kLongJapanese =
    "ウィンドウの生成に失敗したか、起動スクリプトの読み込みに失敗したため、エンジンを起動できません。";
const char* const kLongEnglish = "The boot script could not be read, so the engine cannot start; check that the game "
                                 "folder holds main.iet and that system.ini names it correctly.";

} // namespace

TEST(MessageBoxText, WrapsJapaneseAnywhereLatinAtSpacesAndKeepsPunctuationRules)
{
    struct SCase {
        const char32_t* text;
        int32_t width;
        std::vector<std::u32string> lines;
    };
    const SCase cases[] = {
        // Japanese breaks between any two characters.
        {U"あいうえおかきくけこさしす", 80, {U"あいうえお", U"かきくけこ", U"さしす"}},
        // A stop never starts a line and an opening bracket never ends one.
        {U"あいうえ。かきく", 64, {U"あいう", U"え。かき", U"く"}},
        {U"あいう「えお」", 64, {U"あいう", U"「えお」"}},
        // Latin text breaks at spaces, which are dropped at the break.
        {U"the quick brown fox jumps", 80, {U"the quick", U"brown fox", U"jumps"}},
        // A word wider than the line is cut where it overflows.
        {U"abcdefghijklmnop", 80, {U"abcdefghij", U"klmnop"}},
        // Latin and Japanese together: the break falls between them or at the space.
        {U"Error: ファイルがありません", 96, {U"Error: ファ", U"イルがありま", U"せん"}},
        // Line feeds (and CR LF) always break; an empty line stays.
        {U"a\nb\r\n\nc", 80, {U"a", U"b", U"", U"c"}},
        {U"", 80, {U""}},
    };
    for (const SCase& c : cases) {
        std::vector<std::u32string> lines = WrapText(c.text, c.width, FixedAdvance);
        std::vector<std::string> got, want;
        for (const auto& l : lines)
            got.push_back(Utf8(l));
        for (const auto& l : c.lines)
            want.push_back(Utf8(l));
        EXPECT_EQ(got, want) << Utf8(c.text);
        for (const auto& l : lines) {
            int32_t w = 0;
            for (char32_t ch : l)
                w += FixedAdvance(ch);
            EXPECT_LE(w, c.width) << Utf8(l);
        }
    }
}

TEST(MessageBoxText, DecodesUtf8WithReplacementsForBadBytes)
{
    EXPECT_EQ(DecodeUtf8("a\xE3\x81\x82\xF0\x9F\x98\x80"), std::u32string(U"aあ\U0001F600"));
    // A stray continuation byte, a cut-off sequence, an overlong form and a surrogate.
    EXPECT_EQ(DecodeUtf8("\x80x\xE3\x81"), std::u32string(U"\uFFFDx\uFFFD\uFFFD"));
    EXPECT_EQ(DecodeUtf8("\xE0\x80\xAF\xED\xA0\x80"), std::u32string(U"\uFFFD\uFFFD"));
}

TEST(MessageBoxView, LongLinesWrapWithinTheBoxInTheRealFont)
{
    for (const char* text : {kLongJapanese, kLongEnglish}) {
        CMessageBoxView view;
        ASSERT_FALSE(view.Create(text, MESSAGE_BOX_OK).Failed());
        const auto& lines = view.GetLines();
        EXPECT_GE(lines.size(), 2u) << text;
        std::u32string joined;
        for (const auto& line : lines) {
            EXPECT_LE(view.MeasureLine(line), CMessageBoxView::kTextWidth) << Utf8(line);
            EXPECT_FALSE(line.empty());
            joined += line;
            if (text == kLongEnglish)
                joined += U' ';
        }
        if (text == kLongEnglish)
            joined.pop_back();
        // Nothing is lost but the spaces at the breaks.
        EXPECT_EQ(Utf8(joined), text);
        EXPECT_LE(view.GetTextX() + view.MeasureLine(lines[0]) + CMessageBoxView::kMargin, view.GetWidth());
    }
    // The Latin lines end at word ends.
    CMessageBoxView view;
    ASSERT_FALSE(view.Create(kLongEnglish, MESSAGE_BOX_OK).Failed());
    for (const auto& line : view.GetLines())
        EXPECT_NE((std::string(kLongEnglish) + " ").find(Utf8(line) + " "), std::string::npos) << Utf8(line);

    // A text of hundreds of lines stops at the line limit with an ellipsis.
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "行\n";
    ASSERT_FALSE(view.Create(many, MESSAGE_BOX_OK).Failed());
    ASSERT_EQ(view.GetLines().size(), CMessageBoxView::kMaxLines);
    EXPECT_EQ(Utf8(view.GetLines().back()), "行…");
}

TEST(MessageBoxView, ButtonsAndMarkFollowTheKind)
{
    struct SCase {
        int kind;
        std::vector<std::string> labels;
        std::vector<bool> answers;
        bool icon;
    };
    const SCase cases[] = {
        {MESSAGE_BOX_OK, {"OK"}, {true}, false},
        {MESSAGE_BOX_OK_ERROR, {"OK"}, {true}, true},
        {MESSAGE_BOX_YES_NO, {"はい", "いいえ"}, {true, false}, false},
    };
    for (const SCase& c : cases) {
        CMessageBoxView view;
        ASSERT_FALSE(view.Create("短い文。", c.kind).Failed());
        EXPECT_EQ(view.HasIcon(), c.icon);
        const auto& buttons = view.GetButtons();
        ASSERT_EQ(buttons.size(), c.labels.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            const auto& r = buttons[i].rect;
            EXPECT_EQ(Utf8(buttons[i].label), c.labels[i]);
            EXPECT_EQ(buttons[i].answer, c.answers[i]);
            // Inside the bar, side by side, the last one right-aligned.
            EXPECT_GT(r.y, view.GetBarTop());
            EXPECT_LT(r.y + r.height, view.GetHeight());
            if (i > 0) {
                EXPECT_EQ(r.y, buttons[i - 1].rect.y);
                EXPECT_EQ(r.x, buttons[i - 1].rect.x + r.width + CMessageBoxView::kButtonGap);
            }
        }
        EXPECT_EQ(buttons.back().rect.x + buttons.back().rect.width, view.GetWidth() - CMessageBoxView::kBarPadding);
        // The text starts right of the mark and never overlaps it.
        EXPECT_EQ(view.GetTextX(),
                  c.icon ? CMessageBoxView::kMargin + CMessageBoxView::kIconSize + CMessageBoxView::kIconGap
                         : CMessageBoxView::kMargin);
        EXPECT_GE(view.GetWidth(), CMessageBoxView::kMinWidth);
    }
}

TEST(MessageBoxView, DrawsGlyphsInTheTextAreaTheMarkAndTheFocus)
{
    CMessageBoxView view;
    ASSERT_FALSE(view.Create(kLongJapanese, MESSAGE_BOX_OK_ERROR).Failed());
    std::vector<uint8_t> pixels;
    view.Draw(pixels);
    int32_t w = view.GetWidth(), h = view.GetHeight();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);

    EXPECT_EQ(PixelAt(pixels, w, 1, 1), CMessageBoxView::kBackground);
    EXPECT_EQ(PixelAt(pixels, w, 1, h - 2), CMessageBoxView::kBarBackground);
    // Dark glyph pixels only inside the text area, plenty of them on every line.
    int32_t textBottom = view.GetTextY() + static_cast<int32_t>(view.GetLines().size()) * CMessageBoxView::kLineHeight;
    std::vector<int> darkPerLine(view.GetLines().size(), 0);
    for (int32_t y = 0; y < view.GetBarTop(); ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!IsDark(PixelAt(pixels, w, x, y)))
                continue;
            ASSERT_GE(x, view.GetTextX());
            ASSERT_LE(x, view.GetTextX() + CMessageBoxView::kTextWidth);
            ASSERT_GE(y, view.GetTextY());
            ASSERT_LT(y, textBottom);
            ++darkPerLine[static_cast<size_t>((y - view.GetTextY()) / CMessageBoxView::kLineHeight)];
        }
    for (int n : darkPerLine)
        EXPECT_GT(n, 100);
    // The error mark: red in its disc, white at its crossing.
    auto icon = view.GetIconRect();
    uint32_t disc = PixelAt(pixels, w, icon.x + icon.width / 2, icon.y + 3);
    EXPECT_GT((disc >> 16) & 0xFF, 0xA0u);
    EXPECT_LT((disc >> 8) & 0xFF, 0x60u);
    EXPECT_EQ(PixelAt(pixels, w, icon.x + icon.width / 2, icon.y + icon.height / 2), 0xFFFFFFu);
    // The focused button has the accent border and a dark label.
    const auto& ok = view.GetButtons()[0].rect;
    EXPECT_EQ(PixelAt(pixels, w, ok.x, ok.y), 0x0067C0u);
    int label = 0;
    for (int32_t y = ok.y + 2; y < ok.y + ok.height - 2; ++y)
        for (int32_t x = ok.x + 2; x < ok.x + ok.width - 2; ++x)
            label += IsDark(PixelAt(pixels, w, x, y));
    EXPECT_GT(label, 20);

    // Tab moves the visible focus to the other button of a Yes/No box.
    ASSERT_FALSE(view.Create("続けますか？", MESSAGE_BOX_YES_NO).Failed());
    ASSERT_EQ(view.HandleEvent(Key(9)), CMessageBoxView::RESULT_REDRAW);
    view.Draw(pixels);
    const auto& yes = view.GetButtons()[0].rect;
    const auto& no = view.GetButtons()[1].rect;
    EXPECT_NE(PixelAt(pixels, view.GetWidth(), yes.x, yes.y), 0x0067C0u);
    EXPECT_EQ(PixelAt(pixels, view.GetWidth(), no.x, no.y), 0x0067C0u);
}

TEST(MessageBoxView, KeysAndClicksAnswer)
{
    constexpr int kNone = CMessageBoxView::RESULT_NONE;
    constexpr int kYes = CMessageBoxView::RESULT_YES;
    constexpr int kNo = CMessageBoxView::RESULT_NO;
    // Button centres: -1 the first, -2 the second; other values are plain coordinates.
    struct SCase {
        int kind;
        std::vector<SPlatformEvent> events;
        int result; // of the last event
    };
    auto click = [](int type, int which) {
        SPlatformEvent e = Pointer(type, which, which);
        return e;
    };
    const SCase cases[] = {
        {MESSAGE_BOX_OK, {Key(13)}, kYes},
        {MESSAGE_BOX_OK, {Key(27)}, kYes},
        {MESSAGE_BOX_OK_ERROR, {Close()}, kYes},
        {MESSAGE_BOX_OK, {Key(78)}, kNone},
        {MESSAGE_BOX_YES_NO, {Key(13)}, kYes},
        {MESSAGE_BOX_YES_NO, {Key(32)}, kYes},
        {MESSAGE_BOX_YES_NO, {Key(27)}, kNo},
        {MESSAGE_BOX_YES_NO, {Close()}, kNo},
        {MESSAGE_BOX_YES_NO, {Key(9), Key(13)}, kNo},
        {MESSAGE_BOX_YES_NO, {Key(39), Key(37), Key(13)}, kYes},
        {MESSAGE_BOX_YES_NO, {Key(78)}, kNo},
        {MESSAGE_BOX_YES_NO, {Key(89)}, kYes},
        {MESSAGE_BOX_YES_NO, {click(PLATFORM_EVENT_BUTTON_DOWN, -2), click(PLATFORM_EVENT_BUTTON_UP, -2)}, kNo},
        {MESSAGE_BOX_YES_NO, {click(PLATFORM_EVENT_BUTTON_DOWN, -1), click(PLATFORM_EVENT_BUTTON_UP, -1)}, kYes},
        // Released off the button it went down on: no answer.
        {MESSAGE_BOX_YES_NO,
         {click(PLATFORM_EVENT_BUTTON_DOWN, -2), click(PLATFORM_EVENT_BUTTON_UP, 2)},
         CMessageBoxView::RESULT_REDRAW},
        // A click outside the buttons does nothing.
        {MESSAGE_BOX_OK, {click(PLATFORM_EVENT_BUTTON_DOWN, 2), click(PLATFORM_EVENT_BUTTON_UP, 2)}, kNone},
    };
    int index = 0;
    for (const SCase& c : cases) {
        CMessageBoxView view;
        ASSERT_FALSE(view.Create("?", c.kind).Failed());
        int result = kNone;
        for (SPlatformEvent e : c.events) {
            if (e.type == PLATFORM_EVENT_BUTTON_DOWN || e.type == PLATFORM_EVENT_BUTTON_UP) {
                if (e.x < 0) {
                    const auto& r = view.GetButtons()[static_cast<size_t>(-e.x - 1)].rect;
                    e.x = r.x + r.width / 2;
                    e.y = r.y + r.height / 2;
                }
            }
            result = view.HandleEvent(e);
        }
        EXPECT_EQ(result, c.result) << "case " << index;
        ++index;
    }
}

namespace {

// A side window that replays events and keeps what was presented.
class CScriptedSideWindow : public ISideWindow {
public:
    CScriptedSideWindow(std::deque<SPlatformEvent> events, std::vector<std::vector<uint8_t>>& frames)
        : m_events(std::move(events)), m_frames(frames)
    {
    }
    void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override
    {
        EXPECT_EQ(pitch, width * 4);
        m_frames.emplace_back(pixels, pixels + static_cast<size_t>(pitch) * height);
    }
    bool PollEvent(SPlatformEvent& event) override
    {
        // One event a look, so the loop redraws in between.
        if (m_events.empty() || m_given) {
            m_given = false;
            return false;
        }
        event = m_events.front();
        m_events.pop_front();
        m_given = true;
        return true;
    }

private:
    std::deque<SPlatformEvent> m_events;
    std::vector<std::vector<uint8_t>>& m_frames;
    bool m_given = false;
};

class CSideWindowPlatform : public CHeadlessPlatform {
public:
    bool HasSideWindows() const override { return sideWindows; }
    std::unique_ptr<ISideWindow> CreateSideWindow(const std::string& title, int32_t w, int32_t h) override
    {
        titles.push_back(title);
        width = w;
        height = h;
        if (!opens)
            return nullptr;
        return std::make_unique<CScriptedSideWindow>(events, frames);
    }
    bool sideWindows = true;
    bool opens = true;
    std::deque<SPlatformEvent> events;
    std::vector<std::string> titles;
    std::vector<std::vector<uint8_t>> frames;
    int32_t width = 0, height = 0;
};

} // namespace

TEST(DrawnMessageBox, RunsModallyOnASideWindowAndFallsBackToThePlatformsBox)
{
    CDrawnMessageBox drawn;
    CMessageBoxDrawerScope scope(&drawn);
    CInputScript script;
    ASSERT_FALSE(script.Parse("0 answer no\n0 answer no\n", "t").Failed());

    // Drawn: Tab then Enter answers No; the box was presented before and after the
    // focus moved, and the platform's own box was never asked.
    CSideWindowPlatform platform;
    platform.SetInputScript(script);
    platform.events = {Key(9), Key(13)};
    EXPECT_FALSE(ShowMessageBox(platform, "確認", "続けますか？", MESSAGE_BOX_YES_NO));
    ASSERT_EQ(platform.titles, std::vector<std::string>{"確認"});
    ASSERT_EQ(platform.frames.size(), 2u);
    EXPECT_EQ(platform.frames[0].size(), static_cast<size_t>(platform.width) * platform.height * 4);
    EXPECT_NE(platform.frames[0], platform.frames[1]);
    EXPECT_TRUE(platform.GetMessageBoxes().empty());

    // The side window cannot open, or the platform has none: the platform answers
    // from its script.
    platform.opens = false;
    EXPECT_FALSE(ShowMessageBox(platform, "a", "b", MESSAGE_BOX_YES_NO));
    platform.sideWindows = false;
    EXPECT_FALSE(ShowMessageBox(platform, "c", "d", MESSAGE_BOX_YES_NO));
    EXPECT_EQ(platform.titles.size(), 2u);
    ASSERT_EQ(platform.GetMessageBoxes().size(), 2u);
    EXPECT_EQ(platform.GetMessageBoxes()[1], "c: d");
    // Without a drawer installed the platform's box answers too (the script is spent: OK).
    SetMessageBoxDrawer(nullptr);
    platform.sideWindows = true;
    platform.opens = true;
    EXPECT_TRUE(ShowMessageBox(platform, "e", "f", MESSAGE_BOX_OK));
    EXPECT_EQ(platform.GetMessageBoxes().size(), 3u);
}
