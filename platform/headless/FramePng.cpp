#include "platform/headless/FramePng.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace quorvel {

namespace {

// Runs the libpng calls in a function of their own, so nothing with a destructor
// lives in the frame that longjmp may leave; for the same reason it answers a
// plain bool, true when it failed, rather than a status holding a string.
bool WriteRows(FILE* file, png_bytep* rows, int32_t width, int32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return true;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return true;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return true;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Source rows are B, G, R, A: swap to R, G, B and drop the fourth byte.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return false;
}

} // namespace

CStatus WriteFramePng(const std::string& nativePath, const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch)
{
    if (!bgra || width <= 0 || height <= 0 || pitch < width * 4)
        return CStatus::Fail();
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(bgra + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file)
        return CStatus::Fail();
    bool failed = WriteRows(file, rows.data(), width, height);
    if (std::fclose(file) != 0)
        failed = true;
    if (failed)
        std::remove(nativePath.c_str());
    return CStatus::FromFailed(failed);
}

} // namespace quorvel
