// CPictureSurface: the surface a movie is shown from. A decoded picture's pixels
// become the surface's by a swap, and the picture takes the surface's old pixels
// back to the decoder to be filled again: a shown picture is never copied, which
// at 1280x720 and 30 pictures a second is a pass over 3.5 MB a picture saved. It
// holds 32-bit colour without alpha (SURFACE_FORMAT_RGB), the layout the decoder
// scales into, and is drawn on the main thread like every surface.
#pragma once

#include "display/Surface.h"
#include "video/MovieDecoder.h"

#include <cstdint>
#include <vector>

namespace quorvel {

class CPictureSurface : public ISurface {
public:
    // Shows the picture: its pixels are the surface's from now on, and the
    // picture holds the ones shown before.
    void Take(CMovieDecoder::SPicture& picture);

    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    // Only SURFACE_FORMAT_RGB, the pictures' own.
    [[nodiscard]] bool create(int32_t width, int32_t height, int32_t format, bool renderTarget) override;
    int32_t getFormat() const override { return SURFACE_FORMAT_RGB; }
    int32_t getBytesPerPixel() const override { return 4; }
    int32_t getPitch() const override { return m_width * 4; }
    int32_t getByteSize() const override { return m_width * m_height * 4; }
    void lock() override {}
    void unlock() override {}
    uint8_t* getRow(int32_t y) override;
    const uint8_t* ReadRow(int32_t y) const override;
    uint64_t GetGeneration() const override { return m_generation; }
    uint32_t getPixel(const IPoint& p) override;
    void fill(uint32_t value) override;
    void clear() override { fill(0); }
    void prepare() override {}

private:
    // New pixels, or pixels that may be written: a new look for the screen.
    void Changed();

    std::vector<uint8_t> m_pixels; // may be longer than the picture (the scaler's room)
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint64_t m_generation = CSurface::NewGeneration();
};

} // namespace quorvel
