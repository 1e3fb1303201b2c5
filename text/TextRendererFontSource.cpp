/*
 * Adapts the glyph rasteriser to the interface the text layout uses. Create builds a rasteriser
 * from the factories and wraps it. SelectFont makes a font current from the face, size and four of
 * the style bits. RenderGlyph draws one character with whichever font SelectFont last made current
 * and copies the resulting cell into a plain image record.
 */
#include "text/TextRendererFontSource.h"

namespace quorvel {

std::shared_ptr<CTextRendererFontSource>
CTextRendererFontSource::Create(std::shared_ptr<ISurfaceFactory> surfaceFactory,
                                CFontRenderer::CGraphicLoaderList loaders, std::shared_ptr<CFileFactory> fileFactory)
{
    return std::make_shared<CTextRendererFontSource>(
        std::make_shared<CFontRenderer>(std::move(surfaceFactory), std::move(loaders), std::move(fileFactory)));
}

void CTextRendererFontSource::SelectFont(const std::string& face, uint8_t size, bool rendered, int32_t style)
{
    // Only these four bits reach the font choice; the shadow and outline bits are applied per
    // glyph in RenderGlyph.
    const bool bold = (style & STYLE_BOLD) != 0;
    const bool italic = (style & STYLE_ITALIC) != 0;
    const bool underline = (style & STYLE_UNDERLINE) != 0;
    const bool strikeout = (style & STYLE_STRIKEOUT) != 0;
    CFontRenderer& f = *m_fonts;
    // Switching fonts releases and recreates the outline font; skip it when the
    // rasteriser already holds this one.
    if (m_selected && f.GetFace() == face && f.GetSize() == size && f.IsPreRendered() == rendered && f.IsBold() == bold
        && f.IsItalic() == italic && f.IsUnderline() == underline && f.IsStrikeout() == strikeout)
        return;
    // A failure leaves glyphs empty; the rasteriser has logged why.
    f.SetFont(rendered, face, size, bold, italic, underline, strikeout).Ignore();
    // Until this is set the comparison above is not relied on, so the first call reaches SetFont
    // whatever the rasteriser held before.
    m_selected = true;
}

STextGlyphImage CTextRendererFontSource::RenderGlyph(const char* text, size_t length, int32_t style, uint32_t color,
                                                     uint32_t shadowColor, uint32_t outlineColor)
{
    // Set on every glyph, because the style word can change from glyph to glyph while the same
    // font stays selected.
    m_fonts->SetShadow((style & STYLE_SHADOW) != 0);
    m_fonts->SetOutline((style & STYLE_OUTLINE) != 0);
    const CFontRenderer::CClippedSurface cell =
        m_fonts->RenderGlyph(m_fonts->CharCode(text, length), color, shadowColor, outlineColor);
    STextGlyphImage out;
    if (cell.IsEmpty())
        return out;
    out.surface = cell.GetSurface();
    out.left = cell.GetLeft();
    out.top = cell.GetTop();
    out.width = cell.GetWidth();
    out.height = cell.GetHeight();
    // The pen moves by the full cell width, not by a separate advance metric; an empty cell
    // returns the default record, whose advance is 0.
    out.advance = cell.GetWidth();
    return out;
}

} // namespace quorvel
