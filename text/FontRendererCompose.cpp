// Composition of a glyph cell: shadow, outline, body and the underline and
// strikeout bars, layered into one 32-bit image with straight alpha. The integer
// arithmetic below is what every glyph image of the engine is made of, so frames
// stay pixel-exact; it works on a coverage bitmap and knows nothing of fonts.
#include "text/FontRenderer.h"

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

struct SRgb {
    int32_t r;
    int32_t g;
    int32_t b;
};

SRgb Split(uint32_t color)
{
    return {static_cast<int32_t>(color >> 16 & 0xFF), static_cast<int32_t>(color >> 8 & 0xFF),
            static_cast<int32_t>(color & 0xFF)};
}

void Put(uint8_t* px, int32_t r, int32_t g, int32_t b, int32_t a)
{
    px[0] = static_cast<uint8_t>(b);
    px[1] = static_cast<uint8_t>(g);
    px[2] = static_cast<uint8_t>(r);
    px[3] = static_cast<uint8_t>(a);
}

// Floor division by 256 that rounds towards minus infinity for negative values.
int32_t FloorDiv256(int32_t v)
{
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

// Calls f(row) for every row of the enabled bars shifted down by `shift`, clipped to the cell.
template <typename F> void ForBarRows(const CFontRenderer::SComposition& p, int32_t shift, int32_t height, F f)
{
    auto bar = [&](bool on, int32_t position, int32_t size) {
        if (!on)
            return;
        int32_t first = std::max(0, position + shift);
        int32_t last = std::min(height, position + shift + size);
        for (int32_t y = first; y < last; ++y)
            f(y);
    };
    bar(p.underline, p.underlinePosition, p.underlineSize);
    bar(p.strikeout, p.strikeoutPosition, p.strikeoutSize);
}

} // namespace

void CFontRenderer::ComposeCell(uint8_t* cell, int32_t pitch, int32_t width, int32_t height, const SCoverage& coverage,
                                const SComposition& p)
{
    if (!cell || width <= 0 || height <= 0)
        return;
    auto pixel = [&](int32_t x, int32_t y) {
        return cell + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
    };
    auto cov = [&](int32_t x, int32_t y) -> int32_t {
        return coverage.data[static_cast<size_t>(y) * coverage.pitch + x];
    };
    bool hasCoverage = coverage.data && coverage.width > 0 && coverage.height > 0;
    int32_t o = p.outline ? 1 : 0;

    // Shadow: the coverage in the shadow colour, offset down and right.
    if (p.shadow) {
        SRgb sc = Split(p.shadowColor);
        int32_t d = p.outline ? 3 : 1;
        if (hasCoverage) {
            for (int32_t by = 0; by < coverage.height; ++by) {
                int32_t y = p.top + d + by;
                if (y < 0 || y >= height)
                    continue;
                for (int32_t bx = 0; bx < coverage.width; ++bx) {
                    int32_t x = p.left + d + bx;
                    if (x < 0 || x >= width)
                        continue;
                    int32_t c = cov(bx, by);
                    Put(pixel(x, y), sc.r * c / 256, sc.g * c / 256, sc.b * c / 256, c);
                }
            }
        }
        ForBarRows(p, d, height, [&](int32_t y) {
            for (int32_t x = 0; x < width; ++x)
                Put(pixel(x, y), sc.r, sc.g, sc.b, 255);
        });
    }

    // Outline: every pixel takes the largest coverage of its eight neighbours, with
    // the coverage placed one pixel in from the body's position.
    if (p.outline) {
        std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
        if (hasCoverage) {
            for (int32_t by = 0; by < coverage.height; ++by) {
                for (int32_t bx = 0; bx < coverage.width; ++bx) {
                    uint8_t c = static_cast<uint8_t>(cov(bx, by));
                    if (c == 0)
                        continue;
                    int32_t cx = p.left + 1 + bx;
                    int32_t cy = p.top + 1 + by;
                    for (int32_t dy = -1; dy <= 1; ++dy) {
                        int32_t y = cy + dy;
                        if (y < 0 || y >= height)
                            continue;
                        for (int32_t dx = -1; dx <= 1; ++dx) {
                            int32_t x = cx + dx;
                            if ((dx == 0 && dy == 0) || x < 0 || x >= width)
                                continue;
                            uint8_t& m = mask[static_cast<size_t>(y) * width + x];
                            m = std::max(m, c);
                        }
                    }
                }
            }
        }
        // The bars' outline: the bar rows and the same rows two lower, so the
        // body's bar (one row lower) is framed above and below.
        auto fillRow = [&](int32_t y) {
            std::fill(mask.begin() + static_cast<size_t>(y) * width, mask.begin() + static_cast<size_t>(y + 1) * width,
                      255);
        };
        ForBarRows(p, 0, height, fillRow);
        ForBarRows(p, 2, height, fillRow);

        SRgb oc = Split(p.outlineColor);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                int32_t m = mask[static_cast<size_t>(y) * width + x];
                uint8_t* px = pixel(x, y);
                if (!p.shadow) {
                    Put(px, oc.r * m / 256, oc.g * m / 256, oc.b * m / 256, m);
                } else {
                    int32_t keep = 255 - m;
                    Put(px, oc.r * m / 256 + px[2] * keep / 256, oc.g * m / 256 + px[1] * keep / 256,
                        oc.b * m / 256 + px[0] * keep / 256, m + keep * px[3] / 256);
                }
            }
        }
    }

    // Body: the text colour over what is there, stored with straight alpha.
    SRgb tc = Split(p.color);
    if (hasCoverage && !p.shadow && !p.outline) {
        // Nothing underneath: the text colour with the coverage as alpha.
        int32_t x0 = std::max(0, -p.left);
        int32_t x1 = std::min(coverage.width, width - p.left);
        for (int32_t by = std::max(0, -p.top); by < coverage.height && p.top + by < height; ++by) {
            const uint8_t* src = coverage.data + static_cast<size_t>(by) * coverage.pitch;
            uint8_t* row = pixel(0, p.top + by);
            for (int32_t bx = x0; bx < x1; ++bx) {
                uint8_t* px = row + static_cast<size_t>(p.left + bx) * 4;
                px[0] = static_cast<uint8_t>(tc.b);
                px[1] = static_cast<uint8_t>(tc.g);
                px[2] = static_cast<uint8_t>(tc.r);
                px[3] = src[bx];
            }
        }
    } else if (hasCoverage) {
        for (int32_t by = 0; by < coverage.height; ++by) {
            int32_t y = p.top + o + by;
            if (y < 0 || y >= height)
                continue;
            for (int32_t bx = 0; bx < coverage.width; ++bx) {
                int32_t x = p.left + o + bx;
                if (x < 0 || x >= width)
                    continue;
                int32_t c = cov(bx, by);
                uint8_t* px = pixel(x, y);
                int32_t a = c - FloorDiv256(255 - px[3] * (255 - c));
                if (a <= 0)
                    continue;
                if (a >= 255) {
                    Put(px, tc.r, tc.g, tc.b, 255);
                    continue;
                }
                auto channel = [&](int32_t text, int32_t old) {
                    int32_t premultiplied = text * c / 256 + old * (255 - c) / 256;
                    return std::min(255, premultiplied * 255 / a);
                };
                Put(px, channel(tc.r, px[2]), channel(tc.g, px[1]), channel(tc.b, px[0]), a);
            }
        }
    }
    ForBarRows(p, o, height, [&](int32_t y) {
        for (int32_t x = 0; x < width; ++x)
            Put(pixel(x, y), tc.r, tc.g, tc.b, 255);
    });
}

} // namespace quorvel
