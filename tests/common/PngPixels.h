// Reads a PNG file (a -shot frame, an xwd grab turned PNG) as RGB rows for pixel
// checks in tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// The RGB bytes of a PNG file, rows top first; empty when it cannot be read.
inline std::vector<uint8_t> ReadPngRgb(const std::string& path, int* width = nullptr, int* height = nullptr)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        rgb.clear();
    if (width)
        *width = static_cast<int>(image.width);
    if (height)
        *height = static_cast<int>(image.height);
    return rgb;
}

} // namespace quorvel::test
