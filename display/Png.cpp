/*
 * Loads PNG images into surfaces through libpng and encodes surfaces back into PNG bytes. load
 * hands off to decode, which hands off to Read. load probes the signature and pulls the whole file
 * into memory, decode refuses chunk lengths larger than the data, and Read checks the declared
 * size, then lets libpng expand each supported colour type into a grey, RGB or ARGB surface whose
 * rows it fills in place. libpng errors leave through OnPngError and a longjmp back to the setjmp
 * of Read or Encode, which unlock the surface, free the libpng structures and record the message.
 * Encode collects the PNG in a string through WriteCallback, and Save writes that string to disk.
 */
#include "display/Png.h"

#include "resources/Disk.h"
#include "resources/WholeFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel {

namespace {

// libpng reports errors by calling back; the message is kept and control
// returns to the setjmp point of the operation.
struct SErrorState {
    // Read and Encode copy this into m_lastError after the longjmp, falling back to their own text
    // when it is still empty.
    std::string message;
};

// Installed as the error function of every read and write struct. png_longjmp does not return, so
// control resumes at the setjmp of Read or Encode with a nonzero value.
void OnPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<SErrorState*>(png_get_error_ptr(png));
    if (state)
        state->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

// Warnings neither fail the operation nor reach m_lastError.
void OnPngWarning(png_structp, png_const_charp) {}

} // namespace

// Where the reader takes its bytes from: an open file or a memory block.
struct CPng::SSource {
    // When set, every read goes to the file, and data, length and position are unused.
    CFile* file = nullptr;
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t position = 0;

    size_t Read(uint8_t* out, size_t count)
    {
        if (file)
            return file->Read(out, count);
        // Clamps to what is left of the block, so a read at its end returns fewer bytes than asked
        // and position never passes length.
        size_t n = std::min(count, length - position);
        if (n > 0)
            std::memcpy(out, data + position, n);
        position += n;
        return n;
    }
};

// libpng needs exactly count bytes. A short read from either source becomes a libpng error, which
// lands in the setjmp branch of Read.
static void ReadCallback(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<CPng::SSource*>(png_get_io_ptr(png));
    if (source->Read(out, count) != count)
        png_error(png, "unexpected end of file");
}

void CPng::getExtensions(std::vector<std::string>& out)
{
    out.assign({"png"});
}

bool CPng::load(ISurface* target, CFile& file)
{
    // Sixteen bytes cover the 8-byte signature, the first chunk's 4-byte length and its type,
    // which must be IHDR at offset 12. Only the first four signature bytes are compared.
    uint8_t probe[16];
    static const uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
    if (file.Read(probe, 16) != 16 || std::memcmp(probe, kSignature, 4) != 0
        || std::memcmp(probe + 12, "IHDR", 4) != 0) {
        m_lastError = "not a PNG file";
        return true;
    }
    // The whole file is held in memory so that every chunk's declared length can
    // be checked against the bytes that are really there before the decoder
    // allocates for it.
    file.Seek(0, 0);
    std::string bytes;
    if (ReadWholeFile(file, bytes, kMaxImageFileBytes).Failed()) {
        m_lastError = "cannot read file";
        return true;
    }
    // Keeps the true-on-failure contract of load by reporting decode's Failed(). m_lastError and
    // the text chunks are what decode left.
    return decode(target, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Failed();
}

// Walks the chunk list: true when a chunk declares more data than the file holds
// (the decoder would otherwise allocate the declared size before noticing).
static bool HasOversizedChunk(const uint8_t* data, size_t length)
{
    // Chunks start after the 8-byte signature. Each is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 plus size.
    size_t pos = 8;
    while (pos + 8 <= length) {
        const uint32_t size = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16)
                              | (uint32_t(data[pos + 2]) << 8) | uint32_t(data[pos + 3]);
        // Compared with the bytes after the length and type fields. With 100 bytes of data and a
        // chunk at 33, size may be at most 59, and 60 is refused. The check pos + 8 <= length
        // keeps this subtraction from wrapping.
        if (size > length - pos - 8)
            return true;
        // IEND ends the walk, and bytes after it are not examined. A list that runs out without
        // IEND also gives false, leaving the short data to libpng.
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0)
            return false;
        pos += 12 + size_t(size);
    }
    return false;
}

CStatus CPng::decode(ISurface* target, const uint8_t* data, size_t length)
{
    if (!data) {
        m_lastError = "no data";
        return CStatus::Fail();
    }
    // Data shorter than 16 bytes skips the walk and is then refused by the signature probe in
    // Read.
    if (length >= 16 && HasOversizedChunk(data, length)) {
        m_lastError = "PNG chunk longer than the file";
        return CStatus::Fail();
    }
    // The source's file stays null, so Read takes its bytes from the memory block.
    SSource source;
    source.data = data;
    source.length = length;
    return Read(target, source);
}

CStatus CPng::Read(ISurface* target, SSource& source)
{
    m_lastError.clear();
    uint8_t probe[16];
    static const uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
    if (source.Read(probe, 16) != 16 || std::memcmp(probe, kSignature, 4) != 0
        || std::memcmp(probe + 12, "IHDR", 4) != 0) {
        m_lastError = "not a PNG file";
        return CStatus::Fail();
    }
    // The declared size and pixel layout sit at fixed places of the header chunk;
    // they are judged here, before libpng allocates anything for the image.
    uint8_t header[10];
    // Bytes 16 to 25 are the start of the IHDR data: width and height as big-endian 32-bit
    // numbers, then bit depth and colour type. Without a target, or with fewer than ten bytes, the
    // check is skipped.
    if (target && source.Read(header, sizeof header) == sizeof header) {
        const int64_t width = (int64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        const int64_t height = (int64_t(header[4]) << 24) | (header[5] << 16) | (header[6] << 8) | header[7];
        // Only plain grey is judged at one byte a pixel; every other colour type at four, matching
        // the surface formats chosen below, where RGB gets a filler byte.
        const int32_t bytesPerPixel = header[9] == PNG_COLOR_TYPE_GRAY ? 1 : 4;
        if (RefusesSize(width, height, bytesPerPixel)) {
            m_lastError =
                "PNG image refused for its size (" + std::to_string(width) + "x" + std::to_string(height) + ")";
            return CStatus::Fail();
        }
    }
    // Rewinds so libpng reads the signature again from byte 0.
    if (source.file)
        source.file->Seek(0, 0);
    else
        source.position = 0;

    SErrorState errors;
    // errors is given to libpng as its error pointer, which OnPngError reads back.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    if (!png) {
        m_lastError = "out of memory";
        return CStatus::Fail();
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        m_lastError = "out of memory";
        return CStatus::Fail();
    }
    // Everything that must survive a longjmp lives outside the protected block.
    std::vector<png_bytep> rows;
    // volatile so that the value set after setjmp is what the error branch reads after a longjmp.
    // It tells whether the target must be unlocked.
    volatile bool locked = false;
    // setjmp returns 0 on the first pass and returns again with nonzero when OnPngError jumps, so
    // every libpng failure from here on ends in this branch.
    if (setjmp(png_jmpbuf(png))) {
        if (locked)
            target->unlock();
        png_destroy_read_struct(&png, &info, nullptr);
        m_lastError = errors.message.empty() ? "corrupt PNG data" : errors.message;
        return CStatus::Fail();
    }
    png_set_read_fn(png, &source, ReadCallback);
    // libpng's own guard on width and height, on top of the early check. The next two lines limit
    // cached ancillary chunks to 1000 and any single chunk allocation to 8 MiB.
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    // Reads the header and every chunk before the image data, including text chunks placed there.
    png_read_info(png, info);

    m_text.clear();
    png_textp text = nullptr;
    int count = 0;
    if (png_get_text(png, info, &text, &count) > 0) {
        for (int i = 0; i < count; ++i) {
            const char* value = text[i].text ? text[i].text : "";
            // iTXt entries (compression above 0) carry their length in itxt_length, and tEXt and
            // zTXt entries in text_length. A key seen twice keeps the later value.
            size_t len = text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
            m_text[text[i].key ? text[i].key : ""] = std::string(value, len);
        }
    }
    // With a null target only the text chunks are kept, and the call succeeds.
    if (!target) {
        png_destroy_read_struct(&png, &info, nullptr);
        return CStatus::Ok();
    }

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // The three surface formats take 8 bits a channel. What authors' tools also
    // write is expanded into them: palettes (with their transparency as alpha),
    // grey of 1, 2 or 4 bits, grey with alpha, and 16 bits a channel (rounded).
    // Transparency chunks of RGB and grey images stay unused, as the 8-bit
    // formats have always loaded.
    int32_t format = -1;
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        format = SURFACE_FORMAT_GREY;
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        format = SURFACE_FORMAT_ARGB;
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        // A palette image with a tRNS chunk becomes ARGB, and one without becomes RGB.
        format = transparency ? SURFACE_FORMAT_ARGB : SURFACE_FORMAT_RGB;
        if (transparency)
            png_set_tRNS_to_alpha(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        format = SURFACE_FORMAT_RGB;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = SURFACE_FORMAT_ARGB;
        break;
    default:
        break;
    }
    // Applied to every colour type with 16-bit samples, so the rows written into the surface are
    // always 8 bits a channel.
    if (depth == 16)
        png_set_scale_16(png);
    // Only a colour type outside the five cases leaves format at -1.
    if (format < 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        m_lastError = "unsupported PNG colour type";
        return CStatus::Fail();
    }
    // Judged again on the values libpng itself read from the header.
    if (!IsImageSizeAcceptable(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        m_lastError = "PNG image too large";
        return CStatus::Fail();
    }
    // Colour rows are delivered blue first. For RGB, a 0xFF filler after each pixel makes four
    // bytes with alpha 255.
    if (format != SURFACE_FORMAT_GREY)
        png_set_bgr(png);
    if (format == SURFACE_FORMAT_RGB)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image deinterlace Adam7 images itself. png_read_update_info then applies every
    // transform set above.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // create reports failure as true. The size and format come from the header.
    if (target->create(static_cast<int32_t>(width), static_cast<int32_t>(height), format, false)) {
        png_destroy_read_struct(&png, &info, nullptr);
        m_lastError = "out of memory";
        return CStatus::Fail();
    }
    target->lock();
    locked = true;
    // Each row pointer comes straight from the locked surface, so libpng decodes into the surface
    // without a separate image buffer.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = target->getRow(static_cast<int32_t>(y));
    png_read_image(png, rows.data());
    // Reads the chunks after the image data. A failure here still goes through the error branch,
    // which unlocks the target because locked is still true.
    png_read_end(png, nullptr);
    target->unlock();
    locked = false;
    png_destroy_read_struct(&png, &info, nullptr);
    return CStatus::Ok();
}

static void WriteCallback(png_structp png, png_bytep data, size_t length)
{
    // Every byte libpng produces is appended to the caller's string, and FlushCallback has nothing
    // to do.
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

static void FlushCallback(png_structp) {}

CStatus CPng::Encode(ISurface* surface, int compression, const TextMap& textMap, std::string& out)
{
    m_lastError.clear();
    out.clear();
    // A null surface, or one without pixels, fails before libpng is set up.
    if (!surface || surface->getWidth() <= 0 || surface->getHeight() <= 0) {
        m_lastError = "nothing to write";
        return CStatus::Fail();
    }
    const int32_t format = surface->getFormat();
    const int32_t width = surface->getWidth();
    const int32_t height = surface->getHeight();

    SErrorState errors;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    if (!png)
        return CStatus::Fail();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return CStatus::Fail();
    }
    std::vector<png_text> texts;
    std::vector<uint8_t> rowBuffer;
    volatile bool locked = false;
    // On a write error, out is cleared so the caller is left with no partial PNG.
    if (setjmp(png_jmpbuf(png))) {
        if (locked)
            surface->unlock();
        png_destroy_write_struct(&png, &info);
        m_lastError = errors.message.empty() ? "PNG write error" : errors.message;
        out.clear();
        return CStatus::Fail();
    }
    png_set_write_fn(png, &out, WriteCallback, FlushCallback);
    // GREY maps to greyscale, RGB to RGB, and any other format to RGBA. All are written at 8 bits
    // a channel without interlacing.
    const int colourType = format == SURFACE_FORMAT_GREY  ? PNG_COLOR_TYPE_GRAY
                           : format == SURFACE_FORMAT_RGB ? PNG_COLOR_TYPE_RGB
                                                          : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // No row filtering: each row goes to deflate as it is.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // Clamped to zlib's range of 0 to 9: -3 becomes 0 and 12 becomes 9.
    png_set_compression_level(png, compression < 0 ? 0 : compression > 9 ? 9 : compression);
    for (const auto& entry : textMap) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        // The pointers into textMap's strings are cast to the char* that png_text expects. textMap
        // stays alive for the whole call.
        t.key = const_cast<char*>(entry.first.c_str());
        t.text = const_cast<char*>(entry.second.c_str());
        t.text_length = entry.second.size();
        texts.push_back(t);
    }
    if (!texts.empty())
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    // The bgr and filler transforms are set after this and shape only the pixel rows that follow.
    png_write_info(png, info);
    if (format != SURFACE_FORMAT_GREY)
        png_set_bgr(png);
    if (format == SURFACE_FORMAT_RGB)
        png_set_filler(png, 0, PNG_FILLER_AFTER); // drops the fourth byte of each pixel
    surface->lock();
    locked = true;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = surface->getRow(y);
        if (!row) {
            // A surface that gives no row pointer for y gets a zeroed row of its pitch, or width ×
            // 4 bytes without a pitch, so the image still gets height rows.
            rowBuffer.assign(static_cast<size_t>(surface->getPitch() > 0 ? surface->getPitch() : width * 4), 0);
            row = rowBuffer.data();
        }
        png_write_row(png, row);
    }
    surface->unlock();
    locked = false;
    // Finishes the stream. Only after this is out a complete PNG.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return CStatus::Ok();
}

CStatus CPng::Save(ISurface* surface, const std::string& file, int compression, const TextMap& text)
{
    std::string bytes;
    // Encoding happens entirely in memory first, so a failed encode writes nothing to the file.
    if (Encode(surface, compression, text, bytes).Failed())
        return CStatus::Fail();
    if (CDisk::WriteFileAtomic(file, bytes.data(), bytes.size()).Failed()) {
        m_lastError = "cannot write file";
        return CStatus::Fail();
    }
    return CStatus::Ok();
}

} // namespace quorvel
