// Layout half of CTextRenderer: units, line breaking with the kinsoku rules,
// hanging and pull-back, alignment and the lazy finalisation of positions.
#include "text/TextRenderer.h"

#include "base/Multibyte.h"
#include "base/Saturate.h"
#include "base/ScriptLog.h"
#include "display/Tween.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

// Characters that must not start a line / must not end one. The ASCII entries
// hold for every character set; the full-width ones exist in Shift_JIS and UTF-8.
const char* const kAsciiNotAtStart[] = {"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"};
const char* const kAsciiNotAtEnd[] = {"(", "[", "{"};
const char* const kSjisNotAtStart[] = {"\x81\x41", "\x81\x42", "\x81\x43", "\x81\x44", "\x81\x45", "\x81\x46",
                                       "\x81\x47", "\x81\x49", "\x81\x48", "\x81\x76", "\x81\x78", "\x81\x6A",
                                       "\x81\x70", "\x81\x6C", "\x81\x6E", "\x81\x7A"};
const char* const kSjisNotAtEnd[] = {"\x81\x75", "\x81\x77", "\x81\x69", "\x81\x6F",
                                     "\x81\x6B", "\x81\x6D", "\x81\x79"};
const char* const kUtf8NotAtStart[] = {"\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xEF\xBC\x8E",
                                       "\xE3\x83\xBB", "\xEF\xBC\x9A", "\xEF\xBC\x9B", "\xEF\xBC\x81",
                                       "\xEF\xBC\x9F", "\xE3\x80\x8D", "\xE3\x80\x8F", "\xEF\xBC\x89",
                                       "\xEF\xBD\x9D", "\xE3\x80\x95", "\xEF\xBC\xBD", "\xE3\x80\x91"};
const char* const kUtf8NotAtEnd[] = {"\xE3\x80\x8C", "\xE3\x80\x8E", "\xEF\xBC\x88", "\xEF\xBD\x9B",
                                     "\xE3\x80\x94", "\xEF\xBC\xBB", "\xE3\x80\x90"};

// A character of up to four bytes packed into one number, so the lists are
// searched without string compares (layout asks once per unit).
uint32_t PackCharacter(const char* p, size_t length)
{
    uint32_t code = 0;
    for (size_t i = 0; i < length; ++i)
        code = (code << 8) | static_cast<unsigned char>(p[i]);
    return code;
}

template <size_t N> void Append(std::vector<uint32_t>& list, const char* const (&items)[N])
{
    for (const char* item : items)
        list.push_back(PackCharacter(item, std::strlen(item)));
}

bool IsLatinLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

int32_t CTextRenderer::CProperty::LineHeight() const
{
    // Wide and saturated: the spacings are whatever the font tag was given.
    int64_t h = int64_t(rubysize) + spacetop + spacemiddle + size + spacebottom;
    if (style & ITextGlyphSource::STYLE_SHADOW)
        h += 2;
    if (style & ITextGlyphSource::STYLE_OUTLINE)
        h += 4;
    return SaturateInt32(h);
}

CTextRenderer::CTextRenderer(ILayerFactory* layerFactory, std::shared_ptr<ITextGlyphSource> glyphs)
    : m_layerFactory(layerFactory), m_glyphs(std::move(glyphs))
{
    m_rotation.setRotate(90);
    m_lines.emplace_back();
    RebuildBreakLists();
    if (m_glyphs)
        m_glyphs->SetCharset(m_charset);
}

CTextRenderer::CTextRenderer(const CTextRenderer& other)
    : CDisplayObject(other),
      m_layerFactory(other.m_layerFactory),
      m_glyphs(other.m_glyphs),
      m_prop(other.m_prop),
      m_charset(other.m_charset),
      m_glyphCount(other.m_glyphCount),
      m_revealMark(other.m_revealMark),
      m_lines(other.m_lines),
      m_lineIndex(other.m_lineIndex),
      m_usedHeight(other.m_usedHeight),
      m_prevLines(other.m_prevLines),
      m_finalised(other.m_finalised),
      m_pullBack(other.m_pullBack),
      m_rotation(other.m_rotation),
      m_notAtStart(other.m_notAtStart),
      m_notAtEnd(other.m_notAtEnd)
{
    // The copy gets display objects of its own, so animating one renderer never
    // moves the other's glyphs; the original's tweens stay with the original.
    for (CLines* lines : {&m_lines, &m_prevLines}) {
        for (SLine& line : *lines) {
            for (SUnit& unit : line.units) {
                if (unit.object)
                    unit.object = std::make_shared<CDisplayObject>(*unit.object);
                for (std::vector<SGlyph>* row : {&unit.base, &unit.ruby}) {
                    for (SGlyph& g : *row) {
                        if (g.sprite)
                            g.sprite = std::dynamic_pointer_cast<ILayer>(g.sprite->clone(true));
                    }
                }
            }
        }
    }
}

CTextRenderer::~CTextRenderer()
{
    CompleteAll(m_inTweens);
    CompleteAll(m_outTweens);
}

std::shared_ptr<IDisplayObject> CTextRenderer::clone(bool copyState) const
{
    if (copyState)
        return std::make_shared<CTextRenderer>(*this);
    return std::make_shared<CTextRenderer>(m_layerFactory, m_glyphs);
}

void CTextRenderer::SetCharset(int charset)
{
    CDisplayChanges::Note();
    // The default face name is spelt in the game's character set, like every
    // face a script names.
    const char* from = charset == CHARSET_UTF8 ? kDefaultFaceShiftJis : kDefaultFaceUtf8;
    const char* to = charset == CHARSET_UTF8 ? kDefaultFaceUtf8 : kDefaultFaceShiftJis;
    if (m_prop.face == from)
        m_prop.face = to;
    if (m_prop.rubyface == from)
        m_prop.rubyface = to;
    m_charset = charset;
    if (m_glyphs)
        m_glyphs->SetCharset(charset);
    RebuildBreakLists();
}

void CTextRenderer::RebuildBreakLists()
{
    m_notAtStart.clear();
    m_notAtEnd.clear();
    Append(m_notAtStart, kAsciiNotAtStart);
    Append(m_notAtEnd, kAsciiNotAtEnd);
    if (m_charset == CHARSET_SHIFT_JIS) {
        Append(m_notAtStart, kSjisNotAtStart);
        Append(m_notAtEnd, kSjisNotAtEnd);
    } else if (m_charset == CHARSET_UTF8) {
        Append(m_notAtStart, kUtf8NotAtStart);
        Append(m_notAtEnd, kUtf8NotAtEnd);
    }
}

void CTextRenderer::SetProperty(const CProperty& prop)
{
    CDisplayChanges::Note();
    m_prop = prop;
    // Alignment, width and the anchor are read when lines are finished.
    m_finalised = false;
}

int32_t CTextRenderer::GetCurrentLineUnitCount() const
{
    return static_cast<int32_t>(m_lines[static_cast<size_t>(m_lineIndex)].units.size());
}

int32_t CTextRenderer::AddText(const std::string& text, size_t* rest)
{
    if (rest)
        *rest = std::string::npos;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        size_t length;
        if (IsMultibyteLead(c, m_charset, nullptr)) {
            length = MultibyteUnitLength(p, end, m_charset);
        } else if (IsLatinLetter(c)) {
            length = 1;
            while (p + length < end && length < kMaxWordBytes && IsLatinLetter(static_cast<unsigned char>(p[length])))
                ++length;
        } else {
            length = 1;
        }
        if (AddUnit(std::string(p, length), std::string()) < 0) {
            if (rest)
                *rest = static_cast<size_t>(p - begin);
            break;
        }
        p += length;
    }
    return m_glyphCount;
}

int32_t CTextRenderer::BreakClassOf(const std::string& base) const
{
    if (base.empty() || base.size() > 4
        || MultibyteUnitLength(base.data(), base.data() + base.size(), m_charset) != base.size())
        return BREAK_NONE;
    const uint32_t code = PackCharacter(base.data(), base.size());
    int32_t cls = BREAK_NONE;
    if (std::find(m_notAtStart.begin(), m_notAtStart.end(), code) != m_notAtStart.end())
        cls = BREAK_NOT_AT_START;
    if (std::find(m_notAtEnd.begin(), m_notAtEnd.end(), code) != m_notAtEnd.end())
        cls = BREAK_NOT_AT_END;
    return cls;
}

void CTextRenderer::BuildGlyphs(const std::string& text, const std::string& face, uint8_t size,
                                std::vector<SGlyph>& out, int32_t& rowWidth)
{
    rowWidth = 0;
    if (text.empty())
        return;
    if (m_glyphs)
        m_glyphs->SelectFont(face, size, m_prop.rendered, m_prop.style);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const size_t length = std::max<size_t>(1, MultibyteUnitLength(p, end, m_charset));
        SGlyph g;
        g.index = m_glyphCount++;
        g.alpha = m_prop.alpha;
        g.xscale = m_prop.xscale;
        g.yscale = m_prop.yscale;
        g.rotate = m_prop.rotate;
        STextGlyphImage image;
        if (m_glyphs)
            image =
                m_glyphs->RenderGlyph(p, length, m_prop.style, m_prop.color, m_prop.shadowcolor, m_prop.outlinecolor);
        g.width = std::max<int32_t>(0, image.advance);
        if (image.surface) {
            if (m_layerFactory && image.width > 0 && image.height > 0) {
                g.sprite = m_layerFactory->create();
                if (g.sprite) {
                    g.sprite->setSurface(image.surface);
                    g.sprite->setClip(CRect(image.left, image.top, image.width, image.height, true));
                    g.sprite->setAnchorX(image.width / 2);
                    g.sprite->setAnchorY(image.height / 2);
                    g.sprite->setLayerMode(m_prop.layermode);
                }
            }
        }
        rowWidth += g.width;
        out.push_back(std::move(g));
        p += length;
    }
}

void CTextRenderer::SpreadRow(std::vector<SGlyph>& row, int32_t rowWidth, int32_t unitWidth)
{
    if (row.empty())
        return;
    if (rowWidth >= unitWidth) {
        int32_t x = 0;
        for (SGlyph& g : row) {
            g.x = x;
            x += g.width;
        }
        return;
    }
    const float gap = static_cast<float>(unitWidth - rowWidth) / static_cast<float>(row.size() + 1);
    int32_t sum = 0;
    for (size_t k = 0; k < row.size(); ++k) {
        row[k].x = static_cast<int32_t>(std::floor(gap * static_cast<float>(k + 1) + static_cast<float>(sum)));
        sum += row[k].width;
    }
}

int32_t CTextRenderer::AddUnit(const std::string& base, const std::string& ruby)
{
    CDisplayChanges::Note();
    const int32_t savedCount = m_glyphCount;
    SUnit unit;
    unit.left = m_prop.left;
    unit.top = m_prop.top;
    unit.entirealpha = m_prop.entirealpha;
    unit.entirexscale = m_prop.entirexscale;
    unit.entireyscale = m_prop.entireyscale;
    unit.entirerotate = m_prop.entirerotate;
    unit.style = m_prop.style;
    unit.breakClass = BreakClassOf(base);
    unit.firstGlyph = m_glyphCount;

    int32_t baseWidth = 0;
    int32_t rubyWidth = 0;
    BuildGlyphs(base, m_prop.face, m_prop.size, unit.base, baseWidth);
    BuildGlyphs(ruby, m_prop.rubyface, m_prop.rubysize, unit.ruby, rubyWidth);

    unit.height = m_prop.LineHeight();
    unit.width = std::max(baseWidth, rubyWidth);
    SpreadRow(unit.base, baseWidth, unit.width);
    SpreadRow(unit.ruby, rubyWidth, unit.width);

    const bool shadow = (m_prop.style & ITextGlyphSource::STYLE_SHADOW) != 0;
    const bool outline = (m_prop.style & ITextGlyphSource::STYLE_OUTLINE) != 0;
    const int32_t s = (shadow ? 1 : 0) + (outline ? 2 : 0);
    const int32_t baseY = SaturateInt32(int64_t(m_prop.rubysize) + m_prop.spacetop + m_prop.spacemiddle + s);
    for (SGlyph& g : unit.base)
        g.y = baseY;
    for (SGlyph& g : unit.ruby)
        g.y = m_prop.spacetop;
    unit.vertical = m_prop.vertical;
    unit.object = std::make_shared<CDisplayObject>();

    if (unit.width > m_prop.width && !m_reportedWide) {
        // Such a unit fits no line of any page: refusing it would make every page
        // overflow at it again and the script would never get past it. It gets a
        // line of its own and sticks out of the box instead (reported once a page).
        m_reportedWide = true;
        CScriptLog::Instance().Write(2, "text: a unit " + std::to_string(unit.width)
                                            + " pixels wide is wider than the text box (" + std::to_string(m_prop.width)
                                            + "); it sticks out");
    }
    if (PlaceUnit(std::move(unit)).Failed()) {
        m_glyphCount = savedCount;
        return -1;
    }
    m_finalised = false;
    return m_glyphCount;
}

void CTextRenderer::FinishLine(SLine& line) const
{
    const int32_t W = m_prop.width;
    const int32_t n = static_cast<int32_t>(line.units.size());
    int32_t w = 0;
    int32_t h = 0;
    for (const SUnit& u : line.units) {
        w += u.width;
        h = std::max(h, u.height);
    }
    line.width = w;
    line.height = n ? h : m_prop.LineHeight();
    int32_t align = m_prop.align;
    if (align == ALIGN_EQUALIZE && n < 2)
        align = ALIGN_LEFT;
    if (align == ALIGN_EQUALIZE) {
        const float gap = static_cast<float>(W - w) / static_cast<float>(n - 1);
        float a = 0.0f;
        for (SUnit& u : line.units) {
            u.x = static_cast<int32_t>(std::floor(a));
            a += static_cast<float>(u.width) + gap;
        }
        // The float sum may land a pixel short; the last unit ends at the box edge.
        if (w <= W)
            line.units.back().x = W - line.units.back().width;
    } else {
        int32_t x = 0;
        if (align == ALIGN_CENTER)
            x = (W - w) / 2;
        else if (align == ALIGN_RIGHT)
            x = W - w;
        for (SUnit& u : line.units) {
            u.x = x;
            x += u.width;
        }
    }
    for (SUnit& u : line.units)
        u.y = SaturatingSub(line.height, u.height);
}

void CTextRenderer::AdvanceLine()
{
    ++m_lineIndex;
    // A line may already exist here: hanging steps back to the previous line and
    // leaves the empty one after it.
    if (static_cast<size_t>(m_lineIndex) >= m_lines.size())
        m_lines.emplace_back();
}

CStatus CTextRenderer::PlaceUnit(SUnit&& u)
{
    SLine* line = &m_lines[static_cast<size_t>(m_lineIndex)];
    const bool firstLine = m_lineIndex == 0;

    // 1. The unit does not fit on the current line: start a new one, taking along
    // the units that must not end a line.
    if (!line->units.empty() && line->width + u.width > m_prop.width) {
        size_t keep = line->units.size();
        while (keep >= 2 && line->units[keep - 1].breakClass == BREAK_NOT_AT_END)
            --keep;
        // The new line must hold the carried units and u; when it would pass the
        // bottom, nothing moves and the unit overflows, so no carried unit is lost.
        int32_t newHeight = u.height;
        for (size_t i = keep; i < line->units.size(); ++i)
            newHeight = std::max(newHeight, line->units[i].height);
        int32_t remaining = 0;
        for (size_t i = 0; i < keep; ++i)
            remaining = std::max(remaining, line->units[i].height);
        if (int64_t(m_usedHeight) + remaining + newHeight > m_prop.height)
            return CStatus::Fail();
        std::vector<SUnit> held(std::make_move_iterator(line->units.begin() + static_cast<std::ptrdiff_t>(keep)),
                                std::make_move_iterator(line->units.end()));
        line->units.resize(keep);
        FinishLine(*line);
        m_usedHeight = SaturatingAdd(m_usedHeight, line->height);
        AdvanceLine();
        for (SUnit& h : held) {
            const bool failed = PlaceUnit(std::move(h)).Failed();
            (void)failed; // checked above: the new line has room for them
        }
        return PlaceUnit(std::move(u));
    }

    // 2. The line would pass the bottom of the box. The first line of a page
    // takes its units regardless, so units taller than the box cannot make every
    // page overflow at the same place forever.
    const int32_t lineHeight = std::max(line->units.empty() ? 0 : line->height, u.height);
    if (int64_t(m_usedHeight) + lineHeight > m_prop.height && !firstLine)
        return CStatus::Fail();

    // 3. u must not start a line but would.
    if (line->units.empty() && u.breakClass == BREAK_NOT_AT_START && m_lineIndex != 0) {
        SLine& prev = m_lines[static_cast<size_t>(m_lineIndex - 1)];
        if (m_prop.hung && !m_pullBack && !prev.units.empty() && prev.width <= m_prop.width) {
            // a. Hang it at the end of the previous line, which becomes current
            // again; its height leaves the used height until it is finished anew.
            m_usedHeight = SaturatingSub(m_usedHeight, prev.height);
            prev.units.push_back(std::move(u));
            FinishLine(prev);
            --m_lineIndex;
            return CStatus::Ok();
        }
        if (prev.units.size() >= 2) {
            // b. Pull the previous line's last unit down to start this line.
            const SUnit& last = prev.units.back();
            if (int64_t(m_usedHeight) + std::max(last.height, u.height) > m_prop.height)
                return CStatus::Fail();
            m_pullBack = true;
            const size_t prevIndex = static_cast<size_t>(m_lineIndex - 1);
            SUnit pulled = std::move(prev.units.back());
            prev.units.pop_back();
            const int32_t oldHeight = prev.height;
            FinishLine(prev);
            m_usedHeight = SaturateInt32(int64_t(m_usedHeight) + prev.height - oldHeight);
            if (PlaceUnit(std::move(pulled)).Failed()) {
                // A failed placement leaves its unit untouched: put it back.
                SLine& back = m_lines[prevIndex];
                back.units.push_back(std::move(pulled));
                const int32_t h = back.height;
                FinishLine(back);
                m_usedHeight = SaturateInt32(int64_t(m_usedHeight) + back.height - h);
                return CStatus::Fail();
            }
            return PlaceUnit(std::move(u));
        }
        // c. Nothing to pull back.
        m_pullBack = false;
        line = &m_lines[static_cast<size_t>(m_lineIndex)];
    }

    // 4. Append.
    line->width += u.width;
    line->height = std::max(line->units.empty() ? 0 : line->height, u.height);
    line->units.push_back(std::move(u));
    return CStatus::Ok();
}

void CTextRenderer::NewLine()
{
    CDisplayChanges::Note();
    SLine& line = m_lines[static_cast<size_t>(m_lineIndex)];
    FinishLine(line);
    m_usedHeight = SaturatingAdd(m_usedHeight, line.height);
    AdvanceLine();
    m_finalised = false;
}

void CTextRenderer::Finalise()
{
    CDisplayChanges::Note();
    SLine& current = m_lines[static_cast<size_t>(m_lineIndex)];
    if (!current.units.empty())
        FinishLine(current);

    if (m_prop.anchorcenter) {
        int32_t maxWidth = 0;
        int32_t sumHeight = 0;
        for (const SLine& line : m_lines) {
            maxWidth = std::max(maxWidth, line.width);
            sumHeight = SaturatingAdd(sumHeight, line.height);
        }
        if (m_prop.align == ALIGN_LEFT)
            m_prop.entireanchorx = maxWidth / 2;
        else if (m_prop.align == ALIGN_RIGHT)
            m_prop.entireanchorx = m_prop.width - maxWidth / 2;
        else
            m_prop.entireanchorx = m_prop.width / 2;
        m_prop.entireanchory = sumHeight / 2;
    }

    ForEachUnit(m_lines, [this](SUnit& unit, int32_t lineTop) {
        CDisplayObject& obj = *unit.object;
        if (!unit.placed) {
            obj.setLeft(unit.left);
            obj.setTop(unit.top);
            obj.setAlpha(unit.entirealpha);
            obj.setXScale(unit.entirexscale);
            obj.setYScale(unit.entireyscale);
            obj.setRotate(unit.entirerotate);
            unit.placed = true;
        }
        // The anchor is a point of the laid-out text. Vertical units apply their
        // block transform after the quarter turn, so the anchor turns with the
        // text; otherwise scaling and rotation would pivot about a point outside
        // the columns.
        if (unit.vertical) {
            obj.setAnchorX(-m_prop.entireanchory);
            obj.setAnchorY(m_prop.entireanchorx);
        } else {
            obj.setAnchorX(m_prop.entireanchorx);
            obj.setAnchorY(m_prop.entireanchory);
        }
        for (std::vector<SGlyph>* row : {&unit.base, &unit.ruby}) {
            for (SGlyph& g : *row) {
                const int32_t x = unit.x + g.x;
                const int32_t y = SaturateInt32(int64_t(lineTop) + unit.y + g.y);
                if (!g.sprite || (g.placed && g.placedX == x && g.placedY == y))
                    continue;
                g.sprite->setLeft(x);
                g.sprite->setTop(y);
                if (!g.placed) {
                    g.sprite->setAlpha(g.alpha);
                    g.sprite->setXScale(g.xscale);
                    g.sprite->setYScale(g.yscale);
                    g.sprite->setRotate(g.rotate);
                }
                g.placed = true;
                g.placedX = x;
                g.placedY = y;
            }
        }
    });
    m_finalised = true;
}

bool CTextRenderer::EnsureFinalised()
{
    if (m_finalised)
        return false;
    Finalise();
    return true;
}

std::vector<CTextRenderer::SUnitInfo> CTextRenderer::GetUnits()
{
    EnsureFinalised();
    std::vector<SUnitInfo> out;
    int32_t lineNo = 0;
    int32_t top = 0;
    for (SLine& line : m_lines) {
        for (SUnit& unit : line.units) {
            SUnitInfo info;
            info.line = lineNo;
            info.x = unit.x;
            info.y = SaturatingAdd(top, unit.y);
            info.width = unit.width;
            info.height = unit.height;
            info.firstGlyph = unit.firstGlyph;
            info.glyphs = unit.GlyphCount();
            info.breakClass = unit.breakClass;
            out.push_back(info);
        }
        top = SaturatingAdd(top, line.height);
        ++lineNo;
    }
    return out;
}

std::vector<CPoint> CTextRenderer::GetGlyphPositions(int32_t unitIndex)
{
    EnsureFinalised();
    std::vector<CPoint> out;
    int32_t i = 0;
    ForEachUnit(m_lines, [&](SUnit& unit, int32_t) {
        if (i++ != unitIndex)
            return;
        for (std::vector<SGlyph>* row : {&unit.base, &unit.ruby}) {
            for (SGlyph& g : *row)
                out.emplace_back(g.sprite ? g.sprite->getX() : -1, g.sprite ? g.sprite->getY() : -1);
        }
    });
    return out;
}

std::shared_ptr<ILayer> CTextRenderer::GetGlyphSprite(int32_t index) const
{
    for (const SLine& line : m_lines) {
        for (const SUnit& unit : line.units) {
            for (const std::vector<SGlyph>* row : {&unit.base, &unit.ruby}) {
                for (const SGlyph& g : *row) {
                    if (g.index == index)
                        return g.sprite;
                }
            }
        }
    }
    return nullptr;
}

const std::shared_ptr<CDisplayObject>* CTextRenderer::GetUnitObject(int32_t unitIndex) const
{
    int32_t i = 0;
    for (const SLine& line : m_lines) {
        for (const SUnit& unit : line.units) {
            if (i++ == unitIndex)
                return &unit.object;
        }
    }
    return nullptr;
}

void CTextRenderer::ResetPage()
{
    CDisplayChanges::Note();
    m_lines.clear();
    m_lines.emplace_back();
    m_glyphCount = 0;
    m_revealMark = 0;
    m_lineIndex = 0;
    m_usedHeight = 0;
    m_finalised = false;
    m_reportedWide = false;
}

} // namespace quorvel
