// CJpg: the JPEG loader. Colour images decode straight into B, G, R, A rows
// (format 1, or format 2 when a separate greyscale JPEG supplies the alpha, as
// frame animations store them); greyscale images give format 0.
#pragma once

#include "base/Status.h"
#include "display/GraphicLoader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class CJpg : public IGraphicLoader {
public:
    void getExtensions(std::vector<std::string>& out) override;
    [[nodiscard]] bool load(ISurface* target, CFile& file) override;
    // Decodes a colour JPEG, with an optional alpha JPEG of the same size.
    CStatus decode(ISurface* target, const uint8_t* data, size_t length, const uint8_t* alphaData = nullptr,
                   size_t alphaLength = 0);

    const std::string& GetLastError() const { return m_lastError; }
    std::string DecodeError() const override { return m_lastError; }

private:
    std::vector<uint8_t> m_alpha; // reused between frames
    std::string m_lastError;
};

} // namespace quorvel
