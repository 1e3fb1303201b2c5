// A window or screen dump in X's XWD format (what `xwd` writes), read as 0xRRGGBB
// pixels, so tests can check what an X server really shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel::test {

class CXwdImage {
public:
    // True when the file is no 32-bit-per-pixel direct-colour dump, or is cut short.
    [[nodiscard]] bool Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        m_data = s.str();
        if (m_data.size() < 100)
            return true;
        const uint32_t headerSize = Field(0);
        const uint32_t width = Field(4), height = Field(5);
        if (Field(1) != 7 || Field(2) != 2 || Field(11) != 32 || width == 0 || height == 0 || width > 16384
            || height > 16384)
            return true;
        m_width = static_cast<int>(width);
        m_height = static_cast<int>(height);
        m_lsbFirst = Field(7) == 0;
        m_bytesPerLine = Field(12);
        for (int i = 0; i < 3; ++i)
            m_masks[i] = Field(14 + i);
        m_offset = static_cast<size_t>(headerSize) + static_cast<size_t>(Field(19)) * 12;
        return m_bytesPerLine < width * 4 || m_offset + static_cast<size_t>(m_bytesPerLine) * height > m_data.size();
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The pixel at (x, y) as 0xRRGGBB.
    uint32_t Pixel(int x, int y) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(
            m_data.data() + m_offset + static_cast<size_t>(y) * m_bytesPerLine + static_cast<size_t>(x) * 4);
        uint32_t v = m_lsbFirst ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        uint32_t rgb = 0;
        for (uint32_t mask : m_masks) {
            uint32_t channel = v;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                channel >>= 1;
            }
            rgb = rgb << 8 | (channel & mask & 0xFF);
        }
        return rgb;
    }

private:
    uint32_t Field(int i) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + i * 4);
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }

    std::string m_data;
    int m_width = 0, m_height = 0;
    bool m_lsbFirst = true;
    uint32_t m_bytesPerLine = 0;
    uint32_t m_masks[3] = {0, 0, 0};
    size_t m_offset = 0;
};

} // namespace quorvel::test
