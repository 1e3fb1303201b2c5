/*
 * Decodes JPEG data from memory through libjpeg. load reads the whole file and calls decode, which
 * runs DecodeOne up to twice. The first run decodes the optional greyscale alpha JPEG into the
 * reused m_alpha buffer; the second decodes the colour image into the target. decode then writes
 * the alpha bytes into the fourth byte of each pixel. libjpeg errors and the scan limit longjmp
 * back into DecodeOne, which unlocks the surface, destroys the decompressor and records the
 * message that DecodeError returns.
 */
#include "display/Jpg.h"

#include "display/JpegErrors.h"

#include "resources/WholeFile.h"

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <jpeglib.h>

namespace quorvel {

namespace {

// A progressive file can hold any number of scans, each a full pass over the
// coefficients; a forged one would keep the decoder busy for minutes.
constexpr int kMaxScans = 256;

// Wraps libjpeg's progress manager; the decompressor is given only base.
struct SProgress {
    jpeg_progress_mgr base;
    j_decompress_ptr cinfo;
};

void OnJpegProgress(j_common_ptr cinfo)
{
    // libjpeg calls this periodically while decoding. input_scan_number counts the scans read so
    // far, so the 257th scan ends the decode through the same jump a libjpeg error takes.
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxScans) {
        // The cast works because SJpegErrors begins with libjpeg's own error manager, which is
        // what cinfo->err points at.
        auto* err = reinterpret_cast<SJpegErrors*>(cinfo->err);
        std::snprintf(err->message, sizeof(err->message), "too many scans");
        longjmp(err->jump, 1);
    }
}

// Decodes one JPEG. With out = null the image goes into target (colour or grey,
// see CJpg), once refuses has let its size through; otherwise it is decoded as
// greyscale into out. Returns true on failure.
bool DecodeOne(const uint8_t* data, size_t length, ISurface* target, bool withAlpha, std::vector<uint8_t>* out,
               const std::function<bool(int64_t, int64_t, int32_t)>& refuses, int32_t& width, int32_t& height,
               std::string& error)
{
    // Data that does not start with the JPEG start-of-image marker is turned away before libjpeg
    // sees it, including inputs of zero or one byte.
    if (length <= 1 || data[0] != 0xFF || data[1] != 0xD8) {
        error = "not a JPEG file";
        return true;
    }
    jpeg_decompress_struct cinfo;
    SJpegErrors err;
    SProgress progress;
    err.Install(*reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // Volatile so its value can be relied on after longjmp returns to setjmp; it tells the jump
    // handler whether the surface must still be unlocked.
    volatile bool locked = false;
    // Every later libjpeg error, and the scan limit, lands here with the decompressor still to be
    // destroyed.
    if (setjmp(err.jump)) {
        if (locked)
            target->unlock();
        jpeg_destroy_decompress(&cinfo);
        error = err.message[0] ? err.message : "corrupt JPEG data";
        return true;
    }
    jpeg_create_decompress(&cinfo);
    progress.base.progress_monitor = OnJpegProgress;
    progress.cinfo = &cinfo;
    cinfo.progress = &progress.base;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    // An image for a surface has its size judged below, gate first; the alpha
    // plane is only held while the image decodes.
    if (out && !IsImageSizeAcceptable(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        error = "JPEG image too large";
        return true;
    }
    width = static_cast<int32_t>(cinfo.image_width);
    height = static_cast<int32_t>(cinfo.image_height);
    int32_t format = -1;
    if (out) {
        if (cinfo.num_components != 1 && cinfo.num_components != 3) {
            jpeg_destroy_decompress(&cinfo);
            error = "unsupported JPEG colour space";
            return true;
        }
        // Both grey and colour alpha JPEGs are reduced by libjpeg to one luminance byte per pixel.
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else if (cinfo.num_components == 3) {
        // The extended colour space makes libjpeg write four bytes per pixel in B, G, R, A order,
        // so scanlines go straight into surface rows with no conversion.
        cinfo.out_color_space = JCS_EXT_BGRA;
        format = withAlpha ? SURFACE_FORMAT_ARGB : SURFACE_FORMAT_RGB;
    } else if (cinfo.num_components == 1 && !withAlpha) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = SURFACE_FORMAT_GREY;
    } else {
        jpeg_destroy_decompress(&cinfo);
        error = "unsupported JPEG colour space";
        return true;
    }
    // The gate is told the bytes per pixel of the surface about to be made: a 1920×1080 colour
    // image is reported with 4, about 8.3 million bytes.
    if (!out && refuses(width, height, format == SURFACE_FORMAT_GREY ? 1 : 4)) {
        jpeg_destroy_decompress(&cinfo);
        error = "JPEG image refused for its size";
        return true;
    }
    jpeg_start_decompress(&cinfo);
    if (out) {
        // One byte per pixel, in rows of width bytes: a 640×480 alpha plane takes 307,200 bytes.
        out->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out->data() + static_cast<size_t>(cinfo.output_scanline) * width;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
    } else {
        if (target->create(width, height, format, false)) {
            jpeg_destroy_decompress(&cinfo);
            error = "out of memory";
            return true;
        }
        // Locked only after create succeeds, and flagged at once so that a jump during the
        // scanlines still unlocks it.
        target->lock();
        locked = true;
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = target->getRow(static_cast<int32_t>(cinfo.output_scanline));
            if (!row)
                break;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        target->unlock();
        locked = false;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return false;
}

} // namespace

void CJpg::getExtensions(std::vector<std::string>& out)
{
    out.assign({"jpg", "jpeg"});
}

bool CJpg::load(ISurface* target, CFile& file)
{
    // A null target fails with no reason recorded.
    if (!target)
        return true;
    std::string bytes;
    if (ReadWholeFile(file, bytes, kMaxImageFileBytes).Failed()) {
        m_lastError = "cannot read file";
        return true;
    }
    // decode clears m_lastError first, so DecodeError reports only the reason this decode
    // produced.
    return decode(target, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Failed();
}

CStatus CJpg::decode(ISurface* target, const uint8_t* data, size_t length, const uint8_t* alphaData, size_t alphaLength)
{
    m_lastError.clear();
    if (!target || !data)
        return CStatus::Fail();
    const bool withAlpha = alphaData != nullptr;
    // Routes every size check through RefusesSize, so the gate is consulted before the engine's
    // largest-image limit.
    auto refuses = [this](int64_t w, int64_t h, int32_t bytesPerPixel) { return RefusesSize(w, h, bytesPerPixel); };
    int32_t alphaWidth = 0, alphaHeight = 0;
    // The alpha JPEG is decoded first, so a bad alpha plane fails before the target is created.
    if (withAlpha
        && DecodeOne(alphaData, alphaLength, nullptr, false, &m_alpha, refuses, alphaWidth, alphaHeight, m_lastError))
        return CStatus::Fail();
    int32_t width = 0, height = 0;
    if (DecodeOne(data, length, target, withAlpha, nullptr, refuses, width, height, m_lastError))
        return CStatus::Fail();
    if (!withAlpha)
        return CStatus::Ok();
    if (alphaWidth != width || alphaHeight != height) {
        // An alpha plane of another size cannot be matched pixel by pixel.
        m_lastError = "alpha image size differs from the colour image";
        return CStatus::Fail();
    }
    // Each pixel is four bytes, so the alpha of pixel x goes to byte x*4+3; pixel 2 gets byte 11.
    target->lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = target->getRow(y);
        const uint8_t* a = m_alpha.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x)
            row[x * 4 + 3] = a[x];
    }
    target->unlock();
    return CStatus::Ok();
}

} // namespace quorvel
