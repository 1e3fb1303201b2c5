// CMessageLayerSet: the named message layers (linkable text renderers) of the
// screen, drawn over the layer tree in name order. It lives in the screen's
// overlay list, so it advances and draws with the frame (and stays frozen during
// transitions); selecting a name creates that layer on first use, with the
// game's character set and one glyph source shared by all layers.
#pragma once

#include "display/DisplayObject.h"
#include "text/LinkableTextRenderer.h"

#include <map>
#include <memory>
#include <string>

namespace quorvel {

class ITextGlyphSource;

class CMessageLayerSet : public CDisplayObject {
public:
    CMessageLayerSet(ILayerFactory* layerFactory, ISurfaceFactory* surfaceFactory,
                     std::shared_ptr<ITextGlyphSource> glyphs);

    void SetCharset(int charset) { m_charset = charset; }
    // The pointer input and the runner of link handlers given to every layer.
    void SetLinkInput(const ILinkInput* input) { m_input = input; }
    void SetHandlerRunner(CLinkableTextRenderer::HandlerRunner runner) { m_runner = std::move(runner); }

    // The layer of that name, created when missing.
    CLinkableTextRenderer& Select(const std::string& name);
    CLinkableTextRenderer* Find(const std::string& name);
    const std::map<std::string, std::shared_ptr<CLinkableTextRenderer>>& GetLayers() const { return m_layers; }
    // Drops every layer (interpreter reset).
    void Clear()
    {
        m_layers.clear();
        CDisplayChanges::Note();
    }

    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;
    void onUpdate(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

private:
    ILayerFactory* m_layerFactory;
    ISurfaceFactory* m_surfaceFactory;
    std::shared_ptr<ITextGlyphSource> m_glyphs;
    const ILinkInput* m_input = nullptr;
    CLinkableTextRenderer::HandlerRunner m_runner;
    int m_charset = 0;
    std::map<std::string, std::shared_ptr<CLinkableTextRenderer>> m_layers;
};

} // namespace quorvel
