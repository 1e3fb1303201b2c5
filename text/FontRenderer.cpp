/*
 * Turns one character code in the current font into a glyph cell on a shared atlas page, and
 * caches the result in CGlyphCache. SetFont resets state through ReleaseFont, then loads either an
 * outline font (metrics and a coverage buffer) or a pre-rendered .rft file (its description or
 * colour mode); RenderGlyph depends on that state, and the charset set by SetCharset decides how
 * CharCode, FileCode and the space checks read codes. On a cache miss RenderGlyph picks the atlas
 * of the size class and calls RenderOutline or RenderPreRendered, which allocate a cell, build a
 * 0-255 coverage bitmap and pass it with FillComposition's parameters to ComposeCell. CAtlas packs
 * cells left to right in rows and starts a new row, then a new page, when space runs out.
 */
#include "text/FontRenderer.h"

#include "base/Charset.h"
#include "base/Multibyte.h"
#include "base/ScriptLog.h"
#include "resources/WholeFile.h"
#include "text/FontEnumerator.h"
#include "text/FontMessage.h"
#include "text/GlyphCache.h"
#include "text/RenderedFontFile.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

// Null for a point outside the cell, a missing surface or a row the surface does not give; the
// pixel lies 4 bytes per pixel to the right of the cell's left edge within the page row.
uint8_t* CFontRenderer::CClippedSurface::PixelAt(int32_t x, int32_t y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return nullptr;
    uint8_t* row = m_surface->getRow(m_top + y);
    return row ? row + static_cast<size_t>(m_left + x) * 4 : nullptr;
}

CFontRenderer::CAtlas::CAtlas(std::shared_ptr<ISurfaceFactory> factory, int32_t pageWidth, int32_t pageHeight)
    : m_factory(std::move(factory)), m_pageWidth(pageWidth), m_pageHeight(pageHeight)
{
}

// A non-zero result from create counts as failure. A new page is filled from its top-left corner,
// and m_pageCount counts every page made, including pages later dropped.
CStatus CFontRenderer::CAtlas::NewPage()
{
    std::shared_ptr<ISurface> page = m_factory ? m_factory->create() : nullptr;
    if (!page || page->create(m_pageWidth, m_pageHeight, SURFACE_FORMAT_ARGB, false))
        return CStatus::Fail();
    page->clear();
    m_page = std::move(page);
    m_x = 0;
    m_rowY = 0;
    ++m_pageCount;
    return CStatus::Ok();
}

// Only the page being filled is released here; cells already handed out hold their own shared
// pointer to it.
void CFontRenderer::CAtlas::DropPage(const ISurface* page)
{
    if (!m_page || m_page.get() != page)
        return;
    m_page.reset();
    m_x = 0;
    m_rowY = 0;
    m_rowHeight = 0;
}

// Shelf packing: on a 512-wide page with m_x at 500, a cell of width 20 moves to x 0 of a new row
// at m_rowY + m_rowHeight, and a row's height is that of its tallest cell so far. A cell larger
// than a page fails at once.
CStatus CFontRenderer::CAtlas::Allocate(int32_t w, int32_t h, CClippedSurface& out)
{
    if (w <= 0 || h <= 0 || w > m_pageWidth || h > m_pageHeight)
        return CStatus::Fail();
    if (!m_page && NewPage().Failed())
        return CStatus::Fail();
    if (m_x + w > m_pageWidth) {
        m_x = 0;
        m_rowY += m_rowHeight;
        m_rowHeight = 0;
    }
    // A cell that does not fit below the last row starts a new page.
    if (m_rowY + h > m_pageHeight && NewPage().Failed())
        return CStatus::Fail();
    m_rowHeight = std::max(m_rowHeight, h);
    out = CClippedSurface(m_page, m_x, m_rowY, w, h);
    m_x += w;
    return CStatus::Ok();
}

CFontRenderer::CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaceFactory, CGraphicLoaderList loaders,
                             std::shared_ptr<CFileFactory> fileFactory)
    : m_surfaceFactory(std::move(surfaceFactory)), m_loaders(std::move(loaders)), m_fileFactory(std::move(fileFactory))
{
}

CFontRenderer::~CFontRenderer()
{
    ReleaseFont();
}

// Only the shadow and outline bits of m_flags are kept, so those settings outlive a font change
// while bold, italic, the bars and pre-rendered mode are cleared; the coverage buffer's memory is
// freed as well.
void CFontRenderer::ReleaseFont()
{
    m_outline.reset();
    m_face.clear();
    m_size = 0;
    m_flags &= FLAG_SHADOW | FLAG_OUTLINE;
    m_fileName.clear();
    m_colorFont = false;
    m_fileUnicode = false;
    m_averageWidth = 0;
    m_ascent = 0;
    m_strikeoutSize = 0;
    m_strikeoutPosition = 0;
    m_underlineSize = 0;
    m_underlinePosition = 0;
    m_bitmap.clear();
    m_bitmap.shrink_to_fit();
}

void CFontRenderer::SetShadow(bool on)
{
    m_flags = static_cast<uint8_t>(on ? m_flags | FLAG_SHADOW : m_flags & ~FLAG_SHADOW);
}

void CFontRenderer::SetOutline(bool on)
{
    m_flags = static_cast<uint8_t>(on ? m_flags | FLAG_OUTLINE : m_flags & ~FLAG_OUTLINE);
}

// The flags are ORed in so the shadow and outline bits kept by ReleaseFont stay. A failed outline
// load leaves m_face and m_size set with no outline font, so RenderOutline then produces only
// spaces.
CStatus CFontRenderer::SetFont(bool preRendered, const std::string& face, uint8_t size, bool bold, bool italic,
                               bool underline, bool strikeout)
{
    ReleaseFont();
    m_face = face;
    m_size = size;
    m_flags |= (bold ? FLAG_BOLD : 0) | (italic ? FLAG_ITALIC : 0) | (underline ? FLAG_UNDERLINE : 0)
               | (strikeout ? FLAG_STRIKEOUT : 0);
    if (preRendered) {
        m_flags |= FLAG_PRERENDERED;
        return SetPreRenderedFont();
    }
    return SetOutlineFont();
}

CStatus CFontRenderer::SetPreRenderedFont()
{
    // E.g. face "mincho" at size 24 opens "mincho_24.rft".
    m_fileName = m_face + "_" + std::to_string(m_size) + ".rft";
    CRenderedFontFile file(m_fileFactory);
    // A zero result from Open for code 0 means the file has a description entry; the colour mode,
    // the file's character set and the bar metrics then come from it.
    if (!file.Open(m_fileName, 0)) {
        std::string text;
        // An unreadable description leaves the defaults; ReadMetadata has checked it.
        if (ReadWholeFile(file, text, kMaxTextFileBytes).Failed())
            text.clear();
        CRenderedFontFile::SMetadata meta;
        CRenderedFontFile::ParseMetadata(text, meta);
        m_colorFont = meta.color;
        m_fileUnicode = meta.unicode;
        m_strikeoutSize = meta.strikeoutSize;
        m_strikeoutPosition = meta.strikeoutPosition;
        m_underlineSize = meta.underlineSize;
        m_underlinePosition = meta.underlinePosition;
        return CStatus::Ok();
    }
    // With no description, the entry for 'A' is probed and only the colour mode is taken from it.
    // In either pre-rendered branch the average width and ascent stay 0.
    if (file.Open(m_fileName, 'A')) {
        CScriptLog::Instance().Write(2, FontMessage("フォントファイル ") + m_fileName + FontMessage(" が開けません"));
        return CStatus::Fail();
    }
    m_colorFont = file.IsColor();
    return CStatus::Ok();
}

CStatus CFontRenderer::SetOutlineFont()
{
    if (m_size == 0) {
        CScriptLog::Instance().Write(2, FontMessage("フォントの大きさが 0 です"));
        return CStatus::Fail();
    }
    // COutlineFont takes the face name in UTF-8, while scripts give it in the game's character
    // set.
    std::string utf8 = ToUtf8(m_face, m_charset);
    auto font = std::make_unique<COutlineFont>();
    if (font->Create(utf8, m_size, IsBold(), IsItalic()).Failed())
        return CStatus::Fail();
    const COutlineFont::SMetrics& m = font->GetMetrics();
    m_averageWidth = m.averageWidth;
    m_ascent = m.ascent;
    m_strikeoutSize = m.strikeoutSize;
    // Bar positions become rows from the cell top by subtracting them from the ascent: ascent 21
    // and strikeout position 7 give row 14.
    m_strikeoutPosition = m.ascent - m.strikeoutPosition;
    m_underlineSize = m.underlineSize;
    m_underlinePosition = m.ascent - m.underlinePosition;
    m_outline = std::move(font);
    // Coverage buffer of twice size squared bytes, e.g. 1152 for size 24. ReleaseFont has already
    // emptied it, so each call sizes it afresh.
    size_t need = 2 * static_cast<size_t>(m_size) * m_size;
    if (m_bitmap.size() < need)
        m_bitmap.resize(need);
    return CStatus::Ok();
}

uint32_t CFontRenderer::CharCode(const char* text, size_t length) const
{
    if (!text || length == 0)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    switch (m_charset) {
    case CHARSET_SHIFT_JIS:
    case CHARSET_EUC_JP:
        // A lead byte with no trail byte left in the text gives the lead byte alone.
        if (IsMultibyteLead(p[0], m_charset, nullptr) && length >= 2)
            return static_cast<uint32_t>(p[0]) << 8 | p[1];
        return p[0];
    case CHARSET_UTF8: {
        if (p[0] < 0x80)
            return p[0];
        // The sequence length comes from the lead byte's top bits: 110xxxxx gives 2, 1110xxxx 3
        // and 11110xxx 4; a continuation byte or any other lead gives 0.
        size_t n = (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3 : (p[0] >> 3) == 30 ? 4 : 0;
        if (n == 0 || length < n)
            return 0;
        // Keeps the lead byte's payload bits (0x1F, 0x0F, 0x07 for 2, 3, 4 bytes): C3 A9 gives
        // 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        uint32_t cp = p[0] & (0x7F >> n);
        for (size_t i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return 0;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        // E.g. U+1F600 comes back as 0xF600.
        return cp & 0xFFFF;
    }
    // Under any other charset every code is 0, and RenderGlyph draws nothing for 0.
    default:
        return 0;
    }
}

bool CFontRenderer::IsFullWidthSpace(uint32_t code) const
{
    // U+3000 is the same character for a UTF-8 game that 0x8140 is for Shift_JIS.
    return m_charset == CHARSET_UTF8 ? code == 0x3000 : code == 0x8140;
}

void CFontRenderer::FillComposition(SComposition& c, int32_t left, int32_t top, uint32_t color, uint32_t shadowColor,
                                    uint32_t outlineColor) const
{
    c.left = left;
    c.top = top;
    c.shadow = IsShadow();
    c.outline = IsOutline();
    c.underline = IsUnderline();
    c.strikeout = IsStrikeout();
    c.color = color;
    c.shadowColor = shadowColor;
    c.outlineColor = outlineColor;
    c.underlinePosition = m_underlinePosition;
    c.underlineSize = m_underlineSize;
    c.strikeoutPosition = m_strikeoutPosition;
    c.strikeoutSize = m_strikeoutSize;
}

CFontRenderer::CClippedSurface CFontRenderer::RenderGlyph(uint32_t code, uint32_t color, uint32_t shadowColor,
                                                          uint32_t outlineColor)
{
    // With no face selected, or code 0, the result is an empty cell and the cache is not touched.
    if (m_face.empty() || code == 0)
        return CClippedSurface();
    CGlyphCache& cache = CGlyphCache::Instance();
    // Packs the flags, the size and the low 16 bits of the code: bold at size 24 for code 0x3042
    // gives 0x01183042. The face and colours are matched separately through the key view.
    uint32_t key = static_cast<uint32_t>(m_flags) << 24 | static_cast<uint32_t>(m_size) << 16 | (code & 0xFFFF);
    const CGlyphCache::SKeyView view{m_face, color, shadowColor, outlineColor, key};
    if (const CClippedSurface* hit = cache.Find(view))
        return *hit;

    // Sizes in the same block of 8 share an atlas, so 24 to 31 all use class 3.
    const int sizeClass = m_size / 8;
    CAtlas& atlas = cache.Atlas(sizeClass, m_surfaceFactory);
    CClippedSurface cell;
    CStatus rendered = IsPreRendered() ? RenderPreRendered(code, color, shadowColor, outlineColor, atlas, cell)
                                       : RenderOutline(code, color, shadowColor, outlineColor, atlas, cell);
    // Failures are not cached, so a missing glyph is tried again on every request.
    if (rendered.Failed())
        return CClippedSurface();
    cache.Insert(view, cell, sizeClass);
    return cell;
}

CStatus CFontRenderer::RenderOutline(uint32_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor,
                                     CAtlas& atlas, CClippedSurface& out)
{
    // A shadow adds one pixel at the right and bottom of the cell, and an outline adds one on
    // every side.
    int32_t s = IsShadow() ? 1 : 0;
    int32_t o = IsOutline() ? 1 : 0;
    COutlineFont::SGlyph g;
    bool none = true;
    // EUC-JP codes never reach the outline font, so in that charset only spaces come out. Codes in
    // the surrogate range are treated as missing.
    if (m_outline && m_charset != CHARSET_EUC_JP) {
        uint32_t unicode = code;
        if (m_charset == CHARSET_SHIFT_JIS)
            unicode = COutlineFontLibrary::Instance().ShiftJisToUnicode(code);
        else if (code >= 0xD800 && code <= 0xDFFF)
            unicode = 0;
        none = unicode == 0 || m_outline->RenderGlyph(unicode, m_bitmap, g).Failed();
    }
    bool space = code == 32 || IsFullWidthSpace(code);
    // A space the font cannot draw still gets an advance, the average width for a half-width space
    // and double that for a full-width one; any other missing glyph fails.
    if (none) {
        g = COutlineFont::SGlyph();
        if (code == 32)
            g.advance = m_averageWidth;
        else if (IsFullWidthSpace(code))
            g.advance = 2 * m_averageWidth;
        else
            return CStatus::Fail();
    }
    // E.g. size 24, ascent 21, origin (1, 18), glyph 16 x 17, advance 24: left 1, top 3, w =
    // max(24, 17) = 24, h = max(24, 20) = 24, so with shadow and outline the cell is 27 x 27.
    int32_t left = std::max(0, g.originX);
    int32_t top = std::max(0, m_ascent - g.originY);
    int32_t w = std::max(g.advance, left + g.width);
    int32_t h = std::max(static_cast<int32_t>(m_size), top + g.height);
    if (w < 1 || h < 1)
        return CStatus::Fail();
    // A cell larger than an atlas page fails here and is logged with the code.
    if (atlas.Allocate(w + s + 2 * o, h + s + 2 * o, out).Failed()) {
        CScriptLog::Instance().Write(2, FontMessage("文字が大きすぎて描けません: ") + std::to_string(code));
        return CStatus::Fail();
    }
    // A space with no bars keeps its transparent cell, which still carries the space's width.
    if (space && !IsUnderline() && !IsStrikeout())
        return CStatus::Ok();

    // Coverage levels 0-64 become 0-255 (64 maps to 256, clamped).
    size_t n = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    // E.g. 32 becomes 128, and 64 becomes 256, held at 255.
    for (size_t i = 0; i < n; ++i)
        m_bitmap[i] = static_cast<uint8_t>(std::min(255, 4 * m_bitmap[i]));
    // The pitch equals the width because the buffer is packed row after row.
    SCoverage coverage{m_bitmap.data(), g.width, g.height, g.width};
    SComposition params;
    FillComposition(params, left, top, color, shadowColor, outlineColor);
    ISurface* page = out.GetSurface().get();
    // The page holds other glyphs' cells too; it is locked only while this cell is composed.
    page->lock();
    ComposeCell(out.PixelAt(0, 0), page->getPitch(), out.GetWidth(), out.GetHeight(), coverage, params);
    page->unlock();
    return CStatus::Ok();
}

uint32_t CFontRenderer::FileCode(uint32_t code) const
{
    // A font file indexed in the other character set than the game's text is
    // looked up by the same character's code in the file's set, so a UTF-8 game
    // can use a Shift_JIS file and the reverse; matching files need no change.
    bool textUnicode = m_charset == CHARSET_UTF8;
    if (m_fileUnicode == textUnicode)
        return code;
    COutlineFontLibrary& library = COutlineFontLibrary::Instance();
    // A Unicode file with EUC-JP text has no conversion; 0 makes the glyph missing.
    if (m_fileUnicode)
        return m_charset == CHARSET_SHIFT_JIS ? library.ShiftJisToUnicode(code) : 0;
    return library.UnicodeToShiftJis(code);
}

CStatus CFontRenderer::RenderPreRendered(uint32_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor,
                                         CAtlas& atlas, CClippedSurface& out)
{
    int32_t s = IsShadow() ? 1 : 0;
    int32_t o = IsOutline() ? 1 : 0;
    CRenderedFontFile file(m_fileFactory);
    uint32_t fileCode = FileCode(code);
    // A code with no entry in the file, or no conversion, still gives blank cells for spaces: a
    // half-width space is (size + 1) / 2 wide, so 13 at size 25.
    if (fileCode == 0 || file.Open(m_fileName, fileCode)) {
        if (code == 32)
            return atlas.Allocate((m_size + 1) / 2 + s + 2 * o, m_size + s + 2 * o, out);
        if (IsFullWidthSpace(code))
            return atlas.Allocate(m_size + s + 2 * o, m_size + s + 2 * o, out);
        return CStatus::Fail();
    }
    std::shared_ptr<ISurface> image;
    // Each loader gets a fresh surface and the file rewound to its start; the first one returning
    // zero supplies the image, and a failure moves on to the next loader.
    for (const std::shared_ptr<IGraphicLoader>& loader : m_loaders) {
        std::shared_ptr<ISurface> target = m_surfaceFactory ? m_surfaceFactory->create() : nullptr;
        if (!loader || !target || file.Seek(0, 0) != 0)
            continue;
        if (!loader->load(target.get(), file)) {
            image = target;
            break;
        }
    }
    // A missing or empty image is logged only when CRenderedFontFile::FirstReport returns true for
    // this file and code.
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0 || !image->getRow(0)) {
        if (CRenderedFontFile::FirstReport(m_fileName, code))
            CScriptLog::Instance().Write(2, FontMessage("フォントファイル ") + m_fileName + FontMessage(" の文字 ")
                                                + std::to_string(code) + FontMessage(" の画像が読めません"));
        return CStatus::Fail();
    }
    int32_t w = image->getWidth();
    int32_t h = image->getHeight();
    int32_t format = image->getFormat();
    image->lock();
    bool failed = false;
    if (m_colorFont) {
        // Colour glyphs are shown as drawn: no colour, shadow or outline applies.
        failed = atlas.Allocate(w, h, out).Failed();
        if (!failed) {
            ISurface* page = out.GetSurface().get();
            page->lock();
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* src = image->getRow(y);
                uint8_t* dst = out.PixelAt(0, y);
                for (int32_t x = 0; x < w; ++x, dst += 4) {
                    // Grey images become opaque grey pixels; 32-bit images are copied as they are,
                    // with alpha set to 255 for the RGB format.
                    if (format == SURFACE_FORMAT_GREY) {
                        dst[0] = dst[1] = dst[2] = src[x];
                        dst[3] = 255;
                    } else {
                        std::memcpy(dst, src + static_cast<size_t>(x) * 4, 4);
                        if (format == SURFACE_FORMAT_RGB)
                            dst[3] = 255;
                    }
                }
            }
            page->unlock();
        }
    } else {
        // Glyphs without colour get the same shadow and outline margins as outline fonts.
        failed = atlas.Allocate(w + s + 2 * o, h + s + 2 * o, out).Failed();
        if (!failed) {
            // The image's value is the coverage; a 32-bit image of a grey font
            // gives it in every colour channel.
            std::vector<uint8_t> coverage(static_cast<size_t>(w) * static_cast<size_t>(h));
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* src = image->getRow(y);
                uint8_t* dst = coverage.data() + static_cast<size_t>(y) * w;
                for (int32_t x = 0; x < w; ++x)
                    dst[x] = format == SURFACE_FORMAT_GREY ? src[x] : src[static_cast<size_t>(x) * 4 + 1];
            }
            SCoverage cov{coverage.data(), w, h, w};
            SComposition params;
            // Offsets are 0 because the image already fills the cell from its top-left corner; no
            // ascent shift is applied.
            FillComposition(params, 0, 0, color, shadowColor, outlineColor);
            ISurface* page = out.GetSurface().get();
            page->lock();
            ComposeCell(out.PixelAt(0, 0), page->getPitch(), out.GetWidth(), out.GetHeight(), cov, params);
            page->unlock();
        }
    }
    image->unlock();
    // A failed allocation for an image larger than a page is logged under the same FirstReport
    // check.
    if (failed && CRenderedFontFile::FirstReport(m_fileName, code))
        CScriptLog::Instance().Write(2, FontMessage("フォントファイル ") + m_fileName + FontMessage(" の文字 ")
                                            + std::to_string(code) + FontMessage(" の画像が大きすぎます"));
    return CStatus::FromFailed(failed);
}

void CFontRenderer::EnumerateFonts(std::vector<std::string>& list, bool skipVertical, bool trueTypeOnly,
                                   bool fixedPitchOnly, bool shiftJisOnly) const
{
    CFontEnumerator::Enumerate(list, m_charset, skipVertical, trueTypeOnly, fixedPitchOnly, shiftJisOnly);
}

size_t CFontRenderer::GetGlyphCacheSize()
{
    // Reports 0 when CGlyphCache::Peek gives no cache.
    const CGlyphCache* cache = CGlyphCache::Peek();
    return cache ? cache->GetGlyphCount() : 0;
}

CFontRenderer::CAtlas* CFontRenderer::GetAtlas(int sizeClass)
{
    const CGlyphCache* cache = CGlyphCache::Peek();
    return cache ? cache->FindAtlas(sizeClass) : nullptr;
}

// Frees both process-wide caches. Cells that are still held keep their pages alive through their
// own shared pointers.
void CFontRenderer::DestroyCaches()
{
    CGlyphCache::Destroy();
    CRenderedFontFile::DestroyCache();
}

} // namespace quorvel
