/*
 * Builds the keyboard focus outline as four strip layers and places them around a box. Show
 * derives the strip rectangles from the box through Strips. It paints new surfaces only when the
 * box's size changes and otherwise just moves the existing layers. Hide only clears the shown
 * flag, keeping the layers for a later Show. Show and Hide note every visible change with
 * CDisplayChanges.
 */
#include "display/FocusRing.h"

#include "display/DisplayChanges.h"

#include <cstring>

namespace quorvel {

// Example: a box at (10, 20) of 100×50 gives width 106 and left 7. The strips are top (7, 17,
// 106×3), bottom (7, 70, 106×3), left (7, 20, 3×50) and right (110, 20, 3×50).
std::array<CRect, 4> CFocusRing::Strips() const
{
    const int32_t width = m_box.getWidth() + 2 * kWidth;
    const int32_t left = m_box.getX() - kWidth;
    return {CRect(left, m_box.getY() - kWidth, width, kWidth, true),
            CRect(left, m_box.getBottom() + 1, width, kWidth, true),
            CRect(left, m_box.getY(), kWidth, m_box.getHeight(), true),
            CRect(m_box.getRight() + 1, m_box.getY(), kWidth, m_box.getHeight(), true)};
}

void CFocusRing::Show(const CRect& box)
{
    if (m_shown && box == m_box)
        return;
    CDisplayChanges::Note();
    // This must be read before m_box is overwritten. It requires existing strips, so the first
    // Show, or any Show after a failure, always paints.
    const bool sameSize = m_strips[0] && box.getWidth() == m_box.getWidth() && box.getHeight() == m_box.getHeight();
    m_box = box;
    // Cleared first, so every early return below leaves the ring hidden with the new box stored.
    m_shown = false;
    if (box.getWidth() <= 0 || box.getHeight() <= 0 || !m_layers || !m_surfaces)
        return;
    const std::array<CRect, 4> strips = Strips();
    if (!sameSize) {
        // The pixels of a strip depend only on the box's size: a ring that only
        // moves keeps them. A pixel on the outer edge of the whole ring is dark.
        const int32_t outerLeft = strips[0].getX(), outerTop = strips[0].getY();
        const int32_t outerRight = strips[0].getRight(), outerBottom = strips[1].getBottom();
        for (size_t i = 0; i < strips.size(); ++i) {
            const CRect& r = strips[i];
            std::shared_ptr<ISurface> surface = m_surfaces->create();
            if (!surface || !IsImageSizeAcceptable(r.getWidth(), r.getHeight())
                || surface->create(r.getWidth(), r.getHeight(), SURFACE_FORMAT_RGB, false)) {
                // Dropping all four layers keeps them all-or-none. It also makes the next Show
                // repaint from scratch.
                m_strips = {};
                return; // no ring rather than part of one
            }
            surface->lock();
            for (int32_t y = 0; y < r.getHeight(); ++y) {
                auto* row = reinterpret_cast<uint32_t*>(surface->getRow(y));
                if (!row)
                    continue;
                const int32_t py = r.getY() + y;
                for (int32_t x = 0; x < r.getWidth(); ++x) {
                    const int32_t px = r.getX() + x;
                    const bool edge = px == outerLeft || px == outerRight || py == outerTop || py == outerBottom;
                    const uint32_t colour = edge ? kDarkColour : kLightColour;
                    std::memcpy(row + x, &colour, sizeof(colour));
                }
            }
            surface->unlock();
            if (!m_strips[i])
                m_strips[i] = m_layers->create();
            // Show only sets m_shown after every strip has a layer, so Draw may call each strip
            // without checking it.
            if (!m_strips[i]) {
                m_strips = {};
                return;
            }
            m_strips[i]->setSurface(surface);
        }
    }
    for (size_t i = 0; i < strips.size(); ++i) {
        m_strips[i]->setLeft(strips[i].getX());
        m_strips[i]->setTop(strips[i].getY());
    }
    m_shown = true;
}

// Nothing is noted when the ring is already hidden. Because the flag is now false, a Show of the
// same box redraws but only moves the kept layers.
void CFocusRing::Hide()
{
    if (!m_shown)
        return;
    CDisplayChanges::Note();
    m_shown = false;
}

// The strips are drawn at full opacity.
void CFocusRing::Draw(const CMatrix2D& window)
{
    if (!m_shown)
        return;
    for (const auto& strip : m_strips)
        strip->draw(window, 255.0f);
}

} // namespace quorvel
