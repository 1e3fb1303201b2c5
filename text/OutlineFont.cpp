/*
 * Rasterises one character at a time into 65-level coverage bitmaps, using a face that
 * COutlineFontLibrary resolves and shares. Create must run first: it resolves the name, takes a
 * shared sized face, decides which styles to synthesise and fills the line metrics, with defaults
 * where the font gives none. RenderGlyph maps a code point to a glyph index and, for vertical
 * fonts, swaps in the vertical alternate of a turning character. LoadAndRender then rasterises the
 * glyph, and a turned glyph is rotated and its origin recomputed in the cell.
 */
#include "text/OutlineFont.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace quorvel {

namespace {

// FreeType's 256 coverage levels mapped to the 65 levels (0-64) the composition
// works with, rounded to the nearest level.
struct SLevelTable {
    uint8_t level[256];
    // Rounds v * 64 / 255 to the nearest integer: 255 gives (16320 + 127) / 255 = 64, 128 gives
    // 8319 / 255 = 32, and 0 stays 0.
    SLevelTable()
    {
        for (int v = 0; v < 256; ++v)
            level[v] = static_cast<uint8_t>((v * 64 + 127) / 255);
    }
};
const SLevelTable kLevels;

int32_t RoundPixels(FT_Long fixed26Dot6)
{
    // Adds half a pixel (32 in 26.6 fixed point) before dropping the six fraction bits, so 96,
    // which is 1.5 px, becomes 128 >> 6 = 2.
    return static_cast<int32_t>((fixed26Dot6 + 32) >> 6);
}

// True for characters the vertical variant turns: full-width ones, that is those
// CP932 writes with two bytes, and East Asian wide characters it lacks.
bool TurnsInVertical(uint32_t unicode)
{
    if (unicode >= 0xFF61 && unicode <= 0xFFDC)
        return false; // half-width katakana and hangul
    if (unicode >= 0xFFE8 && unicode <= 0xFFEE)
        return false;
    if (COutlineFontLibrary::Instance().IsDoubleByteInShiftJis(unicode))
        return true;
    // Any code point at or above 0x2E80 that is outside the two excluded ranges turns, even when
    // it has no CP932 double-byte code.
    return unicode >= 0x2E80;
}

} // namespace

CStatus COutlineFont::Create(const std::string& faceUtf8, int size, bool bold, bool italic)
{
    *this = COutlineFont();
    if (size <= 0)
        return CStatus::Fail();
    m_vertical = !faceUtf8.empty() && faceUtf8[0] == '@';
    std::string name = m_vertical ? faceUtf8.substr(1) : faceUtf8;
    COutlineFontLibrary& library = COutlineFontLibrary::Instance();
    if (library.Resolve(name, bold, italic, m_resolved).Failed())
        return CStatus::Fail();
    // The library owns and caches the face per path, index and size, so fonts of the same file and
    // size share one face and its size setting.
    m_face = library.GetFace(m_resolved.path, m_resolved.index, size);
    if (!m_face)
        return CStatus::Fail();
    m_size = size;
    // fontconfig reports a requested style as matched even when it only plans to
    // synthesise it, so the face's own style decides.
    TT_OS2* styleTable = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    // Bold counts as present when the face flags it, or when an OS/2 table whose version is not
    // 0xFFFF has a weight class of 600 or more.
    bool faceBold = (m_face->style_flags & FT_STYLE_FLAG_BOLD)
                    || (styleTable && styleTable->version != 0xFFFF && styleTable->usWeightClass >= 600);
    // Synthesis is only kept for a style the caller asked for and the face lacks, overriding the
    // flags Resolve copied from the request.
    m_resolved.synthesiseBold = bold && !faceBold;
    m_resolved.synthesiseItalic = italic && !(m_face->style_flags & FT_STYLE_FLAG_ITALIC);
    if (m_vertical)
        m_shaper = library.GetShaper(m_resolved.path, m_resolved.index);

    // Ascent and descent split the cell in the proportion of the font's own
    // (desktop) ascent and descent, so that they always add up to the size.
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    TT_Postscript* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_POST));
    bool hasOs2 = os2 && os2->version != 0xFFFF;
    long up = hasOs2 ? os2->usWinAscent : m_face->ascender;
    long down = hasOs2 ? os2->usWinDescent : -m_face->descender;
    if (up + down <= 0) {
        up = 4;
        down = 1;
    }
    // Rounds size * up / (up + down) to the nearest pixel: with size 24, up 880 and down 120,
    // (42240 + 1000) / 2000 = 21, leaving a descent of 3.
    m_metrics.ascent = static_cast<int32_t>((static_cast<long long>(size) * up * 2 + (up + down)) / (2 * (up + down)));
    m_metrics.descent = size - m_metrics.ascent;

    if (FT_IS_SCALABLE(m_face)) {
        FT_Fixed xs = m_face->size->metrics.x_scale;
        FT_Fixed ys = m_face->size->metrics.y_scale;
        if (hasOs2 && os2->xAvgCharWidth > 0)
            m_metrics.averageWidth = RoundPixels(FT_MulFix(os2->xAvgCharWidth, xs));
        if (hasOs2 && os2->yStrikeoutSize > 0) {
            m_metrics.strikeoutSize = RoundPixels(FT_MulFix(os2->yStrikeoutSize, ys));
            m_metrics.strikeoutPosition = RoundPixels(FT_MulFix(os2->yStrikeoutPosition, ys));
        }
        if (post && post->underlineThickness > 0) {
            m_metrics.underlineSize = RoundPixels(FT_MulFix(post->underlineThickness, ys));
            m_metrics.underlinePosition = RoundPixels(FT_MulFix(post->underlinePosition, ys));
        } else if (m_face->underline_thickness > 0) {
            m_metrics.underlineSize = RoundPixels(FT_MulFix(m_face->underline_thickness, ys));
            m_metrics.underlinePosition = RoundPixels(FT_MulFix(m_face->underline_position, ys));
        }
    }
    // Fonts without these values get the usual proportions of a Japanese face.
    if (m_metrics.averageWidth <= 0)
        m_metrics.averageWidth = std::max(1, size / 2);
    // For size 24 and ascent 21, the defaults give width 12, strikeout size 1 at 8, and underline
    // size 1 at -1.
    if (m_metrics.strikeoutSize <= 0) {
        m_metrics.strikeoutSize = std::max(1, size / 16);
        m_metrics.strikeoutPosition = m_metrics.ascent * 2 / 5;
    }
    if (m_metrics.underlineSize <= 0) {
        m_metrics.underlineSize = std::max(1, size / 16);
        m_metrics.underlinePosition = -std::max(1, m_metrics.descent / 2);
    }
    m_metrics.strikeoutSize = std::max(1, m_metrics.strikeoutSize);
    m_metrics.underlineSize = std::max(1, m_metrics.underlineSize);
    return CStatus::Ok();
}

uint32_t COutlineFont::VerticalAlternate(uint32_t unicode, uint32_t glyphIndex)
{
    if (!m_shaper)
        return glyphIndex;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_codepoint_t cp = unicode;
    // A one-character buffer shaped top-to-bottom with the Japanese language tag makes HarfBuzz
    // apply its vertical substitutions to that character alone.
    hb_buffer_add_codepoints(buffer, &cp, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    hb_shape(m_shaper, buffer, nullptr, 0);
    unsigned int count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // Only a single non-zero result replaces the glyph; a missing alternate or a multi-glyph
    // result keeps the horizontal index.
    uint32_t result = count == 1 && info[0].codepoint != 0 ? info[0].codepoint : glyphIndex;
    hb_buffer_destroy(buffer);
    return result;
}

CStatus COutlineFont::LoadAndRender(uint32_t glyphIndex, std::vector<uint8_t>& levels, SGlyph& glyph)
{
    glyph = SGlyph();
    // The first load skips embedded bitmaps so an outline can be emboldened, slanted and
    // anti-aliased. Only if that fails does a default load, which may take a bitmap strike, get a
    // try.
    if (FT_Load_Glyph(m_face, glyphIndex, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL)
        && FT_Load_Glyph(m_face, glyphIndex, FT_LOAD_DEFAULT))
        return CStatus::Fail();
    FT_GlyphSlot slot = m_face->glyph;
    FT_Pos extraAdvance = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (m_resolved.synthesiseBold) {
            // Strength is the em size in 26.6 pixels divided by 24, at least 64 (one pixel): a
            // 24-pixel em gives 1536 / 24 = 64, a 48-pixel em gives 128. The advance grows by the
            // same amount.
            FT_Pos strength = std::max<FT_Pos>(64, FT_MulFix(m_face->units_per_EM, m_face->size->metrics.y_scale) / 24);
            FT_Outline_Embolden(&slot->outline, strength);
            extraAdvance = strength;
        }
        if (m_resolved.synthesiseItalic) {
            // The matrix keeps the x and y scale and adds a share of y to x, so points lean
            // further right as they rise.
            FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        return CStatus::Fail();
    const FT_Bitmap& bm = slot->bitmap;
    int32_t w = static_cast<int32_t>(bm.width);
    int32_t h = static_cast<int32_t>(bm.rows);
    if (w <= 0 || h <= 0 || !bm.buffer)
        return CStatus::Fail();
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO)
        return CStatus::Fail();
    levels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    // A negative pitch stores rows bottom-up, so rows are read from the end to keep levels
    // top-down.
    int32_t pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = bm.buffer + static_cast<size_t>(bm.pitch < 0 ? h - 1 - y : y) * pitch;
        uint8_t* dst = levels.data() + static_cast<size_t>(y) * w;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int32_t x = 0; x < w; ++x)
                dst[x] = kLevels.level[src[x]];
        } else {
            // Monochrome rows pack eight pixels per byte, most significant bit first; set pixels
            // get full coverage 64.
            for (int32_t x = 0; x < w; ++x)
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 64 : 0;
        }
    }
    glyph.width = w;
    glyph.height = h;
    glyph.originX = slot->bitmap_left;
    glyph.originY = slot->bitmap_top;
    glyph.advance = RoundPixels(slot->advance.x + extraAdvance);
    return CStatus::Ok();
}

CStatus COutlineFont::RenderGlyph(uint32_t unicode, std::vector<uint8_t>& levels, SGlyph& glyph)
{
    glyph = SGlyph();
    if (!m_face || unicode == 0)
        return CStatus::Fail();
    uint32_t index = FT_Get_Char_Index(m_face, unicode);
    if (index == 0)
        return CStatus::Fail();
    bool turn = m_vertical && TurnsInVertical(unicode);
    if (turn)
        index = VerticalAlternate(unicode, index);
    if (LoadAndRender(index, levels, glyph).Failed())
        return CStatus::Fail();
    if (!turn)
        return CStatus::Ok();

    // Turn the upright glyph 90 degrees counter-clockwise. Across the column it
    // is centred in the cell height; along the column it keeps its place below
    // the ascent line and steps by its own advance, so vertical text has the
    // pitch of horizontal text.
    int32_t w = glyph.width;
    int32_t h = glyph.height;
    std::vector<uint8_t> turned(levels.size());
    // Row y of the turned bitmap is source column w - 1 - y read top to bottom, so the rightmost
    // column becomes the top row, and the result is h wide and w tall.
    for (int32_t y = 0; y < w; ++y)
        for (int32_t x = 0; x < h; ++x)
            turned[static_cast<size_t>(y) * h + x] = levels[static_cast<size_t>(x) * w + (w - 1 - y)];
    levels.swap(turned);
    // Worked case: size 24, ascent 21, advance 24, origin (2, 19) and a 20 by 20 box give
    // uprightLeft 2, uprightTop 2, left 2, top 24 - 2 - 20 = 2 and originY 21 - 2 = 19; the
    // advance is unchanged.
    int32_t uprightLeft = (m_size - glyph.advance) / 2 + glyph.originX;
    int32_t uprightTop = m_metrics.ascent - glyph.originY;
    int32_t left = uprightTop;
    int32_t top = m_size - uprightLeft - w;
    glyph.width = h;
    glyph.height = w;
    glyph.originX = left;
    glyph.originY = m_metrics.ascent - top;
    return CStatus::Ok();
}

} // namespace quorvel
