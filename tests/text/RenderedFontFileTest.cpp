// Pre-rendered font files: the code ranges of the four layouts, the entry view, the
// rasteriser's pre-rendered mode, and files that lie about their contents.
#include "text/RenderedFontFile.h"

#include "base/ScriptLog.h"
#include "text/FontRenderer.h"

#include "FontTestSupport.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::BuildRft;
using test::EncodePng;

// Failed() marks a code with no slot. Single bytes 0x21 to 0x7E take slots 0 to 93 and 0xA1 starts
// at 94. Two-byte codes start at 157, which is 94 plus 63. Format rft3 reserves slot 0 and shifts
// the rest by one. Its Unicode layout skips the surrogates: 0xE000 maps to 1 + 94 + 55168, where
// 55168 is 0xD800 minus 0x80.
TEST(RenderedFontFile, EntriesFollowTheCodeRanges)
{
    struct {
        int format;
        bool unicode;
        uint32_t code;
        bool missing;
        uint32_t entry;
    } cases[] = {
        {CRenderedFontFile::FORMAT_RFT0, false, 0x21, false, 0},
        {CRenderedFontFile::FORMAT_RFT0, false, 0xA1, false, 94},
        {CRenderedFontFile::FORMAT_RFT0, false, 0x8140, true, 0},
        {CRenderedFontFile::FORMAT_RFT0, false, 0x8141, false, 157},
        {CRenderedFontFile::FORMAT_RFT0, false, 0xE040, false, 157 + 7868},
        {CRenderedFontFile::FORMAT_RFT1, false, 0x8140, false, 157},
        {CRenderedFontFile::FORMAT_RFT1, false, 0xF9FC, false, 157 + 7869 + 2661 + 2492},
        {CRenderedFontFile::FORMAT_RFT1, false, 0xF9FD, true, 0},
        {CRenderedFontFile::FORMAT_RFT1, false, 0x20, true, 0},
        {CRenderedFontFile::FORMAT_RFT1, false, 0, true, 0},
        {CRenderedFontFile::FORMAT_RFT3, false, 0, false, 0},
        {CRenderedFontFile::FORMAT_RFT3, false, 'A', false, 1 + 0x20},
        {CRenderedFontFile::FORMAT_RFT3, false, 0x8140, false, 1 + 157},
        {CRenderedFontFile::FORMAT_RFT3, true, 0x3042, false, 1 + 94 + (0x3042 - 0x80)},
        {CRenderedFontFile::FORMAT_RFT3, true, 0xD800, true, 0},
        {CRenderedFontFile::FORMAT_RFT3, true, 0xE000, false, 1 + 94 + 55168},
        {CRenderedFontFile::FORMAT_RFT3, true, 0xFFFF, false, 1 + 94 + 55168 + 8191},
        {2, false, 'A', true, 0},
    };
    for (const auto& c : cases) {
        uint32_t entry = 0;
        // The entry is compared only for codes that were found, since a missing code leaves it
        // unspecified.
        EXPECT_EQ(CRenderedFontFile::EntryOfCode(c.format, c.unicode, c.code, entry).Failed(), c.missing)
            << c.format << " " << std::hex << c.code;
        if (!c.missing) {
            EXPECT_EQ(entry, c.entry) << c.format << " " << std::hex << c.code;
        }
    }
    // The count is one past the slot of 0xFFFF.
    EXPECT_EQ(CRenderedFontFile::EntryCount(CRenderedFontFile::FORMAT_RFT3, true), 1u + 94 + 55168 + 8192);
}

TEST(RenderedFontFile, ViewIsConfinedToTheEntry)
{
    auto files = std::make_shared<test::CMemoryFileFactory>();
    // Code 0x21 is slot 0, so 0x22 opens slot 1, "second entry".
    files->files["f.rft"] = BuildRft("rft1", 200, {{0, "first"}, {1, "second entry"}});
    CRenderedFontFile file(files);
    // Open returns true on failure, like the memory files.
    ASSERT_TRUE(file.Open("missing", 0x21));
    ASSERT_FALSE(file.Open("f", 0x22)); // found as "f" + ".rft"
    // The size is that of the entry, not of the whole file.
    EXPECT_EQ(file.Size(), 12);
    char buf[32] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 12u);
    EXPECT_EQ(std::string(buf), "second entry");
    EXPECT_EQ(file.Tell(), 12);
    // Counting from the entry's end, -5 lands on position 7, where "ent" begins.
    EXPECT_EQ(file.Seek(-5, 2), 0);
    EXPECT_EQ(file.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "ent");
    // Unlike the memory file, the view refuses positions past its end as well as before its start.
    // Here -11 from position 10 would be -1. Both failures leave the position at 10.
    EXPECT_EQ(file.Seek(1, 2), -1);
    EXPECT_EQ(file.Seek(-11, 1), -1);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Seek(0, 0), 0);
    EXPECT_EQ(file.Read(buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "second");
    // Code 0x23 is slot 2, which is zero. The failed open also drops the view of slot 1, so Tell
    // reports -1.
    EXPECT_TRUE(file.Open("f.rft", 0x23)); // an empty slot
    EXPECT_EQ(file.Tell(), -1);
}

class PreRenderedTest : public ::testing::Test {
protected:
    // The recent log is cleared so that message counts taken in a test start from zero.
    void SetUp() override
    {
        CFontRenderer::DestroyCaches();
        CScriptLog::Instance().ClearRecent();
        m_files = std::make_shared<test::CMemoryFileFactory>();
    }
    void TearDown() override { CFontRenderer::DestroyCaches(); }

    // The charset numbers used below are 0 for Shift_JIS and 2 for UTF-8, as the tool test pairs
    // them.
    std::unique_ptr<CFontRenderer> Make(int charset)
    {
        CFontRenderer::CGraphicLoaderList loaders{std::make_shared<test::CTestPngLoader>()};
        auto r = std::make_unique<CFontRenderer>(std::make_shared<CSurfaceFactory>(), loaders, m_files);
        r->SetCharset(charset);
        return r;
    }

    std::shared_ptr<test::CMemoryFileFactory> m_files;
};

// A 3 x 2 grey glyph.
const std::vector<uint8_t> kGlyph = {0, 128, 255, 64, 0, 32};

TEST_F(PreRenderedTest, Rft3UnicodeFileLooksUpThirdRangeAndComposes)
{
    // Slot 0 of an rft3 file holds this metadata as text. Here an underline one row high at row 1
    // falls on the glyph's second row.
    std::string meta = "[FONT]\r\nCHARSET=UTF-8\r\nCOLOR_32=0\r\nUNDERSCORE_SIZE=1\r\nUNDERSCORE_POSITION=1\r\n"
                       "STRIKEOUT_SIZE=2\r\nSTRIKEOUT_POSITION=0\r\n";
    // 0x3042 minus 0x80 is 12226, so あ sits in slot 12321. The table ends right after it, so
    // 0x3043 has no slot.
    uint32_t entry = 1 + 94 + (0x3042 - 0x80);
    m_files->files["Font_24.rft"] = BuildRft("rft3", entry + 1, {{0, meta}, {entry, EncodePng(kGlyph, 3, 2, true)}});
    auto r = Make(2);
    ASSERT_FALSE(r->SetFont(true, "Font", 24, false, false, true, false).Failed());
    EXPECT_TRUE(r->IsPreRendered());
    EXPECT_FALSE(r->IsColorFont());
    EXPECT_EQ(r->GetUnderlinePosition(), 1);
    EXPECT_EQ(r->GetStrikeoutSize(), 2);
    CFontRenderer::CClippedSurface cell = r->RenderGlyph(0x3042, 0x102030, 0, 0);
    ASSERT_FALSE(cell.IsEmpty());
    ASSERT_EQ(cell.GetWidth(), 3);
    ASSERT_EQ(cell.GetHeight(), 2);
    // Row 0 is the glyph's coverage in the text colour; row 1 is the underline bar.
    for (int x = 0; x < 3; ++x) {
        const uint8_t* px = cell.PixelAt(x, 0);
        // Cell bytes are B, G, R, A: blue 0x30 and red 0x10 come from the text colour, and alpha
        // is the glyph's grey coverage.
        EXPECT_EQ(px[0], 0x30);
        EXPECT_EQ(px[2], 0x10);
        EXPECT_EQ(px[3], kGlyph[x]);
        EXPECT_EQ(cell.PixelAt(x, 1)[3], 255);
    }
    EXPECT_TRUE(r->RenderGlyph(0x3043, 0xFFFFFF, 0, 0).IsEmpty()); // slot past the table
}

TEST_F(PreRenderedTest, Rft0HasNoFullWidthSpaceSlotButGetsItsSquareCell)
{
    // Slot 32 holds 'A'. Every other slot, including 'B', is zero.
    m_files->files["Old_20.rft"] = BuildRft("rft0", 20000, {{'A' - 0x21, EncodePng(kGlyph, 3, 2, true)}});
    auto r = Make(0);
    ASSERT_FALSE(r->SetFont(true, "Old", 20, false, false, false, false).Failed());
    r->SetShadow(true);
    r->SetOutline(true);
    struct {
        uint32_t code;
        int32_t width;
        int32_t height;
    } cases[] = {{0x8140, 23, 23}, {32, 10 + 3, 23}, {'A', 3 + 3, 2 + 3}};
    for (const auto& c : cases) {
        CFontRenderer::CClippedSurface cell = r->RenderGlyph(c.code, 0xFFFFFF, 0, 0);
        ASSERT_FALSE(cell.IsEmpty()) << c.code;
        EXPECT_EQ(cell.GetWidth(), c.width) << c.code;
        EXPECT_EQ(cell.GetHeight(), c.height) << c.code;
    }
    EXPECT_TRUE(r->RenderGlyph('B', 0xFFFFFF, 0, 0).IsEmpty());
}

TEST_F(PreRenderedTest, FilesIndexedInTheOtherCharacterSetFindTheSameCharacter)
{
    std::string png = EncodePng(kGlyph, 3, 2, true);
    uint32_t unicodeEntry = 1 + 94 + (0x3042 - 0x80);
    // Shift_JIS あ is 0x82A0; 0x82A0 minus 0x8140 is 352, which after the 157 single-byte slots
    // gives slot 509.
    uint32_t sjisEntry = 94 + 63 + (0x82A0 - 0x8140);
    m_files->files["U_24.rft"] =
        BuildRft("rft3", unicodeEntry + 1, {{0, "[FONT]\nCHARSET=UTF-8\n"}, {unicodeEntry, png}});
    m_files->files["S_24.rft"] = BuildRft("rft1", sjisEntry + 1, {{sjisEntry, png}, {'A' - 0x21, png}});
    struct {
        int charset;
        const char* face;
        uint32_t code;
    } cases[] = {{0, "U", 0x82A0}, {2, "S", 0x3042}, {2, "U", 0x3042}, {0, "S", 0x82A0}};
    for (const auto& c : cases) {
        auto r = Make(c.charset);
        ASSERT_FALSE(r->SetFont(true, c.face, 24, false, false, false, false).Failed()) << c.face;
        EXPECT_EQ(r->RenderGlyph(c.code, 0xFFFFFF, 0, 0).GetWidth(), 3) << c.face << " " << c.charset;
    }
}

TEST_F(PreRenderedTest, ColourGlyphsAreCopiedUnchanged)
{
    // Two BGRA pixels: the first has alpha 200 and the second is fully transparent.
    std::vector<uint8_t> bgra = {1, 2, 3, 200, 4, 5, 6, 0};
    m_files->files["Col_16.rft"] = BuildRft("rft2", 200, {{'A' - 0x21, EncodePng(bgra, 2, 1, false)}});
    auto r = Make(0);
    ASSERT_FALSE(r->SetFont(true, "Col", 16, false, false, false, false).Failed());
    EXPECT_TRUE(r->IsColorFont());
    r->SetShadow(true);
    // Although shadow is on and the text is white, the colour glyph keeps its size and bytes.
    CFontRenderer::CClippedSurface cell = r->RenderGlyph('A', 0xFFFFFF, 0xFF0000, 0);
    ASSERT_EQ(cell.GetWidth(), 2);
    ASSERT_EQ(cell.GetHeight(), 1);
    EXPECT_EQ(std::vector<uint8_t>(cell.PixelAt(0, 0), cell.PixelAt(0, 0) + 4), std::vector<uint8_t>({1, 2, 3, 200}));
    EXPECT_EQ(cell.PixelAt(1, 0)[3], 0);
}

TEST_F(PreRenderedTest, BrokenFilesGiveEmptyGlyphsAndMessages)
{
    std::string good = EncodePng(kGlyph, 3, 2, true);
    // Only 'A' has real data. 'B' points past the end, 'C' claims a size that overflows past the
    // end, and 'D' points at 40 header bytes that are not a PNG.
    std::string lying = BuildRft("rft1", 200, {{'A' - 0x21, good}});
    test::PutLe32(lying, 4 + 8 * ('B' - 0x21), 0x7FFFFFF0); // offset past the end
    test::PutLe32(lying, 8 + 8 * ('B' - 0x21), 16);
    test::PutLe32(lying, 4 + 8 * ('C' - 0x21), 8); // size past the end
    test::PutLe32(lying, 8 + 8 * ('C' - 0x21), 0xFFFFFFFF);
    test::PutLe32(lying, 4 + 8 * ('D' - 0x21), 8); // not an image
    test::PutLe32(lying, 8 + 8 * ('D' - 0x21), 40);
    m_files->files["Lie_24.rft"] = lying;
    // The cut falls inside 'A''s slot, after its offset but before its size.
    m_files->files["Short_24.rft"] = lying.substr(0, 4 + 8 * ('A' - 0x21) + 4);
    m_files->files["Magic_24.rft"] = "xyz0" + lying.substr(4);
    std::string meta = BuildRft("rft3", 3, {{0, "[FONT]\nCHARSET=UTF-8\n"}});
    // This overwrites the size field of slot 0, so the metadata claims far more bytes than the
    // file holds.
    test::PutLe32(meta, 8, 0x10000000);
    m_files->files["Meta_24.rft"] = meta;

    auto r = Make(0);
    ASSERT_FALSE(r->SetFont(true, "Lie", 24, false, false, false, false).Failed());
    EXPECT_FALSE(r->RenderGlyph('A', 0xFFFFFF, 0, 0).IsEmpty());
    for (uint32_t code : {uint32_t('B'), uint32_t('C'), uint32_t('D')})
        EXPECT_TRUE(r->RenderGlyph(code, 0xFFFFFF, 0, 0).IsEmpty()) << code;
    // Each broken glyph is reported once, however often text asks for it.
    size_t reported = CScriptLog::Instance().GetRecent().size();
    // Three broken codes give three messages.
    EXPECT_EQ(reported, 3u);
    for (uint32_t code : {uint32_t('B'), uint32_t('C'), uint32_t('D')})
        EXPECT_TRUE(r->RenderGlyph(code, 0xFFFFFF, 0, 0).IsEmpty()) << code;
    EXPECT_EQ(CScriptLog::Instance().GetRecent().size(), reported);
    // "None" has no file at all. Every face here fails to load, and afterwards 'A' draws nothing
    // while a space still yields a cell.
    for (const char* face : {"Short", "Magic", "Meta", "None"}) {
        EXPECT_TRUE(r->SetFont(true, face, 24, false, false, false, false).Failed()) << face;
        EXPECT_TRUE(r->RenderGlyph('A', 0xFFFFFF, 0, 0).IsEmpty()) << face;
        EXPECT_FALSE(r->RenderGlyph(32, 0xFFFFFF, 0, 0).IsEmpty()) << face; // spaces still come
    }
}

} // namespace
} // namespace quorvel
