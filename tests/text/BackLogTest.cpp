// CBackLog on its own: which pages it keeps and with which font entries, how a
// page replays into a layer (fonts, ruby, voice links that stay clickable, the
// layer's own look without fonts), and a full backlog through save and restore.
#include "TextLayoutFakes.h"

#include "display/soft/SoftRenderer.h"
#include "resources/Serializer.h"
#include "text/BackLog.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace quorvel {
namespace {

using testing::CFakeGlyphs;

// Builds a text block whose name is the text itself. Names and the page checks compare blocks by
// that name.
CScriptBlock Text(const std::string& text)
{
    return CScriptBlock(CScriptBlock::KIND_TEXT, 1, text);
}

// Builds a tag block named after the tag, such as "font" or "/font". The attributes are moved in
// so a test can give a colour, an id or a file.
CScriptBlock Tag(const std::string& name, CScriptBlock::Attributes attributes = {})
{
    CScriptBlock b(CScriptBlock::KIND_TAG, 1, name);
    b.attributes = std::move(attributes);
    return b;
}

// Only the colour differs from a default property, so one number is enough to tell stack entries
// apart when Colors reads them back.
CFontProperty Font(uint32_t color)
{
    CTextRenderer::CProperty p;
    p.color = color;
    return CFontProperty(p);
}

std::vector<std::string> Names(const std::vector<CScriptBlock>& blocks)
{
    std::vector<std::string> names;
    for (const CScriptBlock& b : blocks)
        names.push_back(b.name);
    return names;
}

// Lists the colours in deque order, which is the order the expected `fonts` lists are written in.
std::vector<uint32_t> Colors(const std::deque<CFontProperty>& fonts)
{
    std::vector<uint32_t> colors;
    for (const CFontProperty& f : fonts)
        colors.push_back(f.property.color);
    return colors;
}

// Feeds one page to a fresh backlog per case and checks three things: whether the page is kept,
// which blocks it keeps, and which entries of the font stack it copies.
TEST(BackLog, KeepsPagesWithTextAndTheFontEntriesTheyStartFrom)
{
    // The back of this deque is the top of the stack, so a page with only text copies just the 3.
    const std::deque<CFontProperty> three = {Font(1), Font(2), Font(3)};
    // Worked case: in "one /font of an earlier page" the page closes a font it never opened, so it
    // needs the 2 beneath the top 3 as well, giving {3, 2}. With a one-entry stack, two such /font
    // tags can still only copy {7}. Tag-only and empty pages are not kept at all. Without fonts,
    // the font tags are dropped while ruby stays, and no entry is copied.
    struct Case {
        const char* what;
        std::deque<CFontProperty> stack;
        std::vector<CScriptBlock> blocks;
        bool includeFonts;
        bool kept;
        std::vector<std::string> page;
        std::vector<uint32_t> fonts; // from the bottom of the page's entry up
    } cases[] = {
        {"text only", three, {Text("a")}, true, true, {"a"}, {3}},
        {"balanced font", three, {Tag("font"), Text("a"), Tag("/font")}, true, true, {"font", "a", "/font"}, {3}},
        {"one /font of an earlier page", three, {Tag("/font"), Text("a")}, true, true, {"/font", "a"}, {3, 2}},
        {"closed font, then one more /font",
         three,
         {Tag("font"), Tag("/font"), Tag("/font"), Text("a")},
         true,
         true,
         {"font", "/font", "/font", "a"},
         {3, 2}},
        {"more /font than the stack holds",
         {Font(7)},
         {Tag("/font"), Tag("/font"), Text("a")},
         true,
         true,
         {"/font", "/font", "a"},
         {7}},
        {"empty stack", {}, {Text("a")}, true, true, {"a"}, {}},
        {"without fonts",
         three,
         {Tag("font"), Text("a"), Tag("/font"), Tag("ruby"), Text("b"), Tag("/ruby")},
         false,
         true,
         {"a", "ruby", "b", "/ruby"},
         {}},
        {"tags only", three, {Tag("font"), Tag("rt"), Tag("/font")}, true, false, {}, {}},
        {"nothing", three, {}, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case gets a new log, so PageCount sees only this case's page.
        CBackLog log;
        log.AddPage(c.stack, c.blocks, c.includeFonts);
        ASSERT_EQ(log.PageCount(), c.kept ? 1u : 0u) << c.what;
        if (!c.kept)
            continue;
        EXPECT_EQ(Names(log.Page(0)), c.page) << c.what;
        // The entry lists the stack from its top down, so its own top is the deepest copied.
        std::vector<uint32_t> fonts = Colors(log.PageFonts(0));
        EXPECT_EQ(fonts, c.fonts) << c.what;
    }
}

// After 102 pages, index 0 holds page "2" and index 100 holds "102". The log therefore keeps
// kMaxPages of them and drops the oldest page together with its font entry.
TEST(BackLog, TheHundredAndSecondPageDropsTheFirst)
{
    CBackLog log;
    for (int i = 1; i <= 102; ++i)
        log.AddPage({Font(uint32_t(i))}, {Text(std::to_string(i))}, true);
    ASSERT_EQ(log.PageCount(), CBackLog::kMaxPages);
    EXPECT_EQ(log.Page(0)[0].name, "2");
    EXPECT_EQ(Colors(log.PageFonts(0)), std::vector<uint32_t>{2});
    EXPECT_EQ(log.Page(100)[0].name, "102");
}

// The pointer is always reported as available at (x, y). IsPushed is true only for the code held
// in `pushed`, which Click sets to 1 for the length of one update.
class CFakeLinkInput : public ILinkInput {
public:
    bool GetPointer(int32_t& px, int32_t& py) const override
    {
        px = x;
        py = y;
        return true;
    }
    bool IsPushed(int32_t code) const override { return code == pushed; }
    int32_t x = -1, y = -1, pushed = 0;
};

// Shared setup for the replay tests. It holds a 200x120 software target, a linkable text layer
// with its own blue look, the fake input, and a counter for the layer's own handler runner. It
// also holds a backlog whose voice callback records each voice it replays.
struct SReplayFixture {
    SReplayFixture() : target(200, 120), layers(&target)
    {
        // The tween registry is one shared instance. It is cleared on the way in and again in the
        // destructor, so entries from another test cannot show up here.
        CTweenRegistry::Instance().clear();
        layer = std::make_unique<CLinkableTextRenderer>(&layers, std::make_shared<CFakeGlyphs>());
        own = layer->Property();
        own.width = 200;
        own.height = 120;
        // The layer's own colour is blue. The tests expect blue back after Close, and on pages
        // replayed without fonts.
        own.color = 0x0000FF;
        layer->SetProperty(own);
        layer->SetInput(&input);
        // Counts runs of the layer's own runner. Voice links in a replayed page must not reach it;
        // links made after Close must.
        layer->SetHandlerRunner([this](const LayerHandler&) { ++layerHandlerRuns; });
        // Every voice the backlog replays is appended to `replayed`, so a click can be checked by
        // the size and content of that vector.
        log = std::make_unique<CBackLog>(nullptr, [this](const CScriptBlock& voice) { replayed.push_back(voice); });
    }
    ~SReplayFixture()
    {
        log.reset();
        layer.reset();
        CTweenRegistry::Instance().clear();
    }
    // The colour drawn in the middle of the base text of unit `index`.
    uint32_t UnitColor(size_t index)
    {
        // The target is cleared and the layer redrawn on every call, so the probe reads only the
        // current frame.
        target.clear();
        layer->draw(CMatrix2D(), 255.0f);
        auto units = layer->GetUnits();
        // A real result has each channel at 0x00 or 0xFF, so this marker for a missing unit can
        // never equal an expected colour.
        if (index >= units.size())
            return 0xDEAD;
        const auto& u = units[index];
        const uint32_t v = target.getPixel(CPoint(u.x + 3, u.y + u.height - 6));
        uint32_t out = 0;
        // Each channel is rounded to 0x00 or 0xFF at 0x80, so anti-aliased pixels still compare as
        // pure colours. For example, 0xF01010 becomes 0xFF0000.
        for (int shift = 0; shift < 24; shift += 8)
            if (((v >> shift) & 0xFF) >= 0x80)
                out |= 0xFFu << shift;
        return out;
    }
    void Click(int32_t x, int32_t y)
    {
        input.x = x;
        input.y = y;
        input.pushed = 1;
        // The button is held for exactly one UpdateLinks call and then released, so each Click
        // counts as one press.
        layer->UpdateLinks(1);
        input.pushed = 0;
    }

    CSoftRenderer target;
    CLayerFactory layers;
    CFakeLinkInput input;
    std::unique_ptr<CLinkableTextRenderer> layer;
    CTextRenderer::CProperty own;
    std::unique_ptr<CBackLog> log;
    std::vector<CScriptBlock> replayed;
    int layerHandlerRuns = 0;
};

// font, /font, rt, ruby and a voice that carries a colour.
// Each text is one full-width character (Shift_JIS), so each is a unit of its own.
const std::vector<CScriptBlock> kStyledPage = {
    Tag("font", {{"color", "FF0000"}}),
    Text("\x82\xA0"),
    Tag("/font"),
    Text("\x82\xA2"),
    Tag("rt"),
    Tag("ruby", {{"text", "r"}}),
    Text("\x82\xA4"),
    Tag("/ruby"),
    Tag("voice", {{"id", "v"}, {"file", "v.wav"}, {"color", "00FF00"}}),
    Text("\x82\xA6"),
    Tag("/voice"),
    Text("\x82\xA8"),
};

// The page entry is white and the layer's own colour is blue. White units therefore prove that the
// replay starts from the page's font entry and not from the layer. The font tag gives red and the
// voice's colour gives green, one unit each.
TEST(BackLogReplay, FontsRubyAndVoiceReplayFromThePageFontEntry)
{
    SReplayFixture f;
    CTextRenderer::CProperty page = f.own;
    page.color = 0xFFFFFF;
    f.log->AddPage({CFontProperty(page)}, kStyledPage, true);
    ASSERT_FALSE(f.log->Open(f.layer.get()).Failed());

    auto units = f.layer->GetUnits();
    // Five units come from five characters: the ruby "r" sits inside the third unit instead of
    // making one of its own.
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[1].line, 0);
    EXPECT_EQ(units[2].line, 1) << "rt starts a new line";
    EXPECT_EQ(units[2].glyphs, 2) << "the ruby group with its ruby is one unit";
    const uint32_t expected[] = {0xFF0000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0xFFFFFF};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(f.UnitColor(i), expected[i]) << "unit " << i;
    EXPECT_TRUE(f.layer->IsRevealDone());

    // The voiced character is a link; each click replays the voice and the link stays live.
    ASSERT_EQ(f.layer->GetLinks().size(), 1u);
    const auto& d = units[3];
    for (int click = 1; click <= 2; ++click) {
        // The point lies 2 pixels in from the left and 4 up from the bottom of the voiced unit,
        // inside its glyph.
        f.Click(d.x + 2, d.y + d.height - 4);
        ASSERT_EQ(f.replayed.size(), size_t(click));
        EXPECT_EQ(f.replayed.back().Get("file"), "v.wav");
        EXPECT_FALSE(f.layer->AreLinksDisabled());
    }
    // Voice links are handled through the backlog's callback, never the layer's runner.
    EXPECT_EQ(f.layerHandlerRuns, 0);

    // Closing gives the layer back as it was: empty, its own look, its own runner.
    f.log->Close();
    EXPECT_EQ(f.layer->GetGlyphCount(), 0);
    EXPECT_EQ(f.layer->Property().color, 0x0000FFu);
    // A link made after Close must reach the layer's own runner again. The count going from 0 to 1
    // shows the runner was given back.
    f.layer->BeginLink(std::make_shared<CScriptBlock>(Tag("link")));
    f.layer->AddText("X", nullptr);
    f.layer->EndLink();
    auto x = f.layer->GetUnits()[0];
    f.Click(x.x + 2, x.y + x.height - 4);
    EXPECT_EQ(f.layerHandlerRuns, 1);
}

// With includeFonts false the font tags are dropped when the page is added, and the white entry is
// not used. The first unit is therefore blue, not red, while the voice still paints its unit
// green.
TEST(BackLogReplay, WithoutFontsAPageShowsInTheLayersOwnLook)
{
    SReplayFixture f;
    f.log->AddPage({Font(0xFFFFFF)}, kStyledPage, false);
    ASSERT_FALSE(f.log->Open(f.layer.get()).Failed());
    // The font tags are gone; the voice's colour covers the voiced text only.
    const uint32_t expected[] = {0x0000FF, 0x0000FF, 0x0000FF, 0x00FF00, 0x0000FF};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(f.UnitColor(i), expected[i]) << "unit " << i;
}

// Open fails with no page and with a null layer. Navigate returns true while the backlog is
// closed, and false once it is open with no input.
TEST(BackLog, OpensOnlyWithPagesAndALayer)
{
    SReplayFixture f;
    EXPECT_TRUE(f.log->Open(f.layer.get()).Failed()) << "no page";
    f.log->AddPage({}, {Text("a")}, true);
    EXPECT_TRUE(f.log->Open(nullptr).Failed()) << "no layer";
    EXPECT_TRUE(f.log->Navigate()) << "a closed backlog reports closed";
    EXPECT_FALSE(f.log->Open(f.layer.get()).Failed());
    EXPECT_FALSE(f.log->Navigate()) << "open, no input: stays";
}

// Each field comes from the seed by a different rule, so neighbouring seeds differ in several
// fields. For example, seed 8 gives param 2, entire true, ease 8, diff -24, msec 80, delay 9,
// randomdelay false, yoyo 0 and direction 0.
CTextRenderer::CTweenInfo Tween(int32_t seed)
{
    CTextRenderer::CTweenInfo t;
    t.param = seed % 6;
    t.entire = seed % 2 == 0;
    t.ease = seed % 31;
    t.diff = -seed * 3;
    t.msec = seed * 10;
    t.delay = seed + 1;
    t.randomdelay = seed % 3 == 0;
    t.yoyo = seed % 4;
    t.direction = uint8_t(seed % 2);
    return t;
}

// The finished buffer belongs to the local serializer, so it is copied out before the serializer
// is destroyed.
std::vector<uint8_t> Saved(const CBackLog& log)
{
    CSerializer s;
    log.Serialize(s);
    const auto& info = s.Finish();
    return std::vector<uint8_t>(info.data, info.data + info.size);
}

// 105 pages overfill the log, and each page has two font entries and a tag with attributes. Set k
// gets k+1 tweens with seeds set*7+k+1, so a set that came back in another slot would fail on its
// length or its values.
TEST(BackLog, AFullBacklogComesBackFromItsSavedForm)
{
    CBackLog log;
    for (int i = 0; i < 105; ++i) {
        CTextRenderer::CProperty p;
        p.color = uint32_t(i);
        p.face = "face" + std::to_string(i);
        std::vector<CScriptBlock> page = {Tag("font", {{"color", std::to_string(i)}, {"size", "30"}}),
                                          Text("page " + std::to_string(i)), Tag("/font"), Tag("/font")};
        log.AddPage({CFontProperty(p), Font(uint32_t(1000 + i))}, page, true);
    }
    for (int set = 0; set < CBackLog::TWEEN_SET_COUNT; ++set)
        for (int k = 0; k <= set; ++k)
            log.Tweens(set).push_back(Tween(set * 7 + k + 1));
    const std::vector<uint8_t> bytes = Saved(log);

    CSerializer r;
    r.Load(bytes.data(), bytes.size());
    // All six fields must be present in the saved form.
    for (int field = 1; field <= 6; ++field)
        EXPECT_TRUE(r.HasField(field)) << field;
    CBackLog back;
    back.Deserialize(r);
    ASSERT_EQ(back.PageCount(), CBackLog::kMaxPages);
    for (size_t i = 0; i < back.PageCount(); ++i) {
        ASSERT_EQ(back.Page(i).size(), log.Page(i).size());
        for (size_t b = 0; b < back.Page(i).size(); ++b)
            EXPECT_EQ(back.Page(i)[b].ToText(), log.Page(i)[b].ToText());
        ASSERT_EQ(back.PageFonts(i).size(), 2u);
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ(back.PageFonts(i)[k].ToText(), log.PageFonts(i)[k].ToText());
    }
    for (int set = 0; set < CBackLog::TWEEN_SET_COUNT; ++set) {
        ASSERT_EQ(back.Tweens(set).size(), size_t(set + 1));
        for (size_t k = 0; k < back.Tweens(set).size(); ++k) {
            const auto& a = back.Tweens(set)[k];
            const auto& e = log.Tweens(set)[k];
            EXPECT_EQ(std::tie(a.param, a.entire, a.ease, a.diff, a.msec, a.delay, a.randomdelay, a.yoyo, a.direction),
                      std::tie(e.param, e.entire, e.ease, e.diff, e.msec, e.delay, e.randomdelay, e.yoyo, e.direction));
        }
    }
    // Saving the restored log must give the same bytes again, so a second save and restore cannot
    // drift.
    EXPECT_EQ(Saved(back), bytes) << "saving the restored backlog gives the same bytes";
}

TEST(BackLog, RestoredPagesAlwaysHaveTheirFontEntry)
{
    // Pages without the font field: each page still has an (empty) entry.
    CSerializer w;
    // Only field 2, the pages, is written. The font and tween fields are absent.
    w.Write(std::deque<std::vector<CScriptBlock>>{{Text("a")}, {Text("b")}}, 2);
    const auto& info = w.Finish();
    CSerializer r;
    r.Load(info.data, info.size);
    CBackLog back;
    back.Deserialize(r);
    ASSERT_EQ(back.PageCount(), 2u);
    EXPECT_TRUE(back.PageFonts(1).empty());
    EXPECT_TRUE(back.Tweens(CBackLog::TWEENS_UP_OUT).empty());
}

} // namespace
} // namespace quorvel
