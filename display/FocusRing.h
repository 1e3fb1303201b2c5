// CFocusRing: the outline the screen draws around what the keyboard focus is on,
// so that a player without a mouse sees where Enter will click, also on a button
// that has no hover look of its own. It is two pixels of white just outside the
// target's box with one dark pixel outside those, so that it shows on light and
// on dark art alike. It is drawn in window pixels: the box it goes around is
// already fitted into the window (the screen fit and scale are in it), and the
// ring keeps its width at any scale. It is four opaque strips, one per side, so
// that a large target costs no more to draw than a small one. It is no display
// object of the game: the layer tree, saves and screenshots never hold it.
#pragma once

#include "base/Geometry.h"
#include "display/Layer.h"
#include "display/Matrix2D.h"
#include "display/Surface.h"

#include <array>
#include <cstdint>
#include <memory>

namespace quorvel {

class CFocusRing {
public:
    static constexpr int32_t kLight = 2; // white pixels around the box
    static constexpr int32_t kDark = 1;  // dark pixels around the white ones
    static constexpr int32_t kWidth = kLight + kDark;
    static constexpr uint32_t kLightColour = 0xFFFFFFFFu;
    static constexpr uint32_t kDarkColour = 0xFF101010u;

    CFocusRing(ILayerFactory* layers, ISurfaceFactory* surfaces) : m_layers(layers), m_surfaces(surfaces) {}

    // Goes around the box (window pixels, right and bottom inclusive). The same
    // box again changes nothing, so that it may be placed anew every frame.
    void Show(const CRect& box);
    void Hide();
    bool IsShown() const { return m_shown; }
    const CRect& GetBox() const { return m_box; }

    // The window pixels of the ring: the top, bottom, left and right strips.
    std::array<CRect, 4> Strips() const;
    // Draws the strips with the window's matrix (the identity), unless it is hidden.
    void Draw(const CMatrix2D& window);

private:
    ILayerFactory* m_layers;
    ISurfaceFactory* m_surfaces;
    std::array<std::shared_ptr<ILayer>, 4> m_strips;
    CRect m_box;
    bool m_shown = false;
};

} // namespace quorvel
