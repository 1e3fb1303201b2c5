/*
 * Encodes surfaces as JPEG with libjpeg. Encode converts each surface row into m_row, as R, G, B
 * triplets for colour or single alpha bytes, and feeds the row to the compressor. The compressed
 * output passes through a fixed-size block, which the destination callbacks append to the caller's
 * vector. libjpeg errors jump back to Encode, which destroys the compressor and empties the
 * output, so a failed call leaves no partial data.
 */
#include "display/JpgWriter.h"

#include "display/JpegErrors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <string>

namespace quorvel {

namespace {

// The encoded bytes go through a fixed block into the caller's vector, so nothing
// libjpeg allocates outside its own pools can leak when encoding stops on an error.
struct SDestination {
    jpeg_destination_mgr base;
    std::vector<uint8_t>* out;
    uint8_t block[16384];
};

void OnInitDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<SDestination*>(cinfo->dest);
    // libjpeg starts writing at the beginning of the block, with the whole block free.
    d->base.next_output_byte = d->block;
    d->base.free_in_buffer = sizeof d->block;
}

boolean OnEmptyOutput(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<SDestination*>(cinfo->dest);
    // libjpeg calls this only when the block is full, so the whole block is appended regardless of
    // free_in_buffer; returning TRUE tells libjpeg to carry on rather than suspend.
    d->out->insert(d->out->end(), d->block, d->block + sizeof d->block);
    d->base.next_output_byte = d->block;
    d->base.free_in_buffer = sizeof d->block;
    return TRUE;
}

void OnTermDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<SDestination*>(cinfo->dest);
    // Only the used part of the last block is appended: with 5,000 bytes still free, 11,384 are
    // added.
    d->out->insert(d->out->end(), d->block, d->block + (sizeof d->block - d->base.free_in_buffer));
}

} // namespace

// Qualities outside the scale are held to it: 0 becomes 1 and 150 becomes 100.
CJpgWriter::CJpgWriter(int quality) : m_quality(std::clamp(quality, 1, 100)) {}

CStatus CJpgWriter::EncodeColour(const ISurface& surface, std::vector<uint8_t>& out)
{
    return Encode(surface, false, out);
}

CStatus CJpgWriter::EncodeAlpha(const ISurface& surface, std::vector<uint8_t>& out)
{
    return Encode(surface, true, out);
}

CStatus CJpgWriter::Encode(const ISurface& surface, bool alpha, std::vector<uint8_t>& out)
{
    // Cleared first so that any failure, including the size check, leaves out empty.
    out.clear();
    const int32_t width = surface.getWidth();
    const int32_t height = surface.getHeight();
    // JPEG_MAX_DIMENSION is libjpeg's limit on a side. Zero and negative sizes are rejected too,
    // with a message such as "a JPEG image cannot be 0x480".
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return CStatus::Fail("a JPEG image cannot be " + std::to_string(width) + "x" + std::to_string(height));
    const int32_t format = surface.getFormat();
    const int components = alpha ? 1 : 3;
    // Three bytes per pixel for colour and one for alpha: a colour row 800 pixels wide needs 2,400
    // bytes.
    m_row.resize(static_cast<size_t>(width) * components);

    jpeg_compress_struct cinfo;
    SJpegErrors err;
    SDestination destination;
    err.Install(*reinterpret_cast<jpeg_common_struct*>(&cinfo));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        // Blocks flushed before the error are already in out, so it is emptied again.
        out.clear();
        return CStatus::Fail(err.message[0] ? err.message : "the JPEG encoder failed");
    }
    jpeg_create_compress(&cinfo);
    destination.base.init_destination = OnInitDestination;
    destination.base.empty_output_buffer = OnEmptyOutput;
    destination.base.term_destination = OnTermDestination;
    destination.out = &out;
    cinfo.dest = &destination.base;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = alpha ? JCS_GRAYSCALE : JCS_RGB;
    // Must come after in_color_space is set, because libjpeg chooses its defaults from the input
    // colour space.
    jpeg_set_defaults(&cinfo);
    // Forced baseline tables: every decoder reads the file, whatever the quality.
    jpeg_set_quality(&cinfo, m_quality, TRUE);
    // Huffman tables fitted to the image keep the file baseline and make it a few
    // percent smaller, which counts over thousands of frames.
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = surface.ReadRow(y);
        uint8_t* row = m_row.data();
        if (!in) {
            // A row the surface cannot give is written as black colour or as fully opaque alpha.
            std::memset(row, alpha ? 0xFF : 0, m_row.size());
        } else if (format == SURFACE_FORMAT_GREY) {
            for (int32_t x = 0; x < width; ++x) {
                // A greyscale surface has no alpha, so it counts as opaque; for colour, its grey
                // byte is copied into all three channels.
                if (alpha)
                    row[x] = 0xFF;
                else
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
            }
        } else {
            // B, G, R, A bytes in; R, G, B (or A) out.
            for (int32_t x = 0; x < width; ++x, in += 4) {
                if (alpha) {
                    // Only format 2 carries alpha in the fourth byte; the other four-byte formats
                    // count as opaque.
                    row[x] = format == SURFACE_FORMAT_ARGB ? in[3] : 0xFF;
                } else {
                    row[3 * x] = in[2];
                    row[3 * x + 1] = in[1];
                    row[3 * x + 2] = in[0];
                }
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return CStatus::Ok();
}

} // namespace quorvel
