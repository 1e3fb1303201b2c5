// The archive tool, run as authors run it; its archives are then read back through
// the engine's file layer.
#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PackWriter.h"

#include "GameFolderTest.h"
#include "common/Shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// The tool binary is taken from the build output folder; SetUp stops each test early if it has not
// been built.
const std::string kTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-pack";

class PackToolTest : public quorvel::test::CGameFolderTest {
protected:
    void SetUp() override
    {
        CGameFolderTest::SetUp();
        // ASSERT in SetUp aborts the test, so no later step runs the missing binary.
        ASSERT_TRUE(fs::exists(kTool)) << "build the quorvel-pack target first";
        fs::create_directories(m_dir / "src");
        Put("src/system.ini", "[SYSTEM]\r\n");
        Put("src/image/bg/sky.png", std::string(3000, 'p'));
        // The name is UTF-8 on disk, but the archives are built with --charset sjis, so
        // ExpectSourceEntries has to ask the engine for the Shift_JIS bytes.
        Put("src/音声/ボイス.ogg", "voice"); // UTF-8 on disk
        Put("src/empty.txt", "");
    }

    std::string Get(const fs::path& p) const
    {
        std::ifstream in(m_dir / p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs the tool in the test folder; returns its exit status, output in *out.
    int Run(const std::string& args, std::string* out = nullptr) const
    {
        // The cd makes relative archive and folder arguments resolve inside the test folder.
        // Merging stderr into stdout lets tests search error messages in *out.
        return test::RunCommand("cd '" + m_dir.string() + "' && '" + kTool + "' " + args + " 2>&1", out);
    }

    std::string Load(const std::string& name) const
    {
        CQelPackFile file;
        std::string out;
        // A true result from Open means failure. Any failure to open or read becomes a marker
        // string that no expected content equals, so the EXPECT_EQ reports it instead of crashing.
        if (file.Open(name) || file.ReadAll(out).Failed())
            return "<missing>";
        return out;
    }

    // Reads go through the engine's file layer with backslash-separated names, as a game would
    // look them up, not through the tool.
    void ExpectSourceEntries() const
    {
        EXPECT_EQ(Load("system.ini"), "[SYSTEM]\r\n");
        EXPECT_EQ(Load("image\\bg\\sky.png"), std::string(3000, 'p'));
        EXPECT_EQ(Load("empty.txt"), "");
        EXPECT_EQ(Load("\x89\xb9\x90\xba\\\x83{\x83"
                       "C\x83X.ogg"),
                  "voice"); // 音声\ボイス.ogg in Shift_JIS
    }
};

} // namespace

TEST_F(PackToolTest, CreateListExtractEveryFormat)
{
    for (const char* format : {"pf0", "pf1", "pf2"}) {
        SCOPED_TRACE(format);
        // The archive singleton is process-wide, so the previous format's archive is dropped
        // before this one is mounted.
        CPackArchive::Instance().Clear();
        ASSERT_EQ(Run(std::string("create --format ") + format + " --charset sjis game.pfs src"), 0);
        CPackArchive::Instance().SetMainArchivePath(CDisk::FromNative((m_dir / "game.pfs").string()));
        // Moved back at the end of the loop, so the next format's create finds src again.
        fs::rename(m_dir / "src", m_dir / "moved"); // no loose files to fall back on
        ExpectSourceEntries();

        std::string listing;
        ASSERT_EQ(Run("list --charset sjis game.pfs", &listing), 0);
        EXPECT_NE(listing.find("音声\\ボイス.ogg\t"), std::string::npos) << listing;
        EXPECT_NE(listing.find("image\\bg\\sky.png\t"), std::string::npos) << listing;
        // Matches the size column of the 3000-byte sky.png line, which ends the line.
        EXPECT_NE(listing.find("\t3000\n"), std::string::npos) << listing;

        fs::remove_all(m_dir / "out");
        ASSERT_EQ(Run("extract --charset sjis game.pfs out"), 0);
        EXPECT_EQ(Get("out/音声/ボイス.ogg"), "voice");
        EXPECT_EQ(Get("out/image/bg/sky.png"), std::string(3000, 'p'));
        // An empty entry has no content to compare, so only its existence is checked.
        EXPECT_TRUE(fs::exists(m_dir / "out/empty.txt"));
        fs::rename(m_dir / "moved", m_dir / "src");
    }
}

TEST_F(PackToolTest, VolumeSizeSplitsIntoVolumesThatMergeBack)
{
    Put("src/old.txt", "x");
    // A stale volume number that this build will not reach; create must delete it rather than
    // leave it to be merged in.
    Put("game.pfs.007", "left from an earlier build");
    ASSERT_EQ(Run("create --format pf1 --charset sjis --volume-size 1K game.pfs src"), 0);
    EXPECT_TRUE(fs::exists(m_dir / "game.pfs.000"));
    EXPECT_FALSE(fs::exists(m_dir / "game.pfs.007"));
    for (const auto& e : fs::directory_iterator(m_dir)) {
        // At most one oversized file per volume.
        if (e.path().filename().string().rfind("game.pfs", 0) == 0) {
            // A volume may pass 1K by at most one file, and the largest source file is the
            // 3000-byte sky.png, hence 1024 + 3000.
            EXPECT_LE(fs::file_size(e.path()), 1024u + 3000u) << e.path();
        }
    }
    CPackArchive::Instance().SetMainArchivePath(CDisk::FromNative((m_dir / "game.pfs").string()));
    // With the sources gone, every read must be served from the split volumes.
    fs::remove_all(m_dir / "src");
    ExpectSourceEntries();
}

TEST_F(PackToolTest, AppendToAProgramFile)
{
    // One archive is built and then appended to each fake program in turn.
    ASSERT_EQ(Run("create --format pf2 --charset sjis data.pfs src"), 0);
    struct Case {
        const char* name;
        std::string head;
    };
    // Only the first bytes matter: an ELF magic and an MZ header, padded so the tool sees a
    // plausible program.
    const Case cases[] = {
        {"elfgame", "\x7f"
                    "ELF"
                        + std::string(60, '\x01')},
        {"mzgame", "MZ" + std::string(100, '\0')},
    };
    fs::remove_all(m_dir / "src");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, c.head);
        // Setting the owner execute bit lets the check below prove that append keeps it.
        fs::permissions(m_dir / c.name, fs::perms::owner_all);
        ASSERT_EQ(Run(std::string("append ") + c.name + " data.pfs"), 0);
        ASSERT_EQ(Run(std::string("append ") + c.name + " data.pfs"), 0); // replaces, does not stack
        EXPECT_EQ(Get(c.name).substr(0, 2), c.head.substr(0, 2));
        // With a stacked second copy the file would hold at least two archives; staying under
        // twice the archive size shows the second append replaced the first.
        EXPECT_LT(fs::file_size(m_dir / c.name), 2 * fs::file_size(m_dir / "data.pfs"));
        EXPECT_TRUE((fs::status(m_dir / c.name).permissions() & fs::perms::owner_exec) != fs::perms::none);
        CPackArchive::Instance().Clear();
        // The program file itself is mounted as the main archive, so the engine must find the
        // appended data inside it.
        CPackArchive::Instance().SetMainArchivePath(CDisk::FromNative((m_dir / c.name).string()));
        ExpectSourceEntries();
    }
}

TEST_F(PackToolTest, BadArchivesAndUnsafeNamesFail)
{
    Put("text.pfs", "not an archive at all");
    // A pf2 tag, a four-byte value and only five more bytes; the tool must call it broken rather
    // than read past the end.
    Put("cut.pfs", "pf2" + std::string("\xff\x00\x00\x00", 4) + "short");
    std::string out;
    EXPECT_EQ(Run("list text.pfs", &out), 1);
    EXPECT_NE(out.find("not a pack archive"), std::string::npos);
    EXPECT_EQ(Run("extract cut.pfs x", &out), 1);
    EXPECT_NE(out.find("broken pack archive"), std::string::npos);
    EXPECT_EQ(Run("append missing-program cut.pfs"), 1);
    // A pf0 archive with one entry whose name field is padded so the header totals 267 bytes.
    std::string outside = "pf0" + std::string("\x01\x00\x00\x00", 4) + "a.txt";
    outside.resize(267, '\0');
    // The entry's offset is 0x113 = 275, which is 267 plus these 8 bytes, so it points exactly at
    // "content". Its size 0x7FFFFFFF = 2147483647 runs far past the end of the file.
    Put("outside.pfs", outside + std::string("\x13\x01\x00\x00\xff\xff\xff\x7f", 8) + "content");
    EXPECT_EQ(Run("list outside.pfs", &out), 1);
    EXPECT_NE(out.find("entry a.txt (offset 275, size 2147483647) lies outside the file"), std::string::npos) << out;
    // Usage errors (no arguments, unknown format) exit with 2, while bad archive data exits with
    // 1.
    EXPECT_EQ(Run("list"), 2);
    EXPECT_EQ(Run("create --format pf9 a.pfs src"), 2);

    // Built in memory so the archive can hold names that create would never produce from a folder.
    std::vector<CPackWriter::CItem> items(3);
    items[0].name = "..\\escaped.txt";
    items[1].name = "\\abs.txt";
    items[2].name = "fine\\ok.txt";
    for (auto& item : items)
        item.data = "payload";
    Put("evil.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF1, items));
    // Extraction reports failure, yet the harmless entry is still written under the target, and
    // neither hostile name lands outside it.
    EXPECT_EQ(Run("extract evil.pfs out/inner", &out), 1);
    EXPECT_EQ(Get("out/inner/fine/ok.txt"), "payload");
    EXPECT_FALSE(fs::exists(m_dir / "out/escaped.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
}

// Entry names come from whoever made the archive; an escape sequence in one must
// not reach the terminal as a command, in the listing or in a message.
TEST_F(PackToolTest, ControlBytesInEntryNamesAreEscaped)
{
    std::vector<CPackWriter::CItem> items(2);
    // An OSC title-setting sequence ended by BEL; it must appear as \x escapes, never as raw
    // bytes.
    items[0].name = "a\x1b]0;owned\x07.txt";
    items[1].name = "..\\b\x1b[2J.txt";
    for (auto& item : items)
        item.data = "payload";
    Put("esc.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF2, items));
    std::string out;
    ASSERT_EQ(Run("list esc.pfs", &out), 0);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_NE(out.find("a\\x1b]0;owned\\x07.txt"), std::string::npos) << out;
    // Fails because the second name climbs with ..; the message naming it must be escaped as well.
    EXPECT_EQ(Run("extract esc.pfs out", &out), 1);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_NE(out.find("..\\b\\x1b[2J.txt"), std::string::npos) << out;
}
