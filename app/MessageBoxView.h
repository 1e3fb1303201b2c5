// CMessageBoxView: the engine's own message box, as pixels. It lays the text out
// with the engine's outline-font rasteriser (the IPA faces through fontconfig, as
// the message layers use), wrapped to the box width, beside an error mark for
// error boxes, above a bar with the buttons of the box kind (OK, or はい and
// いいえ), and draws the whole box into 32-bit pixels. It also decides what the
// pointer and the keyboard do: a click on a button, Enter or Space on the focused
// button, Escape or closing the window (OK, or No), Tab and the arrow keys move
// the focus, Y and N answer a Yes/No box. It needs no display, so tests draw it.
#pragma once

#include "base/Status.h"
#include "platform/Platform.h"
#include "text/OutlineFont.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CMessageBoxView {
public:
    struct SRect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool Contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    };
    struct SButton {
        std::u32string label;
        SRect rect;
        bool answer = true; // OK / Yes
    };

    // What an event did to the box.
    enum EResult : int {
        RESULT_NONE = 0,
        RESULT_REDRAW, // the picture changed
        RESULT_YES,    // answered OK / Yes
        RESULT_NO,     // answered No
    };

    // Sizes in pixels. Text wraps at kTextWidth; a text longer than kMaxLines
    // lines ends with an ellipsis, and longer input than kMaxChars is cut first.
    static constexpr int kFontSize = 16;
    static constexpr int32_t kLineHeight = 22;
    static constexpr int32_t kTextWidth = 440;
    static constexpr int32_t kMargin = 20;
    static constexpr int32_t kIconSize = 32;
    static constexpr int32_t kIconGap = 14;
    static constexpr int32_t kButtonWidth = 88;
    static constexpr int32_t kButtonHeight = 28;
    static constexpr int32_t kButtonGap = 10;
    static constexpr int32_t kBarHeight = 52;
    static constexpr int32_t kBarPadding = 14;
    static constexpr int32_t kMinWidth = 260;
    static constexpr size_t kMaxLines = 30;
    static constexpr size_t kMaxChars = 8192;

    // Colours, 0xRRGGBB.
    static constexpr uint32_t kBackground = 0xFFFFFF;
    static constexpr uint32_t kBarBackground = 0xF0F0F0;
    static constexpr uint32_t kTextColor = 0x1A1A1A;

    // Lays out a box of a kind (EMessageBoxKind) for a UTF-8 text; fails when no
    // font can be made.
    CStatus Create(const std::string& textUtf8, int kind, const std::string& faceUtf8 = "MS UI Gothic");

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const std::vector<std::u32string>& GetLines() const { return m_lines; }
    const std::vector<SButton>& GetButtons() const { return m_buttons; }
    // Where the first line's cell starts; lines follow kLineHeight apart.
    int32_t GetTextX() const { return m_textX; }
    int32_t GetTextY() const { return m_textY; }
    bool HasIcon() const { return m_icon; }
    SRect GetIconRect() const { return {kMargin, kMargin, kIconSize, kIconSize}; }
    int32_t GetBarTop() const { return m_height - kBarHeight; }
    int GetFocus() const { return m_focus; }

    // The advance of a character in the box's font, and a line's width.
    int32_t Advance(char32_t c);
    int32_t MeasureLine(const std::u32string& line);

    // Handles one event of the box's window.
    EResult HandleEvent(const SPlatformEvent& event);

    // Draws the box into pixels (B, G, R, A) of GetWidth() x GetHeight(), rows of
    // width * 4 bytes.
    void Draw(std::vector<uint8_t>& pixels);

private:
    struct SGlyphImage {
        COutlineFont::SGlyph glyph;
        std::vector<uint8_t> levels;
        int32_t advance = 0;
    };

    const SGlyphImage& Glyph(char32_t c);
    int HitButton(int32_t x, int32_t y) const;
    void DrawText(std::vector<uint8_t>& pixels, const std::u32string& text, int32_t x, int32_t top, uint32_t color);
    void DrawButton(std::vector<uint8_t>& pixels, size_t index);
    void DrawErrorMark(std::vector<uint8_t>& pixels);
    void FillRect(std::vector<uint8_t>& pixels, const SRect& r, uint32_t color);

    COutlineFont m_font;
    std::unordered_map<char32_t, SGlyphImage> m_glyphs;
    std::vector<std::u32string> m_lines;
    std::vector<SButton> m_buttons;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_textX = 0;
    int32_t m_textY = 0;
    bool m_icon = false;
    int m_kind = MESSAGE_BOX_OK;
    int m_focus = 0;
    int m_pressed = -1; // the button the pointer went down on
    int m_hover = -1;
};

} // namespace quorvel
