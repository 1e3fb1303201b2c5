// CFontRenderer: the glyph rasteriser of the text renderers. It turns one character
// in one font, size, style and colour set into a glyph image inside a shared
// texture atlas and keeps the glyphs it made in a process-wide cache (CGlyphCache,
// bounded by a byte budget), so re-laying text rarely rasterises again. Glyphs come from outline fonts (FreeType
// through COutlineFont) or from pre-rendered font files (".rft", read through
// CRenderedFontFile). Shadow, outline, underline and strikeout are composed into
// the glyph image itself, so a text renderer draws each glyph as one sprite.
#pragma once

#include "base/Status.h"
#include "display/GraphicLoader.h"
#include "display/Surface.h"
#include "resources/PackFile.h"
#include "text/OutlineFont.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CFontRenderer {
public:
    // Flag byte of the current font (also the top byte of a glyph's cache key).
    enum EFlag : uint8_t {
        FLAG_BOLD = 0x01,
        FLAG_ITALIC = 0x02,
        FLAG_UNDERLINE = 0x04,
        FLAG_STRIKEOUT = 0x08,
        FLAG_SHADOW = 0x10,
        FLAG_OUTLINE = 0x20,
        FLAG_PRERENDERED = 0x80,
    };

    // A glyph image: a shared surface and the rectangle of the glyph's cell in it.
    // An empty one (no surface) stands for a glyph that could not be produced.
    class CClippedSurface {
    public:
        CClippedSurface() = default;
        CClippedSurface(std::shared_ptr<ISurface> surface, int32_t left, int32_t top, int32_t width, int32_t height)
            : m_surface(std::move(surface)), m_left(left), m_top(top), m_width(width), m_height(height)
        {
        }
        bool IsEmpty() const { return !m_surface; }
        const std::shared_ptr<ISurface>& GetSurface() const { return m_surface; }
        int32_t GetLeft() const { return m_left; }
        int32_t GetTop() const { return m_top; }
        int32_t GetWidth() const { return m_width; }
        int32_t GetHeight() const { return m_height; }
        // Address of pixel (x, y) of the cell (B, G, R, A), or null outside it.
        uint8_t* PixelAt(int32_t x, int32_t y) const;

    private:
        std::shared_ptr<ISurface> m_surface;
        int32_t m_left = 0;
        int32_t m_top = 0;
        int32_t m_width = 0;
        int32_t m_height = 0;
    };

    // Pages of 32-bit glyph cells filled row by row; one atlas receives the new
    // glyphs of one size class. Full pages stay alive through the glyphs on them.
    class CAtlas {
    public:
        static constexpr int32_t kPageWidth = 512;
        static constexpr int32_t kPageHeight = 512;

        explicit CAtlas(std::shared_ptr<ISurfaceFactory> factory, int32_t pageWidth = kPageWidth,
                        int32_t pageHeight = kPageHeight);
        // Places a cell of w x h; fails when it can never fit a page or no page can
        // be created. Pages start cleared and cells never overlap, so a new cell
        // is transparent.
        CStatus Allocate(int32_t w, int32_t h, CClippedSurface& out);
        int32_t GetPageCount() const { return m_pageCount; }
        const std::shared_ptr<ISurface>& GetPage() const { return m_page; }
        // Stops filling page when it is the one being filled (the glyph cache has
        // evicted it); the next cell starts a new page.
        void DropPage(const ISurface* page);

    private:
        CStatus NewPage();

        std::shared_ptr<ISurfaceFactory> m_factory;
        int32_t m_pageWidth;
        int32_t m_pageHeight;
        std::shared_ptr<ISurface> m_page;
        int32_t m_x = 0;
        int32_t m_rowY = 0;
        int32_t m_rowHeight = 0;
        int32_t m_pageCount = 0;
    };

    // Coverage bitmap (values 0-255) fed to the composition.
    struct SCoverage {
        const uint8_t* data = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int32_t pitch = 0;
    };

    // Everything the composition of one cell needs besides the coverage. Colours
    // are 0xRRGGBB; bar positions are rows from the top of the glyph cell.
    struct SComposition {
        int32_t left = 0;
        int32_t top = 0;
        bool shadow = false;
        bool outline = false;
        bool underline = false;
        bool strikeout = false;
        uint32_t color = 0xFFFFFF;
        uint32_t shadowColor = 0;
        uint32_t outlineColor = 0;
        int32_t underlinePosition = 0;
        int32_t underlineSize = 0;
        int32_t strikeoutPosition = 0;
        int32_t strikeoutSize = 0;
    };

    using CGraphicLoaderList = std::vector<std::shared_ptr<IGraphicLoader>>;

    CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaceFactory, CGraphicLoaderList loaders,
                  std::shared_ptr<CFileFactory> fileFactory);
    ~CFontRenderer();
    CFontRenderer(const CFontRenderer&) = delete;
    CFontRenderer& operator=(const CFontRenderer&) = delete;

    // Character set of codes (0 Shift_JIS, 1 EUC-JP, 2 UTF-8).
    void SetCharset(int charset) { m_charset = charset; }
    int GetCharset() const { return m_charset; }

    // Releases the current font and selects another. The face
    // name is in the game's character set.
    CStatus SetFont(bool preRendered, const std::string& face, uint8_t size, bool bold, bool italic, bool underline,
                    bool strikeout);
    void ReleaseFont();
    void SetShadow(bool on);
    void SetOutline(bool on);

    const std::string& GetFace() const { return m_face; }
    uint8_t GetSize() const { return m_size; }
    bool IsBold() const { return (m_flags & FLAG_BOLD) != 0; }
    bool IsItalic() const { return (m_flags & FLAG_ITALIC) != 0; }
    bool IsUnderline() const { return (m_flags & FLAG_UNDERLINE) != 0; }
    bool IsStrikeout() const { return (m_flags & FLAG_STRIKEOUT) != 0; }
    bool IsPreRendered() const { return (m_flags & FLAG_PRERENDERED) != 0; }
    bool IsShadow() const { return (m_flags & FLAG_SHADOW) != 0; }
    bool IsOutline() const { return (m_flags & FLAG_OUTLINE) != 0; }
    bool IsColorFont() const { return m_colorFont; }

    // Metrics of the current font; bar positions are rows from the cell's top.
    int32_t GetAverageWidth() const { return m_averageWidth; }
    int32_t GetAscent() const { return m_ascent; }
    int32_t GetUnderlinePosition() const { return m_underlinePosition; }
    int32_t GetUnderlineSize() const { return m_underlineSize; }
    int32_t GetStrikeoutPosition() const { return m_strikeoutPosition; }
    int32_t GetStrikeoutSize() const { return m_strikeoutSize; }
    // The outline font in use (null in pre-rendered mode or without a font).
    const COutlineFont* GetOutlineFont() const { return m_outline ? m_outline.get() : nullptr; }

    // The code of the character at the start of text: the lead byte * 256 + trail
    // byte (or the byte) for Shift_JIS and EUC-JP, the UTF-16 value (four-byte
    // sequences cut to 16 bits) for UTF-8; 0 for an invalid sequence.
    uint32_t CharCode(const char* text, size_t length) const;
    uint32_t CharCode(const std::string& text) const { return CharCode(text.data(), text.size()); }

    // The glyph image of a code in the current font and colours (0xRRGGBB); empty
    // for a missing glyph.
    CClippedSurface RenderGlyph(uint32_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor);

    // Adds installed face names (in the game's character set) passing the filters.
    void EnumerateFonts(std::vector<std::string>& list, bool skipVertical, bool trueTypeOnly, bool fixedPitchOnly,
                        bool shiftJisOnly) const;

    // Composes one glyph cell (B, G, R, A rows of `pitch` bytes, width x height
    // including the shadow and outline margins) from a coverage bitmap. The cell
    // must be transparent (all zero) on entry, as every new atlas cell is. No font
    // is involved, so the arithmetic is testable alone.
    static void ComposeCell(uint8_t* cell, int32_t pitch, int32_t width, int32_t height, const SCoverage& coverage,
                            const SComposition& params);

    // Process-wide state (CGlyphCache): number of cached glyphs, and the atlas of a
    // size class.
    static size_t GetGlyphCacheSize();
    static CAtlas* GetAtlas(int sizeClass);
    // Frees the glyph cache, the atlases and the font files' cache (process end, tests).
    static void DestroyCaches();

private:
    CStatus SetPreRenderedFont();
    CStatus SetOutlineFont();
    bool IsFullWidthSpace(uint32_t code) const;
    uint32_t FileCode(uint32_t code) const;
    CStatus RenderPreRendered(uint32_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor, CAtlas& atlas,
                              CClippedSurface& out);
    CStatus RenderOutline(uint32_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor, CAtlas& atlas,
                          CClippedSurface& out);
    void FillComposition(SComposition& c, int32_t left, int32_t top, uint32_t color, uint32_t shadowColor,
                         uint32_t outlineColor) const;

    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    CGraphicLoaderList m_loaders;
    std::shared_ptr<CFileFactory> m_fileFactory;
    int m_charset = 0;
    std::string m_face;
    uint8_t m_size = 0;
    uint8_t m_flags = 0;
    std::string m_fileName;
    std::unique_ptr<COutlineFont> m_outline;
    bool m_colorFont = false;
    bool m_fileUnicode = false;
    int32_t m_averageWidth = 0;
    int32_t m_ascent = 0;
    int32_t m_strikeoutSize = 0;
    int32_t m_strikeoutPosition = 0;
    int32_t m_underlineSize = 0;
    int32_t m_underlinePosition = 0;
    std::vector<uint8_t> m_bitmap;
};

} // namespace quorvel
