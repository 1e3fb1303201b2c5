#include "display/ScreenTransition.h"

#include "base/Saturate.h"
#include "display/FrameList.h"
#include "display/GraphicRenderer.h"
#include "display/QelLayer.h"
#include "display/soft/RuleBlend.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

CScreenTransition::CScreenTransition(IGraphicRenderer* renderer, ILayerFactory* layers, ISurfaceFactory* surfaces,
                                     int32_t width, int32_t height)
    : m_renderer(renderer)
{
    m_layer = layers->create();
    m_target = surfaces->create();
    // A surface that cannot be made (a size past the limits) stays empty and
    // draws nothing.
    (void)m_target->create(width, height, SURFACE_FORMAT_RGB, true);
    m_layer->setSurface(m_target);
    m_mask = surfaces->create();
    (void)m_mask->create(width, height, SURFACE_FORMAT_GREY, false);
}

void CScreenTransition::BeginCrossFade()
{
    CDisplayChanges::Note();
    m_active = true;
    m_layer->setAlpha(0);
}

void CScreenTransition::BeginRuleWipe(const std::shared_ptr<ISurface>& rule, int32_t vague)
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
    RuleTable table;
    BuildRuleTable(t, v, table);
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
    if (m_rule && m_direct && DrawRuleDirect(screenMatrix))
        return;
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

bool CScreenTransition::DrawRuleDirect(const CMatrix2D& screenMatrix)
{
    // Only where the new scene lands pixel for pixel (the screen is not scaled):
    // then the layer with the mask would show target pixel (x, y) of the scene at
    // (x + dx, y + dy) with the mask value as its alpha, which the rule blend
    // gives without building the mask or the masked rendering.
    if (screenMatrix.hasLinearPart() || !m_renderer)
        return false;
    const float fx = screenMatrix.tx, fy = screenMatrix.ty;
    if (fx != std::floor(fx) || fy != std::floor(fy) || std::fabs(fx) > 1e6f || std::fabs(fy) > 1e6f)
        return false;
    const int32_t width = m_target->getWidth();
    const int32_t height = m_target->getHeight();
    if (m_rule->getFormat() != SURFACE_FORMAT_GREY || m_rule->getWidth() != width || m_rule->getHeight() != height)
        return false;
    // The opacity exactly as the layer would compute it.
    const float alpha = static_cast<float>(m_layer->getAlpha()) * 255.0f / 255.0f;
    if (!m_layer->getVisible() || alpha < CMatrix2D::kEpsilon)
        return true;
    const int32_t o = static_cast<int32_t>(std::floor(alpha + 0.5f));
    if (o <= 0)
        return true;
    ISurface* target = m_renderer->getRenderTarget();
    if (!target || target->getFormat() == SURFACE_FORMAT_GREY)
        return true;
    const int32_t dx = static_cast<int32_t>(fx), dy = static_cast<int32_t>(fy);
    SFrameDraw draw;
    draw.owner = this;
    draw.x0 = std::max(dx, 0);
    draw.y0 = std::max(dy, 0);
    draw.x1 = std::min(dx + width, target->getWidth());
    draw.y1 = std::min(dy + height, target->getHeight());
    if (draw.x0 >= draw.x1 || draw.y0 >= draw.y1)
        return true;
    draw.sx = draw.x0 - dx;
    draw.sy = draw.y0 - dy;
    draw.source = m_target;
    draw.sourceKey = m_target.get();
    draw.generation = m_target->GetGeneration();
    draw.opacity = std::min(o, 255);
    draw.srcAlpha = true;
    draw.rule = m_rule;
    draw.ruleKey = m_rule.get();
    draw.ruleGeneration = m_rule->GetGeneration();
    draw.threshold = m_threshold;
    draw.vague = m_vague;
    if (CFrameList* list = m_renderer->GetFrameList()) {
        list->add(std::move(draw));
        return true;
    }
    BlendFrameDraw(*target, draw, draw.x0, draw.y0, draw.x1, draw.y1);
    return true;
}

} // namespace quorvel
