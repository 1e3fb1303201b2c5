// Drawing and measuring of CTextRenderer. Every unit carries the block transform
// (position, entire alpha, scale and rotation about the shared anchor); vertical
// units add the 90-degree rotation, which turns lines into columns that run
// downwards, each following column left of the previous one.
#include "text/TextRenderer.h"

namespace quorvel {

void CTextRenderer::onDraw(const CMatrix2D& world, float opacity, int32_t)
{
    if (!m_prop.visible)
        return;
    EnsureFinalised();
    DrawLines(m_prevLines, world, opacity);
    DrawLines(m_lines, world, opacity);
}

void CTextRenderer::DrawLines(CLines& lines, const CMatrix2D& world, float opacity)
{
    for (SLine& line : lines) {
        for (SUnit& unit : line.units) {
            if (!unit.object)
                continue;
            CMatrix2D m = world;
            unit.object->applyTransform(m);
            const float o = opacity * static_cast<float>(unit.object->getAlpha()) / 255.0f;
            if (o < CMatrix2D::kEpsilon || unit.object->getXScale() <= 0 || unit.object->getYScale() <= 0)
                continue;
            if (unit.vertical)
                m_rotation.applyTransform(m);
            // Ruby first, then the base text over it.
            for (SGlyph& g : unit.ruby) {
                if (g.sprite)
                    g.sprite->draw(m, o);
            }
            for (SGlyph& g : unit.base) {
                if (g.sprite)
                    g.sprite->draw(m, o);
            }
        }
    }
}

CStatus CTextRenderer::GetGlyphRect(int32_t index, CRect& out)
{
    EnsureFinalised();
    if (index > m_glyphCount - 1)
        index = m_glyphCount - 1;
    int32_t top = 0;
    for (SLine& line : m_lines) {
        for (SUnit& unit : line.units) {
            if (unit.GlyphCount() == 0 || index < unit.firstGlyph || index > unit.LastGlyph())
                continue;
            int32_t x = unit.x;
            int32_t y = top + unit.y;
            int32_t w = unit.width;
            int32_t h = unit.height;
            if (unit.vertical) {
                // (x, y) turns to (-y, x): the unit's cells now run from -(y + h) to -y - 1.
                const int32_t nx = -(y + h);
                const int32_t ny = x;
                x = nx;
                y = ny;
                std::swap(w, h);
            }
            out = CRect(x + unit.left, y + unit.top, w, h, true);
            return CStatus::Ok();
        }
        top += line.height;
    }
    return CStatus::Fail();
}

} // namespace quorvel
