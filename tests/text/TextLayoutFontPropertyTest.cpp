// CFontProperty: numbered save fields, the one-line text form and reading tag
// attributes into a property set.
#include "base/ScriptLog.h"
#include "text/FontProperty.h"

#include "resources/Serializer.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Prop = CTextRenderer::CProperty;

// Two property sets count as equal when their one-line text forms match and entireanchorx matches.
// Fields are seen only as precisely as ToText prints them, scales for example as whole
// percentages.
bool Same(const Prop& a, const Prop& b)
{
    return CFontProperty(a).ToText() == CFontProperty(b).ToText() && a.entireanchorx == b.entireanchorx;
}

TEST(FontProperty, SaveFieldsRoundTrip)
{
    // Every field gets a non-default value, so a field dropped by either Serialize or Deserialize
    // would show as a difference.
    CFontProperty saved;
    Prop& p = saved.property;
    p.face = "IPAGothic";
    p.rubyface = "IPAMincho";
    p.left = -3;
    p.top = 4;
    p.width = 500;
    p.height = 90;
    p.entireanchorx = 7;
    p.entireanchory = 8;
    p.anchorcenter = false;
    p.entirealpha = 128;
    p.entirexscale = 0x18000;
    p.entireyscale = 0x8000;
    p.entirerotate = 45;
    p.layermode = LAYER_MODE_SCREEN;
    p.visible = false;
    p.alpha = 200;
    p.xscale = 0x20000;
    p.yscale = 0x4000;
    p.rotate = -10;
    p.size = 30;
    p.rubysize = 12;
    p.spacetop = 1;
    p.spacemiddle = 2;
    p.spacebottom = 3;
    p.color = 0x123456;
    p.shadowcolor = 0x654321;
    p.outlinecolor = 0xABCDEF;
    p.align = CTextRenderer::ALIGN_EQUALIZE;
    p.style = 0x7F;
    p.vertical = true;
    p.hung = false;
    p.rendered = true;

    CSerializer w;
    saved.Serialize(w);
    const auto& bytes = w.Finish();
    CSerializer r;
    r.Load(bytes.data, bytes.size);
    // Serialize writes fields numbered 1 through 32 and none numbered 33.
    for (int32_t field = 1; field <= 32; ++field)
        EXPECT_TRUE(r.HasField(field)) << field;
    EXPECT_FALSE(r.HasField(33));
    CFontProperty loaded;
    loaded.Deserialize(r);
    EXPECT_TRUE(Same(loaded.property, p));
    EXPECT_EQ(loaded.property.entireanchory, 8);
}

TEST(FontProperty, AbsentFieldsKeepTheirValues)
{
    CSerializer w;
    // Only fields 3 and 20 are present. Every other field must keep the value a freshly built
    // CFontProperty starts with.
    w.Write(int32_t(77), 3);  // left
    w.Write(uint8_t(40), 20); // size
    const auto& bytes = w.Finish();
    CSerializer r;
    r.Load(bytes.data, bytes.size);
    CFontProperty loaded;
    loaded.Deserialize(r);
    Prop expected;
    expected.left = 77;
    expected.size = 40;
    EXPECT_TRUE(Same(loaded.property, expected));
}

TEST(FontProperty, TextForm)
{
    Prop p;
    p.face = "F";
    p.rubyface = "R";
    // In the text form, scales appear as percentages (0x10000 as 100), colours as hex, flags as 0
    // or 1, and layer mode and align as words. The style list is empty and comes last.
    const std::string defaults =
        "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,entirerotate,0,"
        "alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,"
        "entirexscale,100,entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,outlinecolor,0x0,"
        "face,F,rubyface,R,anchorcenter,1,visible,1,vertical,0,hung,1,rendered,0,layermode,normal,align,left,"
        "style,";
    EXPECT_EQ(CFontProperty(p).ToText(), defaults);

    p.xscale = 0x18000;
    // 21626 / 65536 x 100 is just under 33 and is truncated to 32 in the text form.
    p.yscale = PercentToFixed(33); // 21626: reads back as 32
    p.color = 0xFF00;
    p.layermode = LAYER_MODE_MULTIPLY;
    p.align = CTextRenderer::ALIGN_EQUALIZE;
    p.style = ITextGlyphSource::STYLE_SHADOW | ITextGlyphSource::STYLE_BOLD | ITextGlyphSource::STYLE_STRIKEOUT;
    const std::string text = CFontProperty(p).ToText();
    EXPECT_NE(text.find(",xscale,150,yscale,32,"), std::string::npos) << text;
    EXPECT_NE(text.find(",color,0xFF00,"), std::string::npos) << text;
    // Commas inside the style list are escaped with a backslash, so the whole list stays one value
    // of the comma-separated form.
    EXPECT_NE(text.find(",layermode,multiply,align,equalize,style,shadow\\,bold\\,strikeout"), std::string::npos)
        << text;
    // Style is the final field, so the text ends with its last word.
    EXPECT_EQ(text.substr(text.size() - 9), "strikeout");
}

TEST(FontProperty, ReadingAttributes)
{
    struct SCase {
        CScriptBlock::Attributes attributes;
        std::function<void(Prop&)> expect;
    };
    // Each case lists only what its attributes change from the starting property, so fields it
    // omits must come out unchanged.
    const SCase cases[] = {
        {{{"left", "12"}, {"top", "-4"}, {"size", "30"}, {"face", "Foo"}},
         [](Prop& p) {
             p.left = 12;
             p.top = -4;
             p.size = 30;
             p.face = "Foo";
         }},
        {{{"xscale", "150"}, {"entireyscale", "33"}},
         [](Prop& p) {
             p.xscale = 0x18000;
             p.entireyscale = 21626;
         }},
        {{{"color", "ff0000"}, {"shadowcolor", "0x10"}, {"outlinecolor", "zz"}},
         [](Prop& p) {
             p.color = 0xFF0000;
             p.shadowcolor = 0x10;
             p.outlinecolor = 0;
         }},
        {{{"anchorcenter", "0"}, {"hung", "0"}, {"vertical", "2"}, {"visible", "x"}},
         [](Prop& p) {
             p.anchorcenter = false;
             p.hung = false;
             p.vertical = true;
             p.visible = false;
         }},
        {{{"layermode", "screen"}, {"align", "equalize"}},
         [](Prop& p) {
             p.layermode = LAYER_MODE_SCREEN;
             p.align = CTextRenderer::ALIGN_EQUALIZE;
         }},
        {{{"layermode", "lighten"}, {"align", "justify"}},
         [](Prop& p) {
             p.layermode = LAYER_MODE_ADD;
             p.align = 2;
         }},
        // Style words are added to the flags already set; unknown words are ignored.
        {{{"style", "shadow,bold,wavy"}}, [](Prop& p) { p.style = 0x20 | 0x02 | 0x08; }},
        {{{"style", "outline_shadow"}}, [](Prop& p) { p.style = 0x20 | 0x06; }},
        {{{"style", ""}}, [](Prop&) {}},
    };
    for (const SCase& c : cases) {
        // The start has a non-default layer mode, align and style. This shows which attributes
        // replace a value and which add to it, as style does to the underline flag.
        Prop start;
        start.layermode = LAYER_MODE_ADD;
        start.align = 2;
        start.style = ITextGlyphSource::STYLE_UNDERLINE;
        Prop expected = start;
        c.expect(expected);
        Prop got = start;
        CFontProperty::ReadAttributes(c.attributes, got);
        EXPECT_TRUE(Same(got, expected)) << CFontProperty(got).ToText() << "\n" << CFontProperty(expected).ToText();
    }
}

TEST(FontProperty, SizesOutsideTheFontRangeAreHeldAtItsEndsWithALogLine)
{
    struct SCase {
        const char* key;
        const char* text;
        int expected;
        bool logged;
    } const cases[] = {
        {"size", "255", 255, false},        {"size", "256", 255, true},    {"size", "300", 255, true},
        {"size", "99999999999", 255, true}, {"size", "-5", 0, true},       {"size", "0", 0, false},
        {"rubysize", "511", 255, true},     {"rubysize", "12", 12, false},
    };
    CScriptLog& log = CScriptLog::Instance();
    for (const SCase& c : cases) {
        // Clearing the recent lines means only a line from this case can match.
        log.ClearRecent();
        Prop p;
        CFontProperty::ReadAttributes({{c.key, c.text}}, p);
        EXPECT_EQ(std::string(c.key) == "size" ? p.size : p.rubysize, c.expected) << c.key << "=" << c.text;
        // A case counts as logged when the last recent line contains "[font key=text]" with the
        // exact text given.
        const bool logged =
            !log.GetRecent().empty()
            && log.GetRecent().back().find(std::string("[font ") + c.key + "=" + c.text + "]") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.key << "=" << c.text;
    }
}

} // namespace
} // namespace quorvel
