// The JPEG writer: what it encodes from each surface format is what the engine's
// JPEG decoder reads back, colour channels in their places and alpha taken only
// from surfaces that have it.
#include "display/Jpg.h"
#include "display/JpgWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace quorvel;

namespace {

// Channel by channel within `tolerance` levels.
::testing::AssertionResult NearPixel(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(JpgWriter, EveryFormatReadsBackAsColourAndAlpha)
{
    struct SCase {
        int32_t format;
        uint32_t stored; // the value the surface holds (its low byte for grey)
        uint32_t expected;
    } cases[] = {
        {SURFACE_FORMAT_GREY, 0x40, 0xFF404040},
        // The fourth byte of a surface without alpha is no alpha.
        {SURFACE_FORMAT_RGB, 0x00C03010, 0xFFC03010},
        {SURFACE_FORMAT_ARGB, 0x80C03010, 0x80C03010},
        {SURFACE_FORMAT_ARGB, 0x001030C0, 0x001030C0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        CSurface surface;
        ASSERT_FALSE(surface.create(16, 16, c.format, false));
        surface.fill(c.stored);
        CJpgWriter writer;
        std::vector<uint8_t> colour, alpha;
        ASSERT_FALSE(writer.EncodeColour(surface, colour).Failed());
        ASSERT_FALSE(writer.EncodeAlpha(surface, alpha).Failed());
        CSurface decoded;
        CJpg reader;
        ASSERT_FALSE(reader.decode(&decoded, colour.data(), colour.size(), alpha.data(), alpha.size()).Failed())
            << reader.GetLastError();
        ASSERT_EQ(decoded.getWidth(), 16);
        ASSERT_EQ(decoded.getHeight(), 16);
        EXPECT_TRUE(NearPixel(decoded.getPixel(CPoint(7, 9)), c.expected, 3));
    }
}
