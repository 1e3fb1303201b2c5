/*
 * Converts a text renderer's property set (CTextRenderer::CProperty) three ways: to and from a
 * save stream, to a one-line "font,key,value,..." text, and from a script tag's attribute map.
 * Serialize and Deserialize visit the same fields under the same numbers 1 to 32, so the two lists
 * must change together. ToText and ReadAttributes share kStyleWords and the key names, so the keys
 * ToText writes are ones ReadAttributes knows, with scales shown as percentages and colours as
 * hex. ReadAttributes changes only the fields whose key is present.
 */
#include "text/FontProperty.h"

#include "base/Limits.h"
#include "base/Saturate.h"
#include "base/ScriptLog.h"
#include "display/DisplayObject.h"
#include "resources/Serializer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace quorvel {

namespace {

// One style keyword and the style bit it stands for.
struct SStyleWord {
    const char* word;
    int32_t bits;
};
// ToText lists set bits in this table's order, and ReadAttributes matches words against it;
// "outline_shadow" is parsed separately and never written.
const SStyleWord kStyleWords[] = {
    {"single", ITextGlyphSource::STYLE_SINGLE},       {"shadow", ITextGlyphSource::STYLE_SHADOW},
    {"outline", ITextGlyphSource::STYLE_OUTLINE},     {"bold", ITextGlyphSource::STYLE_BOLD},
    {"italic", ITextGlyphSource::STYLE_ITALIC},       {"underline", ITextGlyphSource::STYLE_UNDERLINE},
    {"strikeout", ITextGlyphSource::STYLE_STRIKEOUT},
};

// 16.16 scale as a whole percentage.
int64_t FixedToPercent(int32_t v)
{
    // Widened to 64 bits so that the whole part times 100 cannot overflow.
    const int64_t w = v;
    // Whole part times 100, plus the 16-bit fraction times 100 shifted down, truncated: 0x18000
    // (1.5) gives 100 + 50 = 150, and 0x10001 gives 100 + 0 = 100.
    return (w >> 16) * 100 + (((w & 0xFFFF) * 100) >> 16);
}

// Upper-case hex with a 0x prefix and no zero padding, e.g. 0xFF8000, or 0xFF for 0x0000FF;
// ReadAttributes' colour parser reads this form back.
std::string Hex(uint32_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof(buf), "0x%lX", static_cast<unsigned long>(v));
    return buf;
}

} // namespace

// Each field goes under a fixed number, and Deserialize reads the same number into the same field,
// so a new field needs a new number and a matching Read.
void CFontProperty::Serialize(CSerializer& s) const
{
    const CTextRenderer::CProperty& p = property;
    s.Write(p.face, 1);
    s.Write(p.rubyface, 2);
    s.Write(p.left, 3);
    s.Write(p.top, 4);
    s.Write(p.width, 5);
    s.Write(p.height, 6);
    s.Write(p.entireanchorx, 7);
    s.Write(p.entireanchory, 8);
    s.Write(p.anchorcenter, 9);
    s.Write(p.entirealpha, 10);
    s.Write(p.entirexscale, 11);
    s.Write(p.entireyscale, 12);
    s.Write(p.entirerotate, 13);
    s.Write(p.layermode, 14);
    s.Write(p.visible, 15);
    s.Write(p.alpha, 16);
    s.Write(p.xscale, 17);
    s.Write(p.yscale, 18);
    s.Write(p.rotate, 19);
    s.Write(p.size, 20);
    s.Write(p.rubysize, 21);
    s.Write(p.spacetop, 22);
    s.Write(p.spacemiddle, 23);
    s.Write(p.spacebottom, 24);
    s.Write(p.color, 25);
    s.Write(p.shadowcolor, 26);
    s.Write(p.outlinecolor, 27);
    s.Write(p.align, 28);
    s.Write(p.style, 29);
    s.Write(p.vertical, 30);
    s.Write(p.hung, 31);
    s.Write(p.rendered, 32);
}

// Fills the property in place from the stream, field by field under the numbers Serialize used.
void CFontProperty::Deserialize(CSerializer& s)
{
    CTextRenderer::CProperty& p = property;
    s.Read(p.face, 1);
    s.Read(p.rubyface, 2);
    s.Read(p.left, 3);
    s.Read(p.top, 4);
    s.Read(p.width, 5);
    s.Read(p.height, 6);
    s.Read(p.entireanchorx, 7);
    s.Read(p.entireanchory, 8);
    s.Read(p.anchorcenter, 9);
    s.Read(p.entirealpha, 10);
    s.Read(p.entirexscale, 11);
    s.Read(p.entireyscale, 12);
    s.Read(p.entirerotate, 13);
    s.Read(p.layermode, 14);
    s.Read(p.visible, 15);
    s.Read(p.alpha, 16);
    s.Read(p.xscale, 17);
    s.Read(p.yscale, 18);
    s.Read(p.rotate, 19);
    s.Read(p.size, 20);
    s.Read(p.rubysize, 21);
    s.Read(p.spacetop, 22);
    s.Read(p.spacemiddle, 23);
    s.Read(p.spacebottom, 24);
    s.Read(p.color, 25);
    s.Read(p.shadowcolor, 26);
    s.Read(p.outlinecolor, 27);
    s.Read(p.align, 28);
    s.Read(p.style, 29);
    s.Read(p.vertical, 30);
    s.Read(p.hung, 31);
    s.Read(p.rendered, 32);
}

// Every key is written whatever its value; booleans appear as 0 and 1, scales as percentages and
// colours as hex.
std::string CFontProperty::ToText() const
{
    const CTextRenderer::CProperty& p = property;
    std::ostringstream o;
    o << "font";
    o << ",left," << p.left << ",top," << p.top << ",width," << p.width << ",height," << p.height;
    o << ",entirealpha," << p.entirealpha << ",entireanchorx," << p.entireanchorx << ",entireanchory,"
      << p.entireanchory << ",entirerotate," << p.entirerotate;
    // The sizes are uint8_t, which a stream would print as a character, so they are cast to int.
    o << ",alpha," << p.alpha << ",rotate," << p.rotate << ",size," << int(p.size) << ",rubysize," << int(p.rubysize);
    o << ",spacetop," << p.spacetop << ",spacemiddle," << p.spacemiddle << ",spacebottom," << p.spacebottom;
    // Scales are held as 16.16 fixed point and shown to scripts as percentages, so 0x10000 prints
    // as 100.
    o << ",entirexscale," << FixedToPercent(p.entirexscale) << ",entireyscale," << FixedToPercent(p.entireyscale)
      << ",xscale," << FixedToPercent(p.xscale) << ",yscale," << FixedToPercent(p.yscale);
    o << ",color," << Hex(p.color) << ",shadowcolor," << Hex(p.shadowcolor) << ",outlinecolor," << Hex(p.outlinecolor);
    o << ",face," << p.face << ",rubyface," << p.rubyface;
    o << ",anchorcenter," << (p.anchorcenter ? 1 : 0) << ",visible," << (p.visible ? 1 : 0) << ",vertical,"
      << (p.vertical ? 1 : 0) << ",hung," << (p.hung ? 1 : 0) << ",rendered," << (p.rendered ? 1 : 0);
    // A layer mode outside the three named ones prints as normal.
    switch (p.layermode) {
    case LAYER_MODE_ADD:
        o << ",layermode,add";
        break;
    case LAYER_MODE_MULTIPLY:
        o << ",layermode,multiply";
        break;
    case LAYER_MODE_SCREEN:
        o << ",layermode,screen";
        break;
    default:
        o << ",layermode,normal";
        break;
    }
    // An alignment outside the three named ones prints as left.
    switch (p.align) {
    case CTextRenderer::ALIGN_CENTER:
        o << ",align,center";
        break;
    case CTextRenderer::ALIGN_RIGHT:
        o << ",align,right";
        break;
    case CTextRenderer::ALIGN_EQUALIZE:
        o << ",align,equalize";
        break;
    default:
        o << ",align,left";
        break;
    }
    // Words are joined by a backslash-escaped comma so they stay inside one value of the
    // comma-separated line, e.g. shadow and bold give "shadow\,bold"; no set bit leaves the value
    // empty.
    o << ",style,";
    bool first = true;
    for (const SStyleWord& w : kStyleWords) {
        if (!(p.style & w.bits))
            continue;
        if (!first)
            o << "\\,";
        o << w.word;
        first = false;
    }
    return o.str();
}

// Each known key is looked up and its text converted; absent keys, and layermode or align words
// that match no name, leave the field unchanged.
void CFontProperty::ReadAttributes(const CScriptBlock::Attributes& a, CTextRenderer::CProperty& p)
{
    // Returns a pointer into the map, not a copy, or null when the key is absent.
    auto find = [&](const char* key) -> const std::string* {
        auto it = a.find(key);
        return it == a.end() ? nullptr : &it->second;
    };
    // Numbers saturate at the int32_t range instead of wrapping.
    auto readInt = [&](const char* key, int32_t& field) {
        if (const std::string* v = find(key))
            field = ParseInt32Saturated(*v);
    };
    // A size past the range a font can have is held at its end, with a line in
    // the log, rather than wrapped into some other size.
    auto readSize = [&](const char* key, uint8_t& field) {
        const std::string* v = find(key);
        if (!v)
            return;
        // E.g. size=-5 parses to -5, is held at 0 and logged, and the field becomes 0.
        const int32_t size = ParseInt32Saturated(*v);
        const int32_t held = std::clamp<int32_t>(size, 0, int32_t(kMaxFontSize));
        if (held != size)
            CScriptLog::Instance().Write(1, "[font " + std::string(key) + "=" + *v + "] " + std::to_string(size)
                                                + " is outside the font sizes 0 to " + std::to_string(kMaxFontSize)
                                                + "; " + std::to_string(held) + " is used");
        field = static_cast<uint8_t>(held);
    };
    // Scripts give scales as percentages; PercentToFixed turns them into the stored 16.16 form.
    auto readScale = [&](const char* key, int32_t& field) {
        if (const std::string* v = find(key))
            field = PercentToFixed(ParseInt32Saturated(*v));
    };
    // strtoul with base 16 also accepts a leading 0x, so Hex's output reads back; text with no hex
    // digits gives 0.
    auto readColor = [&](const char* key, uint32_t& field) {
        if (const std::string* v = find(key))
            field = static_cast<uint32_t>(std::strtoul(v->c_str(), nullptr, 16));
    };
    // Any non-zero number turns the flag on: "2" is true and "0" is false.
    auto readFlag = [&](const char* key, bool& field) {
        if (const std::string* v = find(key))
            field = ParseInt32Saturated(*v) != 0;
    };
    readInt("left", p.left);
    readInt("top", p.top);
    readInt("width", p.width);
    readInt("height", p.height);
    readInt("entireanchorx", p.entireanchorx);
    readInt("entireanchory", p.entireanchory);
    readFlag("anchorcenter", p.anchorcenter);
    readInt("entirealpha", p.entirealpha);
    readScale("entirexscale", p.entirexscale);
    readScale("entireyscale", p.entireyscale);
    readInt("entirerotate", p.entirerotate);
    if (const std::string* v = find("layermode")) {
        if (*v == "normal")
            p.layermode = LAYER_MODE_NORMAL;
        else if (*v == "add")
            p.layermode = LAYER_MODE_ADD;
        else if (*v == "screen")
            p.layermode = LAYER_MODE_SCREEN;
        else if (*v == "multiply")
            p.layermode = LAYER_MODE_MULTIPLY;
    }
    readFlag("visible", p.visible);
    readInt("alpha", p.alpha);
    readScale("xscale", p.xscale);
    readScale("yscale", p.yscale);
    readInt("rotate", p.rotate);
    if (const std::string* v = find("face"))
        p.face = *v;
    if (const std::string* v = find("rubyface"))
        p.rubyface = *v;
    readSize("size", p.size);
    readSize("rubysize", p.rubysize);
    readInt("spacetop", p.spacetop);
    readInt("spacemiddle", p.spacemiddle);
    readInt("spacebottom", p.spacebottom);
    readColor("color", p.color);
    readColor("shadowcolor", p.shadowcolor);
    readColor("outlinecolor", p.outlinecolor);
    if (const std::string* v = find("align")) {
        if (*v == "left")
            p.align = CTextRenderer::ALIGN_LEFT;
        else if (*v == "center")
            p.align = CTextRenderer::ALIGN_CENTER;
        else if (*v == "right")
            p.align = CTextRenderer::ALIGN_RIGHT;
        else if (*v == "equalize")
            p.align = CTextRenderer::ALIGN_EQUALIZE;
    }
    // Style words are ORed into the bits already there, so this never clears a style that was set
    // before.
    if (const std::string* v = find("style")) {
        std::string::size_type start = 0;
        // The <= lets a trailing empty word after a final comma be visited. "shadow,bold" (11
        // characters) yields shadow from 0 and bold from 7, then start 12 ends the loop; an empty
        // value gives one empty word that matches nothing.
        while (start <= v->size()) {
            std::string::size_type comma = v->find(',', start);
            if (comma == std::string::npos)
                comma = v->size();
            const std::string word = v->substr(start, comma - start);
            for (const SStyleWord& w : kStyleWords) {
                if (word == w.word)
                    p.style |= w.bits;
            }
            // Sets the shadow and outline bits together.
            if (word == "outline_shadow")
                p.style |= ITextGlyphSource::STYLE_SHADOW | ITextGlyphSource::STYLE_OUTLINE;
            start = comma + 1;
        }
    }
    readFlag("vertical", p.vertical);
    readFlag("hung", p.hung);
    readFlag("rendered", p.rendered);
}

} // namespace quorvel
