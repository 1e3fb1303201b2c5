// Test helpers for the glyph rasteriser: files served from memory (no disk, any
// bytes), a small PNG loader on libpng's simplified interface standing in for the
// engine's image loaders, and builders for ".rft" files.
#pragma once

#include "display/GraphicLoader.h"
#include "resources/PackFile.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

// A file whose contents come from a map of names to byte strings that it does not own, so the map
// must outlive every open file. Open reports failure as true and success as false, which the tests
// below rely on.
class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(const std::map<std::string, std::string>* files) : m_files(files) {}
    // The lookup uses the exact name only. A name not in the map returns true. A name that is
    // found returns false and resets the position to 0.
    bool Open(const std::string& name) override
    {
        auto it = m_files->find(name);
        if (it == m_files->end())
            return true;
        m_data = &it->second;
        m_name = name;
        m_pos = 0;
        return false;
    }
    size_t Read(void* buffer, size_t count) override
    {
        // With no open file, or at or past the end, the read returns 0. Seek may leave the
        // position beyond the end, so this check keeps the subtraction below from wrapping.
        // Example: for size 5, position 3 and count 10, it copies 2 bytes.
        if (!m_data || m_pos >= static_cast<int64_t>(m_data->size()))
            return 0;
        size_t n = std::min(count, m_data->size() - static_cast<size_t>(m_pos));
        std::memcpy(buffer, m_data->data() + m_pos, n);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    int Seek(int64_t offset, int origin) override
    {
        if (!m_data)
            return -1;
        // Origin 1 counts from the current position, 2 from the end, and anything else from the
        // start. A result below zero fails with -1 and leaves the position as it was. Positions
        // past the end are accepted.
        int64_t base = origin == 1 ? m_pos : origin == 2 ? static_cast<int64_t>(m_data->size()) : 0;
        if (base + offset < 0)
            return -1;
        m_pos = base + offset;
        return 0;
    }
    int64_t Tell() override { return m_data ? m_pos : -1; }
    int64_t Size() override { return m_data ? static_cast<int64_t>(m_data->size()) : -1; }
    // Only the view is dropped; the map keeps its bytes, so the same name can be opened again.
    int Close() override
    {
        m_data = nullptr;
        return 0;
    }

private:
    const std::map<std::string, std::string>* m_files;
    const std::string* m_data = nullptr;
    int64_t m_pos = 0;
};

// Each created file reads this factory's map through a pointer, so entries added after the
// renderer is built are still found.
class CMemoryFileFactory : public CFileFactory {
public:
    std::unique_ptr<CFile> Create() override { return std::make_unique<CMemoryFile>(&files); }
    std::map<std::string, std::string> files;
};

// Decodes PNG: grey images into format 0, everything else into format 2 (B, G, R, A).
class CTestPngLoader : public IGraphicLoader {
public:
    void getExtensions(std::vector<std::string>& out) override { out.push_back("png"); }
    // Returns true on failure and false on success. Empty or unreadable input fails before libpng
    // is asked anything.
    bool load(ISurface* target, CFile& file) override
    {
        std::string bytes;
        if (file.ReadAll(bytes).Failed() || bytes.empty())
            return true;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return true;
        // Sizes are checked before the surface is created, so a header claiming no pixels or more
        // than 4096 on a side never allocates.
        if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
            png_image_free(&image);
            return true;
        }
        // Only grey without alpha stays one byte per pixel. Grey with alpha and every colour image
        // are widened to four bytes.
        bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0 && (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
        image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
        if (target->create(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), grey ? 0 : 2,
                           false)) {
            png_image_free(&image);
            return true;
        }
        // libpng writes the rows straight into the surface, stepping by the surface's pitch rather
        // than by a packed row width.
        if (!png_image_finish_read(&image, nullptr, target->getRow(0), target->getPitch(), nullptr))
            return true;
        return false;
    }
};

// The first call, with no buffer, only reports the needed size; the second writes into a string of
// that size, which is then trimmed to the bytes actually written. A row stride of 0 means packed
// rows, so pixels must hold width times height times 1 (grey) or 4 (BGRA) bytes. Failure yields an
// empty string.
inline std::string EncodePng(const std::vector<uint8_t>& pixels, int width, int height, bool grey)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    out.resize(size);
    return out;
}

// Writes v little-endian into four existing bytes starting at at, with no bounds check. Example:
// 0x12345678 becomes 78 56 34 12.
inline void PutLe32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// An .rft file with `entryCount` slots; listed entries get their data appended.
inline std::string BuildRft(const char* magic, uint32_t entryCount, const std::map<uint32_t, std::string>& entries)
{
    // The layout is four bytes of magic, then 8 bytes per slot holding an offset and then a size,
    // with data appended in ascending entry order. Unlisted slots stay zero. Example: 200 slots
    // with entries 0 "first" and 1 "second entry" give a 1604-byte header, entry 0 at 1604 with
    // size 5, and entry 1 at 1609 with size 12. Listed entries must be below entryCount.
    std::string file(4 + 8 * static_cast<size_t>(entryCount), '\0');
    std::memcpy(file.data(), magic, 4);
    for (const auto& [entry, data] : entries) {
        PutLe32(file, 4 + 8 * entry, static_cast<uint32_t>(file.size()));
        PutLe32(file, 8 + 8 * entry, static_cast<uint32_t>(data.size()));
        file += data;
    }
    return file;
}

} // namespace quorvel::test
