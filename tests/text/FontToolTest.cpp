// quorvel-font end to end: a file built from an installed font is read back by the
// rasteriser's pre-rendered mode and gives the outline glyphs' pixels.
#include "text/FontRenderer.h"

#include "base/Charset.h"

#include "FontTestSupport.h"
#include "common/Shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace quorvel {
namespace {

std::string RunCommand(const std::string& command)
{
    return test::CommandOutput(command);
}

class FontToolTest : public ::testing::Test {
protected:
    // The test is skipped when the tool is absent from the build directory. The process id keeps
    // concurrent runs out of each other's directory. Caches are cleared so glyphs left from
    // earlier tests cannot answer.
    void SetUp() override
    {
        m_tool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-font";
        if (!std::filesystem::exists(m_tool))
            GTEST_SKIP() << "quorvel-font is not built";
        m_dir = std::filesystem::temp_directory_path() / ("quorvel-font-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        CFontRenderer::DestroyCaches();
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        CFontRenderer::DestroyCaches();
    }

    std::string m_tool;
    std::filesystem::path m_dir;
};

TEST_F(FontToolTest, BuiltFilesListAndRenderLikeTheOutlineFont)
{
    // One build indexed by UTF-8 (charset 2) and one by Shift_JIS (charset 0). Each also carries
    // the slot totals its listing must report.
    struct {
        bool utf8;
        int charset;
        const char* entries;
    } cases[] = {{true, 2, "entries: 4 of 63454"}, {false, 0, "entries: 4 of 13180"}};
    for (const auto& c : cases) {
        CFontRenderer::DestroyCaches();
        // SetFont later receives this base without a suffix, and the file is found as base plus
        // "_20.rft".
        std::string base = (m_dir / (c.utf8 ? "U" : "S")).string();
        std::string file = base + "_20.rft";
        std::string build =
            m_tool + " build 'ＭＳ ゴシック' 20 '" + file + "' --text 'Aあ漢　'" + (c.utf8 ? " --utf8" : "");
        // The build must report four glyphs taken from IPAGothic for the named face, so that font
        // has to be installed. The later pixel comparison rests on it.
        ASSERT_NE(RunCommand(build + " 2>&1").find("4 glyphs of IPAGothic"), std::string::npos) << build;
        std::string listing = RunCommand(m_tool + " list '" + file + "'");
        EXPECT_NE(listing.find("format: rft3"), std::string::npos) << listing;
        EXPECT_NE(listing.find(c.utf8 ? "charset: UTF-8" : "charset: Shift_JIS"), std::string::npos) << listing;
        EXPECT_NE(listing.find(c.entries), std::string::npos) << listing;

        // Both renderers share a factory for real files, since the tool's output is on disk.
        auto files = std::make_shared<CFileFactory>();
        CFontRenderer::CGraphicLoaderList loaders{std::make_shared<test::CTestPngLoader>()};
        CFontRenderer outline(std::make_shared<CSurfaceFactory>(), loaders, files);
        CFontRenderer rendered(std::make_shared<CSurfaceFactory>(), loaders, files);
        // Both renderers use one charset, so a code taken from the outline renderer names the same
        // character in the file.
        outline.SetCharset(c.charset);
        rendered.SetCharset(c.charset);
        ASSERT_FALSE(
            outline.SetFont(false, FromUtf8("ＭＳ ゴシック", c.charset), 20, false, false, false, false).Failed());
        ASSERT_FALSE(rendered.SetFont(true, base, 20, false, false, false, false).Failed());
        // Line metrics written into the file by the tool must come back equal to the outline
        // font's own.
        EXPECT_EQ(rendered.GetUnderlinePosition(), outline.GetUnderlinePosition());
        EXPECT_EQ(rendered.GetUnderlineSize(), outline.GetUnderlineSize());
        EXPECT_EQ(rendered.GetStrikeoutPosition(), outline.GetStrikeoutPosition());
        EXPECT_EQ(rendered.GetStrikeoutSize(), outline.GetStrikeoutSize());
        EXPECT_FALSE(rendered.IsColorFont());
        for (const char* ch : {"A", "あ", "漢", "　"}) {
            uint32_t code = outline.CharCode(FromUtf8(ch, c.charset));
            // A colour with distinct red, green and blue makes a channel-order mix-up show as a
            // pixel mismatch.
            auto a = outline.RenderGlyph(code, 0x336699, 0, 0);
            auto b = rendered.RenderGlyph(code, 0x336699, 0, 0);
            ASSERT_FALSE(b.IsEmpty()) << ch;
            ASSERT_EQ(b.GetWidth(), a.GetWidth()) << ch;
            ASSERT_EQ(b.GetHeight(), a.GetHeight()) << ch;
            // Equal pixels; fully transparent ones may differ in their unused colour.
            for (int32_t y = 0; y < a.GetHeight(); ++y)
                for (int32_t x = 0; x < a.GetWidth(); ++x)
                    ASSERT_EQ(std::memcmp(a.PixelAt(x, y), b.PixelAt(x, y), a.PixelAt(x, y)[3] ? 4 : 0) == 0
                                  && a.PixelAt(x, y)[3] == b.PixelAt(x, y)[3],
                              true)
                        << ch << " " << x << "," << y;
        }
    }
}

} // namespace
} // namespace quorvel
