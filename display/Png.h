// CPng: the PNG loader and writer. Loading accepts 8-bit greyscale (format 0),
// RGB (format 1, alpha 255 added) and RGBA (format 2) images and keeps the text
// chunks of the last file read; writing produces the images screenshots are saved
// as, with text chunks.
#pragma once

#include "base/Status.h"
#include "display/GraphicLoader.h"

#include <map>
#include <string>

namespace quorvel {

class CPng : public IGraphicLoader {
public:
    using TextMap = std::map<std::string, std::string>;

    void getExtensions(std::vector<std::string>& out) override;
    // A null target reads only the header and the text chunks.
    [[nodiscard]] bool load(ISurface* target, CFile& file) override;
    // Decodes PNG bytes held in memory.
    CStatus decode(ISurface* target, const uint8_t* data, size_t length);

    // Writes a surface to an engine path (atomically).
    CStatus Save(ISurface* surface, const std::string& file, int compression, const TextMap& text);
    CStatus Save(ISurface* surface, const std::string& file, int compression)
    {
        return Save(surface, file, compression, TextMap());
    }
    // Encodes a surface into PNG bytes.
    CStatus Encode(ISurface* surface, int compression, const TextMap& text, std::string& out);

    const TextMap& GetText() const { return m_text; }
    // Why the last load or save failed, for diagnostics.
    const std::string& GetLastError() const { return m_lastError; }
    std::string DecodeError() const override { return m_lastError; }

    // The byte source of a read (an open file or a memory block).
    struct SSource;

private:
    CStatus Read(ISurface* target, SSource& source);

    TextMap m_text;
    std::string m_lastError;
};

} // namespace quorvel
