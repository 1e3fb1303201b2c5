// CTextRendererFontSource: the glyph source of text renderers in the engine,
// backed by the glyph rasteriser (CFontRenderer). A glyph's cell, shadow and
// outline margins included, is what the layout advances by.
#pragma once

#include "text/FontRenderer.h"
#include "text/TextRendererGlyphSource.h"

#include <memory>

namespace quorvel {

class CTextRendererFontSource : public ITextGlyphSource {
public:
    explicit CTextRendererFontSource(std::shared_ptr<CFontRenderer> fonts) : m_fonts(std::move(fonts)) {}
    // A source with a rasteriser of its own built from the factories.
    static std::shared_ptr<CTextRendererFontSource> Create(std::shared_ptr<ISurfaceFactory> surfaceFactory,
                                                           CFontRenderer::CGraphicLoaderList loaders,
                                                           std::shared_ptr<CFileFactory> fileFactory);

    void SetCharset(int charset) override { m_fonts->SetCharset(charset); }
    void SelectFont(const std::string& face, uint8_t size, bool rendered, int32_t style) override;
    STextGlyphImage RenderGlyph(const char* text, size_t length, int32_t style, uint32_t color, uint32_t shadowColor,
                                uint32_t outlineColor) override;

    const std::shared_ptr<CFontRenderer>& GetFontRenderer() const { return m_fonts; }

private:
    std::shared_ptr<CFontRenderer> m_fonts;
    bool m_selected = false;
};

} // namespace quorvel
