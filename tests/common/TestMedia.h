// Small media files written by tests: a PNG from a pixel function, a JPEG from a
// sample function and a 16-bit PCM WAV from samples, so tests need no fixture
// files for any of them.
#pragma once

#include "display/Png.h"
#include "display/Surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace quorvel::test {

// pixel(x, y) gives 0xAARRGGBB for an ARGB image.
inline std::string EncodeTestPng(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    CSurface s;
    EXPECT_FALSE(s.create(w, h, SURFACE_FORMAT_ARGB, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = pixel(x, y);
            std::memcpy(s.getRow(y) + x * 4, &v, 4);
        }
    std::string out;
    EXPECT_FALSE(CPng().Encode(&s, -1, CPng::TextMap(), out).Failed());
    return out;
}

// A baseline JPEG at quality 100 in the given colour space; sample(x, y, c) gives
// component c of pixel (x, y).
inline std::string EncodeTestJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                  const std::function<uint8_t(int, int, int)>& sample)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[static_cast<size_t>(x) * components + c] = sample(x, y, c);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Interleaved 16-bit samples as a PCM WAV file.
inline std::string EncodeTestWav(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out;
    auto word = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out += "RIFF";
    word(36 + dataBytes, 4);
    out += "WAVEfmt ";
    word(16, 4);
    word(1, 2);
    word(channels, 2);
    word(rate, 4);
    word(rate * channels * 2, 4);
    word(channels * 2u, 2);
    word(16, 2);
    out += "data";
    word(dataBytes, 4);
    for (int16_t v : samples)
        word(static_cast<uint16_t>(v), 2);
    return out;
}

} // namespace quorvel::test
