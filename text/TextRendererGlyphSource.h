// ITextGlyphSource: what the text layout needs from a glyph rasteriser. The
// layout only cares about one image per character and the width it advances the
// pen by; keeping it behind this small interface lets the line breaker, ruby
// spreading and alignment run against fixed fake metrics in tests, while the
// engine plugs in the real rasteriser (CFontRenderer).
#pragma once

#include "display/Surface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

// One rasterised glyph: a cell inside a (usually shared atlas) surface. A glyph
// that could not be produced has no surface and advances by 0.
struct STextGlyphImage {
    std::shared_ptr<ISurface> surface;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;
};

class ITextGlyphSource {
public:
    // The bits of a text style word (the `style` property).
    enum EStyle : int32_t {
        STYLE_SINGLE = 0x01,
        STYLE_SHADOW = 0x02,
        STYLE_OUTLINE = 0x04,
        STYLE_BOLD = 0x08,
        STYLE_ITALIC = 0x10,
        STYLE_UNDERLINE = 0x20,
        STYLE_STRIKEOUT = 0x40,
    };

    virtual ~ITextGlyphSource() = default;
    virtual void SetCharset(int charset) = 0;
    // Makes the font current; only the bold, italic, underline and strikeout bits
    // of style matter here. Implementations switch fonts only when one differs.
    virtual void SelectFont(const std::string& face, uint8_t size, bool rendered, int32_t style) = 0;
    // The glyph of the character of `length` bytes at `text`, with shadow and
    // outline taken from the style bits; colours are 0xRRGGBB.
    virtual STextGlyphImage RenderGlyph(const char* text, size_t length, int32_t style, uint32_t color,
                                        uint32_t shadowColor, uint32_t outlineColor) = 0;
};

} // namespace quorvel
