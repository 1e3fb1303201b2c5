// A game that shows its text in a pre-rendered font: the .rft file is made by the
// quorvel-font tool as an author makes it, the game runs headless, and a frame of
// it must show the glyphs in the text colour where the text stands, exactly as the
// same face drawn from its outlines does.
#include "display/Png.h"
#include "display/Surface.h"
#include "resources/Disk.h"
#include "resources/File.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

const std::string kFontTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-font";

class RenderedFontGameTest : public quorvel::test::CEngineRunTest {
protected:
    // The pixels (0xRRGGBB) of a PNG frame; empty when it cannot be read.
    std::vector<uint32_t> Frame(const std::string& path, int32_t& width, int32_t& height) const
    {
        quorvel::CSurface s;
        quorvel::CFile file;
        std::vector<uint32_t> pixels;
        if (file.Open(quorvel::CDisk::FromNative(path)) || quorvel::CPng().load(&s, file))
            return pixels;
        width = s.getWidth();
        height = s.getHeight();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(s.getPixel(quorvel::CPoint(x, y)) & 0xFFFFFF);
        return pixels;
    }
};

} // namespace

TEST_F(RenderedFontGameTest, PreRenderedGlyphsShowInShiftJisAndUtf8Games)
{
    ASSERT_TRUE(std::filesystem::exists(kFontTool)) << "build the quorvel-font target first";
    struct Case {
        const char* name;
        const char* charsetLine; // system.ini
        const char* toolSwitch;
        std::string text;    // 漢A in the game's character set
        std::string outline; // ＭＳ ゴシック in the game's character set
    } cases[] = {
        {"sjis", "", "",
         "\x8a\xbf"
         "A",
         "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"},
        {"utf8", "[SYSTEM]\nCHARSET=utf-8\n", " --utf8", "漢A", "ＭＳ ゴシック"},
    };
    for (const Case& c : cases) {
        const std::string game = tmp + "/" + c.name;
        Write(std::string(c.name) + "/system.ini", std::string(c.charsetLine) + "[WINDOW]\nWIDTH=96\nHEIGHT=40\n");
        const std::string build =
            "'" + kFontTool + "' build 'ＭＳ ゴシック' 24 '" + game + "/F_24.rft' --text '漢A'" + c.toolSwitch;
        ASSERT_EQ(std::system((build + " >/dev/null").c_str()), 0) << build;

        // The same text in the pre-rendered face and in the face it was made from.
        std::vector<uint32_t> frames[2];
        int32_t w = 0, h = 0;
        for (int rendered = 0; rendered < 2; ++rendered) {
            const std::string face = rendered ? "F" : c.outline;
            Write(std::string(c.name) + "/main.iet", "[font left=0 top=0 width=96 height=40 face=\"" + face
                                                         + "\" size=24 rendered=" + std::to_string(rendered)
                                                         + " color=FF0000 style=single]" + c.text + "@\n");
            const std::string shot = tmp + "/" + c.name + std::to_string(rendered) + ".png";
            ASSERT_EQ(RunEngine(game, "-frames 20 -savedir '" + tmp + "/save' -shot 20:'" + shot + "'"), 0);
            const std::string log = Read("log.txt");
            EXPECT_EQ(log.find("の画像が読めません"), std::string::npos) << c.name << "\n" << log;
            frames[rendered] = Frame(shot, w, h);
            ASSERT_EQ(frames[rendered].size(), 96u * 40u) << c.name;
        }

        // Glyph pixels in the text colour (red over the black screen, edges darker),
        // within the two characters' cells at the text box's corner.
        int full = 0;
        uint32_t strongest = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t p = frames[1][static_cast<size_t>(y * w + x)];
                if (p == 0)
                    continue;
                EXPECT_EQ(p & 0x00FFFF, 0u) << c.name << " not red at " << x << "," << y;
                EXPECT_TRUE(x < 2 * 24 + 4 && y < 24 + 8) << c.name << " outside the text at " << x << "," << y;
                // Coverage has 65 levels, so the strongest red is near, not at, 255.
                full += (p >> 16) >= 0xF0;
                strongest = std::max(strongest, p >> 16);
            }
        }
        EXPECT_GT(full, 60) << c.name << ": strongest red " << strongest;
        EXPECT_EQ(frames[1], frames[0]) << c.name << ": the pre-rendered face differs from its outlines";
    }
}
