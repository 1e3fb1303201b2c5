// Text typed by the player: the Backspace rule and the conversion of typed UTF-8
// in every character set, the input drawn in a message layer (composition,
// candidates, Enter) and the drawn edit box (Enter guard, scrolling, pixels),
// each against a host double that records what the window was asked.
#include "TextLayoutFakes.h"

#include "display/Surface.h"
#include "text/Ime.h"
#include "text/TextField.h"
#include "text/TypedText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::testing::CFakeGlyphs;
using quorvel::testing::STextFixture;

namespace {

class CFakeHost : public ITextEntryHost {
public:
    void AddMessageHook(const void* owner, MessageHook hook) override { hooks[owner] = std::move(hook); }
    void RemoveMessageHook(const void* owner) override { hooks.erase(owner); }
    void StartTextInput(const CRect& caret) override
    {
        textInput = true;
        lastCaret = caret;
    }
    void StopTextInput() override { textInput = false; }
    CRect GameToWindow(const CRect& game) const override { return game; }
    uint32_t Now() const override { return now; }

    // Sends a message through the hooks as the window does; true when none handled it.
    bool Send(int type, const std::string& text = "", int key = 0, int32_t x = 0)
    {
        SPlatformEvent e;
        e.type = type;
        e.text = text;
        e.key = key;
        e.x = x;
        auto copy = hooks;
        for (auto& [owner, hook] : copy)
            if (!hook(e))
                return false;
        return true;
    }
    bool Key(int key) { return Send(PLATFORM_EVENT_KEY_DOWN, "", key); }

    std::map<const void*, MessageHook> hooks;
    bool textInput = false;
    CRect lastCaret;
    uint32_t now = 5000;
};

} // namespace

TEST(TypedText, BackspaceRemovesOneWholeCharacterInEachCharacterSet)
{
    struct Case {
        int charset;
        std::string text;
        std::string left;
    } cases[] = {
        {CHARSET_SHIFT_JIS, "a\x82\xa0", "a"},               // あ
        {CHARSET_SHIFT_JIS, "\x95\x5c\x95\x5c", "\x95\x5c"}, // 表表: a trail byte equal to '\\'
        {CHARSET_SHIFT_JIS, "\x82\xa0\xb1", "\x82\xa0"},     // half-width katakana is one byte
        {CHARSET_SHIFT_JIS,
         "\x82\x61"
         "a",
         "\x82\x61"},                                           // Ｂ then a: the trail 0x61 is not a character
        {CHARSET_UTF8, "a\xe3\x81\x82", "a"},                   // あ
        {CHARSET_UTF8, "\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9"}, // é then a four-byte emoji
        {CHARSET_UTF8, "ab", "a"},
        {CHARSET_EUC_JP, "a\xa4\xa2", "a"}, // あ
        {CHARSET_UTF8, "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(RemoveLastCharacter(text, c.charset), c.text.empty()) << c.text;
        EXPECT_EQ(text, c.left) << "charset " << c.charset << ": " << c.text;
    }
}

TEST(TypedText, TypedUtf8JoinsTheGameCharacterSetDroppingWhatItCannotHold)
{
    struct Case {
        int charset;
        std::string typed;
        std::string out;
    } cases[] = {
        {CHARSET_SHIFT_JIS, "aあ", "a\x82\xa0"},
        {CHARSET_SHIFT_JIS, "①x", "\x87\x40x"}, // a CP932 character beyond JIS X 0208
        {CHARSET_SHIFT_JIS, "x😀y", "xy"},       // no CP932 form
        {CHARSET_EUC_JP, "あ", "\xa4\xa2"},
        {CHARSET_UTF8, "x😀y", "x😀y"},
        {CHARSET_UTF8, "a\tb\x7f\n", "ab"}, // control characters
        {CHARSET_UTF8, "a\xe3\x81", "a"},   // cut-off sequence
        {CHARSET_SHIFT_JIS,
         "\xff"
         "b",
         "b"}, // stray byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedTextToCharset(c.typed, c.charset), c.out) << c.typed;
}

TEST(Ime, TypedTextCompositionAndCandidatesAreDrawnIntoTheLayer)
{
    STextFixture f;
    CFakeHost host;
    std::vector<std::string> changes;
    int finishes = 0;
    {
        CIme ime(host);
        ime.SetChangeCallback([&](const std::string& t) { changes.push_back(t); });
        ime.SetFinishCallback([&] { ++finishes; });
        ime.Open(f.renderer.get(), 0, 0, "x");
        EXPECT_TRUE(host.textInput);
        EXPECT_EQ(changes, std::vector<std::string>{"x"}); // the default text at once
        // "x" and the caret.
        EXPECT_EQ(f.renderer->GetGlyphCount(), 2);

        EXPECT_FALSE(host.Send(PLATFORM_EVENT_TEXT, "ab"));
        EXPECT_EQ(changes.back(), "xab");
        EXPECT_EQ(f.renderer->GetGlyphCount(), 4);

        // A composition is drawn after the text; Backspace and Enter belong to it.
        EXPECT_FALSE(host.Send(PLATFORM_EVENT_COMPOSITION, "かん"));
        EXPECT_EQ(ime.GetComposition(), "\x82\xa9\x82\xf1");
        EXPECT_EQ(f.renderer->GetGlyphCount(), 3 + 2 + 1);
        EXPECT_FALSE(host.Key(CIme::kKeyBackspace));
        EXPECT_FALSE(host.Key(CIme::kKeyEnter));
        EXPECT_EQ(ime.GetText(), "xab");
        EXPECT_EQ(finishes, 0);

        // Candidates: the selected one becomes the composition, and the list takes
        // the next line with it in brackets and no caret.
        EXPECT_FALSE(host.Send(PLATFORM_EVENT_CANDIDATES, "漢\n感", 0, 1));
        EXPECT_EQ(ime.GetComposition(), "\x8a\xb4");
        EXPECT_EQ(f.renderer->GetLineCount(), 2);
        // "xab", 感 underlined, then "漢 " and "[感] ".
        EXPECT_EQ(f.renderer->GetGlyphCount(), 3 + 1 + 2 + 4);

        // The result arrives as text and ends composition and candidates.
        EXPECT_FALSE(host.Send(PLATFORM_EVENT_TEXT, "感"));
        EXPECT_TRUE(ime.GetCandidates().empty());
        EXPECT_EQ(f.renderer->GetLineCount(), 1);
        EXPECT_FALSE(host.Key(CIme::kKeyBackspace));
        EXPECT_EQ(ime.GetText(), "xab");
        EXPECT_TRUE(host.Send(PLATFORM_EVENT_KEY_DOWN, "", 65)); // other keys pass on

        EXPECT_FALSE(host.Key(CIme::kKeyEnter));
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(changes.back(), "xab");
        // Finished: nothing more is taken.
        EXPECT_TRUE(host.Send(PLATFORM_EVENT_TEXT, "z"));
        EXPECT_TRUE(host.Key(CIme::kKeyEnter));
        EXPECT_EQ(finishes, 1);
    }
    EXPECT_TRUE(host.hooks.empty());
    EXPECT_FALSE(host.textInput);
}

namespace {

// Counts pixels of the box surface darker than mid grey inside a column range.
int DarkPixels(const std::shared_ptr<ISurface>& s, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            n += (s->getPixel(CPoint(x, y)) & 0xFF) < 0x80;
    return n;
}

} // namespace

TEST(TextField, BoxScrollsToTheCaretAndIgnoresAnEarlyEnter)
{
    CFakeHost host;
    CLayerFactory layers(nullptr);
    CSurfaceFactory surfaces;
    auto glyphs = std::make_shared<CFakeGlyphs>();
    std::vector<std::string> changes;
    int finishes = 0;
    {
        CTextField field(host, layers, surfaces, glyphs, CHARSET_UTF8);
        EXPECT_TRUE(field.Open(10, 20, 0, 30, "").Failed()); // no box of no width
        ASSERT_FALSE(field.Open(10, 20, 100, 30, "ab").Failed());
        field.SetChangeCallback([&](const std::string& t) { changes.push_back(t); });
        field.SetFinishCallback([&] { ++finishes; });
        const auto& s = field.GetSprite()->getSurface();
        ASSERT_TRUE(s);
        EXPECT_EQ(field.GetSprite()->getX(), 10);
        EXPECT_EQ(s->getPixel(CPoint(0, 0)) & 0xFFFFFF, CTextField::kBorder & 0xFFFFFF);
        EXPECT_EQ(s->getPixel(CPoint(99, 29)) & 0xFFFFFF, CTextField::kBorder & 0xFFFFFF);
        EXPECT_EQ(s->getPixel(CPoint(90, 15)) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(field.GetScroll(), 0);

        // Every change reaches the callback at once.
        EXPECT_FALSE(host.Send(PLATFORM_EVENT_TEXT, "c"));
        EXPECT_FALSE(host.Key(CTextField::kKeyBackspace));
        EXPECT_EQ(changes, (std::vector<std::string>{"abc", "ab"}));

        // Enter within the guard time does nothing; after it, it finishes.
        host.now += CTextField::kEnterGuardMs;
        EXPECT_FALSE(host.Key(CTextField::kKeyEnter));
        EXPECT_EQ(finishes, 0);

        // Wider text than the box: it scrolls so that the caret at its end shows
        // at the right edge, and the ink covers the box from the left.
        EXPECT_FALSE(host.Send(PLATFORM_EVENT_TEXT, "あいうえおかきくけこ"));
        EXPECT_GT(field.GetScroll(), 0);
        const auto& t = field.GetSprite()->getSurface();
        EXPECT_GT(DarkPixels(t, 90, 98, 3, 27), 0);
        EXPECT_GT(DarkPixels(t, 3, 12, 3, 27), 0);
        EXPECT_LT(host.lastCaret.getX(), 10 + 100);

        // Moved and re-fitted: the text stays.
        ASSERT_FALSE(field.Open(0, 0, 1000, 40, "").Failed());
        EXPECT_EQ(field.GetText(), "abあいうえおかきくけこ");
        EXPECT_EQ(field.GetScroll(), 0);

        host.now += 1;
        EXPECT_FALSE(host.Key(CTextField::kKeyEnter));
        EXPECT_EQ(finishes, 1);
    }
    EXPECT_TRUE(host.hooks.empty());
    EXPECT_FALSE(host.textInput);
}
