// Font sizes through the engine program: a size past the largest a font can have
// is held at it with a line in the log, so it draws exactly as the largest size
// does (it used to wrap: 300 drew as 44, 256 as nothing).
#include "common/EngineRunTest.h"
#include "common/PngPixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel::test;

namespace {

class FontSizeGameTest : public CEngineRunTest {
protected:
    // The frame shown with the text at `size`, and the rows that hold red pixels.
    std::vector<uint8_t> Shot(const std::string& size, int& rows)
    {
        Write("game/main.iet", "[font left=0 top=0 width=640 height=400 face=\"ＭＳ ゴシック\" size=" + size
                                   + " color=FF0000 style=single]漢@\n");
        const std::string shot = tmp + "/shot.png";
        EXPECT_EQ(RunEngine(tmp + "/game", "-frames 10 -savedir '" + tmp + "/save' -shot 10:'" + shot + "'"), 0);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = ReadPngRgb(shot, &w, &h);
        rows = 0;
        for (int y = 0; y < h; ++y) {
            bool red = false;
            for (int x = 0; x < w && !red; ++x)
                red = rgb[size_t(y * w + x) * 3] > 0x80;
            rows += red;
        }
        return rgb;
    }
};

} // namespace

TEST_F(FontSizeGameTest, SizesPastTheLargestDrawAsTheLargest)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=640\nHEIGHT=400\n[SYSTEM]\nCHARSET=utf-8\n");
    int largestRows = 0;
    const std::vector<uint8_t> largest = Shot("255", largestRows);
    ASSERT_FALSE(largest.empty());
    // The character is most of its 255-pixel cell tall.
    EXPECT_GT(largestRows, 180);
    EXPECT_EQ(Read("log.txt").find("is outside the font sizes"), std::string::npos);
    for (const char* size : {"256", "300", "100000"}) {
        int rows = 0;
        EXPECT_EQ(Shot(size, rows), largest) << "size=" << size;
        EXPECT_NE(Read("log.txt").find(std::string("[font size=") + size + "] " + size
                                       + " is outside the font sizes 0 to 255; 255 is used"),
                  std::string::npos)
            << Read("log.txt");
    }
}
