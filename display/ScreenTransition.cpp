#include "display/ScreenTransition.h"

#include "base/Saturate.h"
#include "display/GraphicRenderer.h"
#include "display/QelLayer.h"

#include <array>

namespace quorvel {

CScreenTransition::CScreenTransition(IGraphicRenderer* renderer, ILayerFactory* layers, ISurfaceFactory* surfaces,
                                     int32_t width, int32_t height)
    : m_renderer(renderer)
{
    m_layer = layers->create();
    m_target = surfaces->create();
    m_target->create(width, height, SURFACE_FORMAT_RGB, true);
    m_layer->setSurface(m_target);
    m_mask = surfaces->create();
    m_mask->create(width, height, SURFACE_FORMAT_GREY, false);
}

void CScreenTransition::beginCrossFade()
{
    CDisplayChanges::Note();
    m_active = true;
    m_layer->setAlpha(0);
}

void CScreenTransition::beginRuleWipe(const std::shared_ptr<ISurface>& rule, int32_t vague)
{
    CDisplayChanges::Note();
    m_active = true;
    m_rule = rule;
    m_vague = vague;
    m_threshold = SaturatingNegate(vague);
    m_layer->setAlpha(255);
}

void CScreenTransition::setAlpha(int32_t alpha)
{
    m_layer->setAlpha(alpha);
}

void CScreenTransition::end()
{
    CDisplayChanges::Note();
    m_active = false;
    m_rerender = true;
    if (m_rule) {
        m_rule.reset();
        m_layer->setMask(nullptr);
    }
}

void CScreenTransition::ComputeMask(const uint8_t* rule, uint8_t* mask, size_t count, int32_t t, int32_t v)
{
    // 256 rule values map to 256 mask values: build the table once per frame.
    std::array<uint8_t, 256> table;
    // Wide arithmetic: threshold and vagueness come from the script.
    const int64_t low = int64_t(t) - v;
    const int64_t high = int64_t(t) + v;
    for (int32_t g = 0; g < 256; ++g) {
        int64_t m;
        if (g <= low)
            m = 255;
        else if (g >= high)
            m = 0;
        else {
            int64_t value = (high - g) * 256 / (2 * int64_t(v));
            m = value > 255 ? 255 : value;
        }
        table[static_cast<size_t>(g)] = static_cast<uint8_t>(m);
    }
    for (size_t i = 0; i < count; ++i)
        mask[i] = table[rule[i]];
}

void CScreenTransition::render(CQelLayer& root, const CMatrix2D& screenMatrix)
{
    if (!m_active)
        return;
    if (m_rerender || root.isBusy()) {
        m_rerender = false;
        m_target->fill(0xFF000000u);
        ISurface* back = m_renderer->getRenderTarget();
        m_renderer->setRenderTarget(m_target.get());
        root.drawPending(m_identity, 255.0f);
        m_renderer->setRenderTarget(back);
        // The target's pixels changed under the layer: its rendering is stale.
        m_layer->setSurface(m_target);
    }
    if (m_rule) {
        int32_t height = m_mask->getHeight();
        int32_t width = m_mask->getWidth();
        if (m_mask->getPitch() == width && m_rule->getPitch() == width && m_rule->getRow(0) && m_mask->getRow(0)) {
            ComputeMask(m_rule->getRow(0), m_mask->getRow(0), static_cast<size_t>(width) * static_cast<size_t>(height),
                        m_threshold, m_vague);
            height = 0;
        }
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* ruleRow = m_rule->getRow(y);
            uint8_t* maskRow = m_mask->getRow(y);
            if (ruleRow && maskRow)
                ComputeMask(ruleRow, maskRow, static_cast<size_t>(width), m_threshold, m_vague);
        }
        m_layer->setMask(m_mask);
    }
    m_layer->draw(screenMatrix, 255.0f);
}

} // namespace quorvel
