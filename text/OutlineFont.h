// COutlineFont: one outline font as the glyph rasteriser uses it: a face resolved
// from the game's face name, a cell height in pixels (ascent + descent = size), bold
// and italic taken from the face's own styles or synthesised, the font's line
// metrics, and per character a grey coverage bitmap of 65 levels (0-64) with its
// black box, origin and advance. The FreeType objects are shared through
// COutlineFontLibrary; an instance only holds references and metrics.
//
// A face name starting with "@" is the vertical variant: full-width characters
// take the face's vertical alternates (the `vert` substitution) and are turned 90
// degrees counter-clockwise, so that a vertical text block, turned 90 degrees
// clockwise as a whole, shows them upright. Half-width characters are not turned
// and lie on their side in vertical text, as on the desktop the games come from.
#pragma once

#include "base/Status.h"
#include "text/OutlineFontLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class COutlineFont {
public:
    // Line metrics in pixels; positions are distances above the baseline as the
    // font gives them (an underline below the baseline is negative).
    struct SMetrics {
        int32_t averageWidth = 0;
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t strikeoutSize = 0;
        int32_t strikeoutPosition = 0;
        int32_t underlineSize = 0;
        int32_t underlinePosition = 0;
    };

    // Black box, origin of the black box's top-left relative to the pen position
    // on the baseline (y upwards), and advance.
    struct SGlyph {
        int32_t width = 0;
        int32_t height = 0;
        int32_t originX = 0;
        int32_t originY = 0;
        int32_t advance = 0;
    };

    // Creates the font for a face name in UTF-8 ("@" + name for vertical). Fails
    // when no font is usable or the size is 0.
    CStatus Create(const std::string& faceUtf8, int size, bool bold, bool italic);

    const SMetrics& GetMetrics() const { return m_metrics; }
    const COutlineFontLibrary::SResolvedFace& GetResolvedFace() const { return m_resolved; }
    bool IsVertical() const { return m_vertical; }
    int GetSize() const { return m_size; }

    // Renders a Unicode character: `levels` receives width * height coverage
    // values 0-64, row after row. Fails when the font has no glyph for it or the
    // glyph has no pixels (then `glyph` is all zero).
    CStatus RenderGlyph(uint32_t unicode, std::vector<uint8_t>& levels, SGlyph& glyph);

    // The shared, sized face (benchmarks compare against bare FreeType on it).
    FT_Face GetFace() const { return m_face; }

private:
    uint32_t VerticalAlternate(uint32_t unicode, uint32_t glyphIndex);
    CStatus LoadAndRender(uint32_t glyphIndex, std::vector<uint8_t>& levels, SGlyph& glyph);

    COutlineFontLibrary::SResolvedFace m_resolved;
    FT_Face m_face = nullptr;
    hb_font_t* m_shaper = nullptr;
    SMetrics m_metrics;
    int m_size = 0;
    bool m_vertical = false;
};

} // namespace quorvel
