/*
 * Keeps message layers in a name-ordered map and creates each one on its first Select, giving it
 * the set's current charset, input and handler runner. Each frame it checks links, then advances
 * and draws every layer. Those settings reach a layer only when it is created, so later changes
 * leave existing layers as they are.
 */
#include "text/MessageLayerSet.h"

namespace quorvel {

CMessageLayerSet::CMessageLayerSet(ILayerFactory* layerFactory, ISurfaceFactory* surfaceFactory,
                                   std::shared_ptr<ITextGlyphSource> glyphs)
    : m_layerFactory(layerFactory), m_surfaceFactory(surfaceFactory), m_glyphs(std::move(glyphs))
{
}

CLinkableTextRenderer& CMessageLayerSet::Select(const std::string& name)
{
    auto it = m_layers.find(name);
    if (it == m_layers.end()) {
        CDisplayChanges::Note();
        auto layer = std::make_shared<CLinkableTextRenderer>(m_layerFactory, m_glyphs, m_surfaceFactory);
        layer->SetCharset(m_charset);
        layer->SetInput(m_input);
        layer->SetHandlerRunner(m_runner);
        it = m_layers.emplace(name, std::move(layer)).first;
    }
    return *it->second;
}

CLinkableTextRenderer* CMessageLayerSet::Find(const std::string& name)
{
    auto it = m_layers.find(name);
    return it == m_layers.end() ? nullptr : it->second.get();
}

// The copy gets only the construction arguments, so it has no layers, charset 0, and no input or
// runner.
std::shared_ptr<IDisplayObject> CMessageLayerSet::clone(bool) const
{
    // The set is a screen overlay, never part of a two-page layer tree.
    return std::make_shared<CMessageLayerSet>(m_layerFactory, m_surfaceFactory, m_glyphs);
}

void CMessageLayerSet::onUpdate(const CMatrix2D& world, float opacity, int32_t)
{
    for (auto& entry : m_layers) {
        // Links are checked before the layer advances, using input code 1, the left button.
        entry.second->UpdateLinks(1);
        entry.second->update(world, opacity);
    }
}

void CMessageLayerSet::onDraw(const CMatrix2D& world, float opacity, int32_t)
{
    for (auto& entry : m_layers)
        entry.second->draw(world, opacity);
}

} // namespace quorvel
