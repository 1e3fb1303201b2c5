/*
 * Lays out and draws the message box, and turns its window's events into answers. Create must run
 * first: it makes the font, wraps and clips the text through the glyph cache, and fixes the box
 * size, text origin and button rectangles that every later call reads. HandleEvent changes only
 * the focus, pressed and hover indices, and reports RESULT_REDRAW when Draw would paint something
 * different. Draw repaints the whole buffer from that state each time, so no earlier picture is
 * needed. Glyph images and advances are cached per character and shared by measuring and drawing.
 */
#include "app/MessageBoxView.h"

#include "app/MessageBoxText.h"

#include <algorithm>

namespace quorvel {

namespace {

// Key codes compared with event.key in HandleEvent.
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyN = 78;
constexpr int kKeyY = 89;

// Colours are 0xRRGGBB, written to pixels as B, G, R, A by taking the low byte first.
constexpr uint32_t kSeparator = 0xDFDFDF;
constexpr uint32_t kButtonFace = 0xFDFDFD;
constexpr uint32_t kButtonHover = 0xE0EEF9;
constexpr uint32_t kButtonPressed = 0xCCE4F7;
constexpr uint32_t kButtonBorder = 0xB8B8B8;
constexpr uint32_t kFocusBorder = 0x0067C0;
constexpr uint32_t kErrorRed = 0xC42B1C;

// One channel moved from a towards b by level / 64.
uint8_t Mix(uint8_t a, uint8_t b, int level)
{
    // level runs 0..64 and the +32 rounds to nearest: a=255, b=0, level=16 gives (12240+32)/64 =
    // 191.
    return static_cast<uint8_t>((a * (64 - level) + b * level + 32) / 64);
}

void BlendPixel(uint8_t* p, uint32_t color, int level)
{
    p[0] = Mix(p[0], static_cast<uint8_t>(color), level);
    p[1] = Mix(p[1], static_cast<uint8_t>(color >> 8), level);
    p[2] = Mix(p[2], static_cast<uint8_t>(color >> 16), level);
    // The result is always opaque, whatever the pixel held before.
    p[3] = 0xFF;
}

} // namespace

CStatus CMessageBoxView::Create(const std::string& textUtf8, int kind, const std::string& faceUtf8)
{
    // Cached glyphs were rendered with the previous font, so they are dropped before a new one is
    // made.
    m_glyphs.clear();
    if (m_font.Create(faceUtf8, kFontSize, false, false).Failed())
        return CStatus::Fail();
    m_kind = kind;
    m_icon = kind == MESSAGE_BOX_OK_ERROR;
    m_focus = 0;
    m_pressed = -1;
    m_hover = -1;

    // A code point takes at most four UTF-8 bytes, so cutting at kMaxChars * 4 bytes still leaves
    // at least kMaxChars code points before decoding; the resize below then trims any excess.
    std::u32string text = DecodeUtf8(textUtf8.size() > kMaxChars * 4 ? textUtf8.substr(0, kMaxChars * 4) : textUtf8);
    if (text.size() > kMaxChars)
        text.resize(kMaxChars);
    m_lines = WrapText(text, kTextWidth, [this](char32_t c) { return Advance(c); });
    if (m_lines.size() > kMaxLines) {
        m_lines.resize(kMaxLines);
        std::u32string& last = m_lines.back();
        // Characters are dropped from the last kept line until it fits with the ellipsis added, so
        // the ellipsis never makes the line wider than kTextWidth, unless the line empties first.
        while (!last.empty() && MeasureLine(last + U"…") > kTextWidth)
            last.pop_back();
        last += U"…";
    }
    int32_t textWidth = 0;
    for (const std::u32string& line : m_lines)
        textWidth = std::max(textWidth, MeasureLine(line));
    int32_t textHeight = static_cast<int32_t>(m_lines.size()) * kLineHeight;

    m_buttons.clear();
    if (kind == MESSAGE_BOX_YES_NO) {
        m_buttons.push_back({U"はい", {}, true});
        m_buttons.push_back({U"いいえ", {}, false});
    } else {
        m_buttons.push_back({U"OK", {}, true});
    }
    int32_t count = static_cast<int32_t>(m_buttons.size());
    int32_t buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;

    m_textX = kMargin + (m_icon ? kIconSize + kIconGap : 0);
    // For an error box with one line, contentHeight is max(22, 32) = 32 and m_textY becomes 20 +
    // (32 - 22) / 2 = 25.
    int32_t contentHeight = std::max(textHeight, m_icon ? kIconSize : 0);
    // A short text stands level with the middle of the error mark.
    m_textY = kMargin + (contentHeight - textHeight) / 2;
    // A Yes/No box needs 2 * 88 + 10 + 28 = 214 for its buttons, so a short text still gets the
    // 260 minimum width.
    m_width = std::max({m_textX + textWidth + kMargin, buttonsWidth + 2 * kBarPadding, kMinWidth});
    m_height = kMargin + contentHeight + kMargin + kBarHeight;

    // Buttons are right-aligned in the bar and centred vertically: y is barTop + (52 - 28) / 2 =
    // barTop + 12.
    int32_t x = m_width - kBarPadding - buttonsWidth;
    int32_t y = GetBarTop() + (kBarHeight - kButtonHeight) / 2;
    for (SButton& b : m_buttons) {
        b.rect = {x, y, kButtonWidth, kButtonHeight};
        x += kButtonWidth + kButtonGap;
    }
    return CStatus::Ok();
}

// Returns a reference into the map; unordered_map keeps element references valid when it rehashes,
// so later insertions do not move a glyph already returned.
const CMessageBoxView::SGlyphImage& CMessageBoxView::Glyph(char32_t c)
{
    auto found = m_glyphs.find(c);
    if (found != m_glyphs.end())
        return found->second;
    SGlyphImage image;
    if (m_font.RenderGlyph(c, image.levels, image.glyph).Failed()) {
        // No pixels: a space, or a character the face lacks. The face's own
        // advance still spaces the text; a missing character takes an average width.
        image.levels.clear();
        image.glyph = COutlineFont::SGlyph();
        FT_Face face = m_font.GetFace();
        FT_UInt index = face ? FT_Get_Char_Index(face, c) : 0;
        // FreeType's advance is 26.6 fixed point; adding 32 and shifting by 6 rounds it to whole
        // pixels.
        if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0)
            image.advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
        else
            image.advance = m_font.GetMetrics().averageWidth;
    } else {
        image.advance = image.glyph.advance;
    }
    // Each character is rendered or measured once; later calls take the cached image.
    return m_glyphs.emplace(c, std::move(image)).first->second;
}

int32_t CMessageBoxView::Advance(char32_t c)
{
    return Glyph(c).advance;
}

int32_t CMessageBoxView::MeasureLine(const std::u32string& line)
{
    int32_t w = 0;
    for (char32_t c : line)
        w += Advance(c);
    return w;
}

int CMessageBoxView::HitButton(int32_t x, int32_t y) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].rect.Contains(x, y))
            return static_cast<int>(i);
    return -1;
}

CMessageBoxView::EResult CMessageBoxView::HandleEvent(const SPlatformEvent& event)
{
    auto answer = [](bool yes) { return yes ? RESULT_YES : RESULT_NO; };
    bool yesNo = m_kind == MESSAGE_BOX_YES_NO;
    int count = static_cast<int>(m_buttons.size());
    switch (event.type) {
    case PLATFORM_EVENT_CLOSE:
        // Closing the window answers OK for an OK box but No for a Yes/No box, the same as Escape.
        return answer(!yesNo);
    case PLATFORM_EVENT_KEY_DOWN:
        switch (event.key) {
        case kKeyEnter:
        case kKeySpace:
            // m_focus always indexes an existing button, because Create resets it to 0 and every
            // change below keeps it within 0..count-1.
            return answer(m_buttons[static_cast<size_t>(m_focus)].answer);
        case kKeyEscape:
            return answer(!yesNo);
        case kKeyY:
        case kKeyN:
            if (!yesNo)
                return RESULT_NONE;
            return answer(event.key == kKeyY);
        case kKeyTab:
        case kKeyRight:
        case kKeyDown:
            m_focus = (m_focus + 1) % count;
            return count > 1 ? RESULT_REDRAW : RESULT_NONE;
        case kKeyLeft:
        case kKeyUp:
            // Adding count before the modulo keeps the index non-negative: with two buttons and
            // focus 0, (0 + 2 - 1) % 2 = 1.
            m_focus = (m_focus + count - 1) % count;
            return count > 1 ? RESULT_REDRAW : RESULT_NONE;
        default:
            return RESULT_NONE;
        }
    case PLATFORM_EVENT_BUTTON_DOWN: {
        int hit = HitButton(event.x, event.y);
        // Only event.key 1 presses a button; other buttons and clicks outside any button change
        // nothing.
        if (event.key != 1 || hit < 0)
            return RESULT_NONE;
        m_pressed = hit;
        m_focus = hit;
        return RESULT_REDRAW;
    }
    case PLATFORM_EVENT_BUTTON_UP: {
        if (event.key != 1 || m_pressed < 0)
            return RESULT_NONE;
        int pressed = m_pressed;
        // The press ends even when the pointer comes up elsewhere, and RESULT_REDRAW then clears
        // the pressed face.
        m_pressed = -1;
        // A button answers only when the pointer comes up on the one it went down on.
        if (HitButton(event.x, event.y) == pressed)
            return answer(m_buttons[static_cast<size_t>(pressed)].answer);
        return RESULT_REDRAW;
    }
    case PLATFORM_EVENT_MOUSE_MOVE: {
        int hit = HitButton(event.x, event.y);
        // Moves within the same button, or outside all of them, need no redraw.
        if (hit == m_hover)
            return RESULT_NONE;
        m_hover = hit;
        return RESULT_REDRAW;
    }
    default:
        return RESULT_NONE;
    }
}

void CMessageBoxView::FillRect(std::vector<uint8_t>& pixels, const SRect& r, uint32_t color)
{
    int32_t x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    // The rectangle is clipped to the box, so callers may pass rectangles that reach past its
    // edges.
    int32_t x1 = std::min(m_width, r.x + r.width), y1 = std::min(m_height, r.y + r.height);
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* p = pixels.data() + (static_cast<size_t>(y) * m_width + x0) * 4;
        for (int32_t x = x0; x < x1; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(color);
            p[1] = static_cast<uint8_t>(color >> 8);
            p[2] = static_cast<uint8_t>(color >> 16);
            p[3] = 0xFF;
        }
    }
}

void CMessageBoxView::DrawText(std::vector<uint8_t>& pixels, const std::u32string& text, int32_t x, int32_t top,
                               uint32_t color)
{
    int32_t baseline = top + m_font.GetMetrics().ascent;
    for (char32_t c : text) {
        const SGlyphImage& g = Glyph(c);
        for (int32_t gy = 0; gy < g.glyph.height; ++gy) {
            // originY is the glyph's top row measured upward from the baseline, so rows go
            // downward from baseline - originY.
            int32_t py = baseline - g.glyph.originY + gy;
            if (py < 0 || py >= m_height)
                continue;
            for (int32_t gx = 0; gx < g.glyph.width; ++gx) {
                int32_t px = x + g.glyph.originX + gx;
                int level = g.levels[static_cast<size_t>(gy) * g.glyph.width + gx];
                // Pixels outside the box are skipped one by one, and zero levels are skipped
                // because they would leave the pixel unchanged.
                if (px < 0 || px >= m_width || level == 0)
                    continue;
                BlendPixel(pixels.data() + (static_cast<size_t>(py) * m_width + px) * 4, color, level);
            }
        }
        x += g.advance;
    }
}

void CMessageBoxView::DrawButton(std::vector<uint8_t>& pixels, size_t index)
{
    const SButton& b = m_buttons[index];
    int i = static_cast<int>(index);
    bool focused = i == m_focus;
    int32_t border = focused ? 2 : 1;
    // The whole rectangle is filled with the border colour and the face is filled inset over it,
    // leaving a border 2 pixels wide when focused and 1 pixel wide otherwise.
    FillRect(pixels, b.rect, focused ? kFocusBorder : kButtonBorder);
    // Pressed takes precedence over hover.
    uint32_t face = i == m_pressed ? kButtonPressed : i == m_hover ? kButtonHover : kButtonFace;
    FillRect(pixels, {b.rect.x + border, b.rect.y + border, b.rect.width - 2 * border, b.rect.height - 2 * border},
             face);
    int32_t labelX = b.rect.x + (b.rect.width - MeasureLine(b.label)) / 2;
    // The label is centred by the nominal font size, not by the glyphs' own height.
    int32_t labelTop = b.rect.y + (b.rect.height - kFontSize) / 2;
    DrawText(pixels, b.label, labelX, labelTop, kTextColor);
}

void CMessageBoxView::DrawErrorMark(std::vector<uint8_t>& pixels)
{
    // A red disc with a white cross, anti-aliased by 4 x 4 samples a pixel.
    SRect r = GetIconRect();
    const float centre = kIconSize / 2.0f;
    const float radius = centre - 0.5f;
    const float arm = radius * 0.45f;
    const float halfStroke = 1.6f;
    for (int32_t y = 0; y < r.height; ++y) {
        for (int32_t x = 0; x < r.width; ++x) {
            int disc = 0, cross = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    float dx = x + (sx + 0.5f) / 4 - centre;
                    float dy = y + (sy + 0.5f) / 4 - centre;
                    // Only samples inside the disc are counted, so the cross never reaches beyond
                    // the red edge.
                    if (dx * dx + dy * dy > radius * radius)
                        continue;
                    ++disc;
                    // Distance to the two diagonals, within the arms' reach.
                    float d1 = (dx - dy) < 0 ? -(dx - dy) : (dx - dy);
                    float d2 = (dx + dy) < 0 ? -(dx + dy) : (dx + dy);
                    bool inReach = dx >= -arm && dx <= arm && dy >= -arm && dy <= arm;
                    if (inReach && (d1 <= halfStroke * 1.4142f || d2 <= halfStroke * 1.4142f))
                        ++cross;
                }
            }
            uint8_t* p = pixels.data() + (static_cast<size_t>(r.y + y) * m_width + r.x + x) * 4;
            // Sixteen samples times 4 gives the full level of 64; the white cross is blended after
            // the red so that it lies on top.
            BlendPixel(p, kErrorRed, disc * 4);
            BlendPixel(p, 0xFFFFFF, cross * 4);
        }
    }
}

void CMessageBoxView::Draw(std::vector<uint8_t>& pixels)
{
    // Every pixel is reset before painting, so nothing from an earlier Draw remains.
    pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0);
    int32_t barTop = GetBarTop();
    FillRect(pixels, {0, 0, m_width, barTop}, kBackground);
    FillRect(pixels, {0, barTop, m_width, kBarHeight}, kBarBackground);
    // A 1-pixel separator is painted over the top row of the bar.
    FillRect(pixels, {0, barTop, m_width, 1}, kSeparator);
    if (m_icon)
        DrawErrorMark(pixels);
    for (size_t i = 0; i < m_lines.size(); ++i)
        DrawText(pixels, m_lines[i], m_textX,
                 m_textY + static_cast<int32_t>(i) * kLineHeight + (kLineHeight - kFontSize) / 2, kTextColor);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        DrawButton(pixels, i);
}

} // namespace quorvel
