// CJpgWriter: encodes a surface as a baseline JPEG, the form CJpg and the
// motion-JPEG player read: the colour of a surface as a three-component image, or
// its alpha as a greyscale image of the same size (the alpha chunk of a .mja
// frame).
#pragma once

#include "base/Status.h"
#include "display/Surface.h"

#include <cstdint>
#include <vector>

namespace quorvel {

class CJpgWriter {
public:
    static constexpr int kDefaultQuality = 90;

    // quality is libjpeg's scale, 1 (smallest) to 100 (best); it is held to it.
    explicit CJpgWriter(int quality = kDefaultQuality);

    // The colour of any surface format (a greyscale surface gives grey colour).
    CStatus EncodeColour(const ISurface& surface, std::vector<uint8_t>& out);
    // The alpha of the surface as greyscale: the fourth byte of a format 2
    // surface, 255 everywhere for the formats without alpha.
    CStatus EncodeAlpha(const ISurface& surface, std::vector<uint8_t>& out);

    int Quality() const { return m_quality; }

private:
    CStatus Encode(const ISurface& surface, bool alpha, std::vector<uint8_t>& out);

    int m_quality;
    std::vector<uint8_t> m_row; // one converted row, reused between images
};

} // namespace quorvel
