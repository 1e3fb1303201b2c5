// Fixed glyph metrics for the layout tests: a single-byte character advances by
// half the font size, a multibyte character by the full size, unless a width is
// set for it. Every glyph is a solid square cell whose colour can be chosen per
// character, so drawing tests can tell glyphs apart by their pixels.
#pragma once

#include "base/Multibyte.h"
#include "display/Tween.h"
#include "text/TextRenderer.h"

#include <map>
#include <memory>
#include <string>

namespace quorvel::testing {

class CFakeGlyphs : public ITextGlyphSource {
public:
    void SetCharset(int charset) override { m_charset = charset; }
    void SelectFont(const std::string& face, uint8_t size, bool, int32_t) override
    {
        m_face = face;
        m_size = size;
        ++selects;
    }
    STextGlyphImage RenderGlyph(const char* text, size_t length, int32_t, uint32_t color, uint32_t, uint32_t) override
    {
        const std::string ch(text, length);
        STextGlyphImage g;
        auto w = widths.find(ch);
        if (w != widths.end())
            g.advance = w->second;
        else
            g.advance = length > 1 ? m_size : m_size / 2;
        if (g.advance <= 0)
            return STextGlyphImage();
        auto c = colors.find(ch);
        const uint32_t argb = 0xFF000000u | (c != colors.end() ? c->second : color);
        g.surface = Cell(g.advance, m_size, argb);
        g.width = g.advance;
        g.height = m_size;
        return g;
    }

    std::map<std::string, int32_t> widths;
    std::map<std::string, uint32_t> colors;
    int selects = 0;

private:
    std::shared_ptr<ISurface> Cell(int32_t w, int32_t h, uint32_t argb)
    {
        const uint64_t key = (uint64_t(w) << 48) | (uint64_t(h) << 32) | argb;
        auto it = m_cells.find(key);
        if (it != m_cells.end())
            return it->second;
        auto s = std::make_shared<CSurface>();
        s->create(w, h, SURFACE_FORMAT_ARGB, false);
        s->fill(argb);
        m_cells[key] = s;
        return s;
    }

    int m_charset = 0;
    std::string m_face;
    uint8_t m_size = 24;
    std::map<uint64_t, std::shared_ptr<ISurface>> m_cells;
};

// A renderer with fake glyphs, a sprite factory without a drawing target and a
// fresh tween registry.
struct STextFixture {
    explicit STextFixture(int32_t width = 640, int32_t height = 480)
    {
        CTweenRegistry::Instance().clear();
        glyphs = std::make_shared<CFakeGlyphs>();
        renderer = std::make_unique<CTextRenderer>(&layers, glyphs);
        CTextRenderer::CProperty p = renderer->Property();
        p.width = width;
        p.height = height;
        renderer->SetProperty(p);
    }
    ~STextFixture()
    {
        renderer.reset();
        CTweenRegistry::Instance().clear();
    }
    CTextRenderer::CProperty& Edit()
    {
        m_edit = renderer->Property();
        return m_edit;
    }
    void Apply() { renderer->SetProperty(m_edit); }

    CLayerFactory layers{nullptr};
    std::shared_ptr<CFakeGlyphs> glyphs;
    std::unique_ptr<CTextRenderer> renderer;

private:
    CTextRenderer::CProperty m_edit;
};

} // namespace quorvel::testing
