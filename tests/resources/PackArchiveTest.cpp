/*
 * Builds pf0, pf1 and pf2 pack archives with CPackWriter and checks how names are found and read.
 * CQelPackFile opens a loose file first, else an entry of the main archive and its numbered
 * volumes, or of a sub-archive named after the first folder; CPackArchive keeps each index it has
 * read for the rest of the run. CPackIndexReader is also tested alone on in-memory files: foreign,
 * malformed and cut indexes, archives appended to programs, and entries whose ranges fall outside
 * their file. Such entries are dropped and logged at level 1, escaped and capped.
 */
#include "base/Charset.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "resources/Disk.h"
#include "resources/MemoryFile.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PackWriter.h"

#include "GameFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

using Item = CPackWriter::CItem;
using Format = CPackWriter::EFormat;

// Shorthand for a writer item that sets only its name and bytes.
Item Entry(const std::string& name, const std::string& data)
{
    Item item;
    item.name = name;
    item.data = data;
    return item;
}

// A game folder in a fresh temporary directory, which is the engine's current
// directory for the test; the main archive is its root.pfs.
class PackArchiveTest : public quorvel::test::CGameFolderTest {
protected:
    // Opens a name as every engine component does; "<missing>" when not found.
    static std::string Load(const std::string& name)
    {
        CQelPackFile file;
        // Open returns a true value on failure, so a true result means the name was found nowhere.
        if (file.Open(name))
            return "<missing>";
        std::string out;
        // ReadAll must succeed and return exactly Size() bytes, so a short read or a wrong entry
        // window fails the test instead of only changing the returned string.
        EXPECT_FALSE(file.ReadAll(out).Failed());
        EXPECT_EQ(static_cast<int64_t>(out.size()), file.Size());
        return out;
    }
};

// Fixed non-text bytes: byte i is (i * 31 + seed) mod 256, e.g. seed 1 starts 0x01, 0x20, 0x3F, so
// each seed gives different content.
std::string Binary(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) & 0xFF);
    return s;
}

} // namespace

TEST_F(PackArchiveTest, EveryFormatRoundTripsThroughTheFileLayer)
{
    const std::string longName = "d\\" + std::string(257, 'n'); // 259 bytes, the pf0 maximum
    ASSERT_EQ(longName.size(), 259u);
    for (Format format : {CPackWriter::FORMAT_PF0, CPackWriter::FORMAT_PF1, CPackWriter::FORMAT_PF2}) {
        SCOPED_TRACE(format);
        // Empties the archive cache so the root.pfs rewritten for this format is read again; a
        // cached index is not reread during a run.
        CPackArchive::Instance().Clear();
        // The format's enum value is also the Binary seed, so the image bytes differ for each
        // format.
        std::vector<Item> items = {
            Entry("system.ini", "[SYSTEM]\r\n"),
            Entry("image\\bg\\sky.png", Binary(5000, format)),
            Entry("empty.txt", ""),
            Entry(longName, "long"),
            Entry("\x95\x5C\\a.txt", "sjis folder"), // a trail byte equal to '\'
        };
        Put("root.pfs", CPackWriter::Build(format, items));
        for (const Item& item : items)
            EXPECT_EQ(Load(item.name), item.data) << item.name;
        // Forward slashes find the same entry, so lookups accept either separator.
        EXPECT_EQ(Load("image/bg/sky.png"), items[1].data);
        EXPECT_EQ(Load("image\\bg\\SKY.png"), "<missing>"); // entry names are case-sensitive
        // A folder that only prefixes entries is not itself an entry.
        EXPECT_EQ(Load("image\\bg"), "<missing>");
    }
}

TEST_F(PackArchiveTest, EntryWindowLimitsReadsAndSeeks)
{
    Put("root.pfs",
        CPackWriter::Build(CPackWriter::FORMAT_PF1,
                           {Entry("a", "0123456789"), Entry("b", std::string(200, 'b')), Entry("c", "after")}));
    CQelPackFile file;
    ASSERT_FALSE(file.Open("b"));
    EXPECT_EQ(file.Name(), "b");
    EXPECT_EQ(file.Size(), 200);
    char buffer[128];
    // Origins 0, 1 and 2 count from the start, the current position and the end of the 200-byte
    // entry; Seek returns 0 here even when it leaves the position unchanged.
    ASSERT_EQ(file.Seek(190, 0), 0);
    // Reads stop at the entry's end: from 190 only 10 of the 100 bytes asked for remain, and
    // nothing of the next entry "c" is read.
    EXPECT_EQ(file.Read(buffer, 100), 10u);
    // The read moved the position to 200, so -10 from the current position lands on 190 again.
    EXPECT_EQ(file.Seek(-10, 1), 0);
    EXPECT_EQ(file.Tell(), 190);
    EXPECT_EQ(file.Seek(50, 1), 0); // beyond the end: ignored
    EXPECT_EQ(file.Tell(), 190);
    // From the end, -5 gives 200 - 5 = 195.
    EXPECT_EQ(file.Seek(-5, 2), 0);
    EXPECT_EQ(file.Tell(), 195);
}

TEST_F(PackArchiveTest, VolumesMergeAndLaterOnesWin)
{
    Put("root.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF0,
                                       {Entry("a", "base a"), Entry("b", "base b"), Entry("c", "base c")}));
    Put("root.pfs.003", CPackWriter::Build(CPackWriter::FORMAT_PF2, {Entry("b", "vol3 b"), Entry("d", "vol3 d")}));
    // Volume 003 alone beside its base: numbers need not be contiguous.
    EXPECT_EQ(Load("b"), "vol3 b");
    EXPECT_EQ(Load("c"), "base c");
    EXPECT_EQ(Load("d"), "vol3 d");

    // After the cache is emptied volume 001 joins; the higher number wins, so 003 still gives b
    // while 001 gives c over the base.
    CPackArchive::Instance().Clear();
    Put("root.pfs.001", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("b", "vol1 b"), Entry("c", "vol1 c")}));
    // Two- and four-digit suffixes are not volumes, so their "e" is never found and FindVolumes
    // lists only 1 and 3.
    Put("root.pfs.01", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("e", "not a volume")}));
    Put("root.pfs.1000", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("e", "not a volume")}));
    EXPECT_EQ(Load("a"), "base a");
    EXPECT_EQ(Load("b"), "vol3 b");
    EXPECT_EQ(Load("c"), "vol1 c");
    EXPECT_EQ(Load("d"), "vol3 d");
    EXPECT_EQ(Load("e"), "<missing>");
    // Each volume is cached under its own engine path.
    EXPECT_TRUE(CPackArchive::Instance().IsLoaded(Engine("root.pfs.003")));
    // Volume numbers come back in ascending order.
    EXPECT_EQ(CPackArchive::FindVolumes(Engine("root.pfs")), (std::vector<int>{1, 3}));
}

TEST_F(PackArchiveTest, VolumeNamesAreFoundWithoutLetterCase)
{
    // The file on disk differs in case from the configured root.pfs, yet base and volume 007 are
    // both found and the volume's "a" wins.
    Put("Root.PFS", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("a", "1")}));
    Put("root.pfs.007", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("a", "7")}));
    EXPECT_EQ(Load("a"), "7");
}

TEST_F(PackArchiveTest, LooseFileBeatsArchiveAndMissesAreNotRemembered)
{
    Put("root.pfs",
        CPackWriter::Build(CPackWriter::FORMAT_PF2, {Entry("system.ini", "archived"), Entry("x.txt", "x")}));
    // A loose file in the game folder shadows the archived entry of the same name.
    Put("system.ini", "loose");
    EXPECT_EQ(Load("system.ini"), "loose");
    EXPECT_EQ(Load("x.txt"), "x");
    // The second miss searches again rather than reusing the first, which is why the file put in
    // place next is found.
    EXPECT_EQ(Load("later.txt"), "<missing>");
    EXPECT_EQ(Load("later.txt"), "<missing>");
    Put("later.txt", "now here");
    EXPECT_EQ(Load("later.txt"), "now here");
}

TEST_F(PackArchiveTest, FolderNamedSubArchives)
{
    // With no root.pfs at all, "se\click.ogg" resolves to entry "click.ogg" of se.pfs, the archive
    // named after the path's first folder.
    Put("se.pfs",
        CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("click.ogg", "click"), Entry("sub\\deep.ogg", "deep")}));
    Put("bgm",
        CPackWriter::Build(CPackWriter::FORMAT_PF0, {Entry("title.ogg", "title")})); // named exactly like the folder
    EXPECT_EQ(Load("se\\click.ogg"), "click");                                       // no main archive at all
    EXPECT_TRUE(CPackArchive::Instance().IsLoaded("se.pfs"));
    // Folders below the archive's folder stay part of the entry name, with either separator.
    EXPECT_EQ(Load("se/sub/deep.ogg"), "deep");
    EXPECT_EQ(Load("bgm\\title.ogg"), "title");
    EXPECT_EQ(Load("se\\none.ogg"), "<missing>");

    // Once cached, the sub-archive serves without the disk walk; its entries are
    // recorded relative to the game folder.
    const auto* entry = CPackArchive::Instance().FindEntry("se\\click.ogg");
    ASSERT_TRUE(entry);
    // Sub-archive entries record the archive path relative to the game folder, while main-archive
    // entries carry engine paths, as the ListArchive test shows.
    EXPECT_EQ(entry->path, "se.pfs");

    // An archive that disappears after its index was read fails the open cleanly.
    fs::remove(m_dir / "se.pfs");
    // The cached index still holds the entry, but reading its vanished archive fails and Load
    // reports it missing.
    EXPECT_EQ(Load("se\\click.ogg"), "<missing>");
}

TEST_F(PackArchiveTest, ArchivesAppendedToPrograms)
{
    struct Case {
        const char* what;
        std::string head;
        bool atOffset28;
        bool trailer;
        bool found;
    };
    // A 64-byte MZ head and a 104-byte ELF head; the code below tells them apart by the first byte
    // only.
    const std::string mz = "MZ" + std::string(62, '\x01');
    const std::string elf = "\x7f"
                            "ELF"
                            + std::string(100, '\x02');
    const Case cases[] = {
        {"MZ, base at offset 28", mz, true, false, true},
        {"MZ, 0 at 28, base in the last 4 bytes", mz, false, true, true},
        {"ELF, base in the last 4 bytes", elf, false, true, true},
        {"ELF without trailer", elf, false, false, false},
    };
    for (Format format : {CPackWriter::FORMAT_PF0, CPackWriter::FORMAT_PF1, CPackWriter::FORMAT_PF2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " format " + std::to_string(format));
            std::string program = c.head;
            // Zeros at offset 28 mean no base there, so an MZ case without atOffset28 must be
            // found through the trailer.
            if (program[0] == 'M')
                program.replace(28, 4, std::string(4, '\0'));
            // The archive starts right after the head, so base is the head's length: 64 for MZ,
            // 104 for ELF.
            const uint32_t base = static_cast<uint32_t>(program.size());
            // The base as four little-endian bytes, used both at offset 28 and as the trailer.
            std::string le(4, '\0');
            for (int i = 0; i < 4; ++i)
                le[static_cast<size_t>(i)] = static_cast<char>(base >> (8 * i));
            if (c.atOffset28)
                program.replace(28, 4, le);
            char* buffer = nullptr;
            size_t size = 0;
            // open_memstream gives CPackWriter::Write a FILE* whose bytes are in buffer and size
            // once it is closed.
            FILE* out = open_memstream(&buffer, &size);
            std::vector<Item> items = {Entry("a.txt", "appended a"), Entry("b.txt", Binary(700, 3))};
            // Write is given the base, so the offsets it stores count from the program's first
            // byte, as the range checks below expect.
            ASSERT_FALSE(CPackWriter::Write(out, base, format, items, "game").Failed());
            std::fclose(out);
            program.append(buffer, size);
            std::free(buffer);
            // The trailer is the base again, as the last four bytes of the whole file.
            if (c.trailer)
                program += le;

            CMemoryFile file(program.data(), program.size());
            CPackIndexReader::CIndex index;
            auto result = CPackIndexReader::Read(file, "game", index);
            ASSERT_EQ(result == CPackIndexReader::RESULT_OK, c.found);
            if (!c.found)
                continue;
            for (const Item& item : items) {
                const auto& e = index.at(item.name);
                // Index offsets are absolute within the program, so every entry range must lie
                // inside it and hold exactly that item's data.
                ASSERT_LE(static_cast<size_t>(e.offset + e.size), program.size());
                EXPECT_EQ(program.substr(static_cast<size_t>(e.offset), static_cast<size_t>(e.size)), item.data);
            }
        }
    }

    // Through the file layer, with the program as the main archive.
    std::string program = "\x7f"
                          "ELF....";
    std::string archive = CPackWriter::Build(CPackWriter::FORMAT_PF0, {Entry("main.iet", "script")});
    // pf0 offsets are relative to the base, so a plain archive can be appended as it is.
    std::string trailer = {static_cast<char>(program.size()), 0, 0, 0};
    // The trailer holds base 7, the length of the ELF head "\x7fELF....", as one byte followed by
    // three zeros.
    Put("game", program + archive + trailer);
    // The program itself becomes the main archive.
    CPackArchive::Instance().SetMainArchivePath(Engine("game"));
    EXPECT_EQ(Load("main.iet"), "script");
}

TEST(PackIndexReader, MalformedAndForeignFiles)
{
    auto u32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // A pf0 record is 268 bytes, a 260-byte zero-padded name field followed by offset and size;
    // this one names "a".
    std::string record(268, '\0');
    record.replace(0, 1, "a");
    // Filled with 'x', this record's name field has no terminating zero.
    std::string unterminated(268, 'x');
    const std::string good1 = CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("a", "1")});
    const std::string good2 = CPackWriter::Build(CPackWriter::FORMAT_PF2, {Entry("a", "1")});
    struct Case {
        const char* what;
        std::string bytes;
        CPackIndexReader::EResult result;
    };
    // NOT_ARCHIVE means no signature or usable base was found, MALFORMED a signature whose index
    // cannot be read. In "trailer pointing at itself" base 7 is where the trailer starts; the pf1
    // case declares the whole original file as its length, 7 bytes more than follow the header.
    const Case cases[] = {
        {"empty file", "", CPackIndexReader::RESULT_NOT_ARCHIVE},
        {"text file", "hello world", CPackIndexReader::RESULT_NOT_ARCHIVE},
        {"pf3", "pf3" + u32(1), CPackIndexReader::RESULT_NOT_ARCHIVE},
        {"trailer beyond the file",
         "\x7f"
         "ELF"
             + u32(9999),
         CPackIndexReader::RESULT_NOT_ARCHIVE},
        {"trailer pointing at itself",
         "\x7f"
         "ELFabc"
             + u32(7),
         CPackIndexReader::RESULT_NOT_ARCHIVE},
        {"MZ base beyond the file", "MZ" + std::string(26, '\0') + u32(0x7FFFFFFF) + "pf0",
         CPackIndexReader::RESULT_NOT_ARCHIVE},
        {"signature only", "pf0", CPackIndexReader::RESULT_MALFORMED},
        {"pf0 count 0", "pf0" + u32(0), CPackIndexReader::RESULT_MALFORMED},
        {"pf0 short record", "pf0" + u32(2) + record + record.substr(0, 100), CPackIndexReader::RESULT_MALFORMED},
        {"pf0 name without zero", "pf0" + u32(2) + record + unterminated, CPackIndexReader::RESULT_MALFORMED},
        {"pf0 huge count", "pf0" + u32(0xFFFFFFFF) + record, CPackIndexReader::RESULT_MALFORMED},
        {"pf1 length beyond the file", "pf1" + u32(static_cast<uint32_t>(good1.size())) + good1.substr(7),
         CPackIndexReader::RESULT_MALFORMED},
        {"pf2 length beyond the file", "pf2" + u32(0xFFFFFFF0) + good2.substr(7), CPackIndexReader::RESULT_MALFORMED},
    };
    for (const Case& c : cases) {
        CMemoryFile file(c.bytes.data(), c.bytes.size());
        CPackIndexReader::CIndex index;
        // A stale entry is planted so the check below proves Read empties the index on every
        // failure.
        index["stale"] = {};
        std::string why;
        EXPECT_EQ(CPackIndexReader::Read(file, "x.pfs", index, &why), c.result) << c.what;
        EXPECT_TRUE(index.empty()) << c.what;
        // A reason is written only for a malformed archive; foreign files fail without one.
        EXPECT_EQ(why.empty(), c.result != CPackIndexReader::RESULT_MALFORMED) << c.what;
    }

    // Index data that ends early keeps what could be read: here the second entry
    // of a pf1 map is cut, the length still within the file.
    std::string two = CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("a", "1"), Entry("b", "2")});
    // two[3] is the low byte of the pf1 index length, enough because this two-entry index is 34
    // bytes.
    uint32_t length = static_cast<uint32_t>(two[3] & 0xFF);
    // Declaring 6 bytes fewer cuts into the second entry's offset and size, while the padding
    // keeps the shorter index inside the file, so the result is still OK with only "a".
    std::string cut = "pf1" + u32(length - 6) + two.substr(7, length - 6) + "padding";
    CMemoryFile file(cut.data(), cut.size());
    CPackIndexReader::CIndex index;
    EXPECT_EQ(CPackIndexReader::Read(file, "x.pfs", index), CPackIndexReader::RESULT_OK);
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(index.count("a"), 1u);
}

TEST_F(PackArchiveTest, BrokenOrForeignArchivesAreReportedOnceAndNeverReread)
{
    // A pf1 signature claiming a 65535-byte index with five bytes after it: malformed, so it is
    // logged.
    Put("root.pfs", "pf1" + std::string("\xff\xff\x00\x00", 4) + "short");
    // No signature: a foreign file, skipped without a log line.
    Put("se.pfs", "just some text, not an archive");
    EXPECT_EQ(Load("system.ini"), "<missing>");
    EXPECT_EQ(Load("se\\a.ogg"), "<missing>");
    ASSERT_EQ(CScriptLog::Instance().GetRecent().size(), 1u); // the broken archive, not the foreign file
    EXPECT_NE(CScriptLog::Instance().GetRecent()[0].find("root.pfs"), std::string::npos);

    // Both stay cached with empty indexes: fixing the files changes nothing this run.
    EXPECT_TRUE(CPackArchive::Instance().IsLoaded("se.pfs"));
    Put("se.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Entry("a.ogg", "a")}));
    EXPECT_EQ(Load("se\\a.ogg"), "<missing>");
    // The cached se.pfs is not read from disk again and nothing more is logged.
    EXPECT_FALSE(CPackArchive::Instance().LoadIndex("se.pfs"));
    EXPECT_EQ(CScriptLog::Instance().GetRecent().size(), 1u);
}

TEST_F(PackArchiveTest, ListArchiveGivesNameOrder)
{
    Put("root.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF2, {Entry("b", "22"), Entry("a", "1")}));
    // Suffix 000 is a volume too, number zero.
    Put("root.pfs.000", CPackWriter::Build(CPackWriter::FORMAT_PF0, {Entry("c", "333")}));
    CQelPackFile file;
    std::vector<std::pair<std::string, CPackFile::CPackedFile>> entries;
    // ListArchive returns false on success and covers the base and its volumes in name order: a,
    // b, c.
    ASSERT_FALSE(file.ListArchive(Engine("root.pfs"), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "a");
    // entries[1] is "b", whose data "22" is 2 bytes.
    EXPECT_EQ(entries[1].second.size, 2);
    EXPECT_EQ(entries[2].second.path, Engine("root.pfs.000"));
    // An archive that does not exist returns true.
    EXPECT_TRUE(file.ListArchive(Engine("nothing.pfs"), entries));
}

TEST(PackWriter, IndexLayoutsAreExact)
{
    auto u32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    auto str = [&](const std::string& s) { return u32(static_cast<uint32_t>(s.size())) + s; };
    std::string name0 = "a" + std::string(259, '\0');
    // pf0 data starts at 275 = 3 + 4 + 268, right after the one record, since its offsets count
    // from base 0 here.
    const std::string pf0 = "pf0" + u32(1) + name0 + u32(275) + u32(3) + "xyz";
    // pf1 index is 21 bytes: zero word, count, length-prefixed "a", offset and size; data starts
    // at 3 + 4 + 21 = 28.
    const std::string pf1 = "pf1" + u32(21) + u32(0) + u32(1) + str("a") + u32(28) + u32(3) + "xyz";
    // A pf2 entry keeps its place in a length-prefixed 21-byte block: zero word, the archive path
    // "x.pfs", offset and size.
    const std::string block2 = u32(0) + str("x.pfs") + u32(45) + u32(3);
    // The pf2 index is 4 + 4 + 5 + 4 + 21 = 38 bytes, so data starts at 7 + 38 = 45.
    const std::string pf2 = "pf2" + u32(38) + u32(0) + u32(1) + str("a") + u32(21) + block2 + "xyz";
    const std::string expected[] = {pf0, pf1, pf2};
    for (int f = 0; f < 3; ++f) {
        auto format = static_cast<CPackWriter::EFormat>(f);
        EXPECT_EQ(CPackWriter::Build(format, {Entry("a", "xyz")}, "x.pfs"), expected[f]) << f;
        CMemoryFile file(expected[f].data(), expected[f].size());
        CPackIndexReader::CIndex index;
        ASSERT_EQ(CPackIndexReader::Read(file, "game.pfs", index), CPackIndexReader::RESULT_OK);
        ASSERT_EQ(index.size(), 1u);
        // In all three layouts the 3 data bytes are the file's last 3, so the offset read back is
        // the file size minus 3.
        EXPECT_EQ(index["a"].offset, static_cast<int32_t>(expected[f].size() - 3));
        EXPECT_EQ(index["a"].size, 3);
        EXPECT_EQ(index["a"].path, "game.pfs"); // the stored pf2 path is replaced
    }
}

namespace {

// Little-endian 32 bits, the byte order of every count, length, offset and size in these archives.
std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// One index entry as an archive states it, offsets and sizes raw (pf0 offsets
// relative to the base, which is 0 here).
struct SRawEntry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};

// The bytes of signature and index of a hand-made archive; the entries' data is
// appended by the caller. Index sizes do not depend on the offset values.
std::string RawIndex(int format, const std::vector<SRawEntry>& entries)
{
    auto str = [](const std::string& s) { return Le32(static_cast<uint32_t>(s.size())) + s; };
    if (format == 0) {
        std::string out = "pf0" + Le32(static_cast<uint32_t>(entries.size()));
        for (const SRawEntry& e : entries) {
            std::string name = e.name;
            // Names are zero-padded, or cut, to the fixed pf0 name field.
            name.resize(CPackIndexReader::kNameField, '\0');
            out += name + Le32(e.offset) + Le32(e.size);
        }
        return out;
    }
    // pf1 and pf2 index data opens with a zero word and the entry count; its byte length follows
    // the signature.
    std::string data = Le32(0) + Le32(static_cast<uint32_t>(entries.size()));
    for (const SRawEntry& e : entries) {
        if (format == 1) {
            data += str(e.name) + Le32(e.offset) + Le32(e.size);
        } else {
            // Each pf2 entry's block names a stored archive path, which Read replaces with the
            // real one.
            const std::string block = Le32(0) + str("stored.pfs") + Le32(e.offset) + Le32(e.size);
            data += str(e.name) + str(block);
        }
    }
    return (format == 1 ? "pf1" : "pf2") + Le32(static_cast<uint32_t>(data.size())) + data;
}

// The archive of the reported fault: 282 bytes, one pf0 entry that claims
// 0x7FFFFFFF bytes at offset 275, where only 7 follow.
std::string ForgedPf0(const std::string& name)
{
    // 275 is the first byte after a one-entry pf0 index, and "[SYSTEM" adds 7 bytes, making 282.
    std::string archive = RawIndex(0, {{name, 275, 0x7FFFFFFF}}) + "[SYSTEM";
    EXPECT_EQ(archive.size(), 282u);
    return archive;
}

// Only level-1 lines of the script log, collected while alive.
class CLevelOneLines {
public:
    CLevelOneLines()
    {
        // Keeps level-1 lines only; the destructor removes the listener so the lambda never runs
        // after this object is gone.
        CScriptLog::Instance().SetListener([this](int level, const std::string& line) {
            if (level == 1)
                lines.push_back(line);
        });
    }
    ~CLevelOneLines() { CScriptLog::Instance().SetListener(nullptr); }
    std::vector<std::string> lines;
};

} // namespace

TEST_F(PackArchiveTest, ForgedEntrySizeIsDroppedAndReported)
{
    CLevelOneLines errors;
    Put("root.pfs", ForgedPf0("system.ini"));
    // The only entry claims far more than the file holds, so it is dropped and system.ini is
    // missing.
    EXPECT_EQ(Load("system.ini"), "<missing>");
    ASSERT_TRUE(CPackArchive::Instance().IsLoaded(Engine("root.pfs")));
    // The archive stays cached, with an empty index.
    EXPECT_TRUE(CPackArchive::Instance().GetIndex(Engine("root.pfs"))->empty());
    ASSERT_EQ(errors.lines.size(), 1u);
    // The line is converted with ToUtf8 before searching; it names the archive, the quoted entry
    // and the claimed size 0x7FFFFFFF in decimal.
    const std::string line = ToUtf8(errors.lines[0], 0);
    EXPECT_NE(line.find("root.pfs"), std::string::npos) << line;
    EXPECT_NE(line.find("\"system.ini\""), std::string::npos) << line;
    EXPECT_NE(line.find("2147483647"), std::string::npos) << line;
}

TEST(PackIndexReader, EntriesOutsideTheirFileAreDroppedAndTheRestKept)
{
    struct Case {
        const char* what;
        uint32_t offset; // as stored (pf0: relative to the base, here 0)
        uint32_t size;
        bool beforeEnd; // offset counts back from the end of the file
    };
    // Each range must be rejected even where 32-bit arithmetic would hide it, e.g. 0x80000010 +
    // 0x7FFFFFF8 wraps to 8, inside the file.
    const Case cases[] = {
        {"start past the end", 100000, 1, false},
        {"range one byte past the end", 4, 5, true},
        {"size of 2 GiB - 1", 0, 0x7FFFFFFF, false},
        {"negative offset (pf0: past 2 GiB)", 0xFFFFFFF0, 4, false},
        {"negative size (pf0: past 2 GiB)", 0, 0xFFFFFFFF, false},
        {"start + size overflows 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, false},
        {"start + size wraps to a small unsigned value", 0x80000010, 0x7FFFFFF8, false},
    };
    for (int format = 0; format < 3; ++format) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", pf" + std::to_string(format));
            const std::string payload = "good bytes";
            // Only "bad" is out of range; "good" spans the payload and "zero" is empty.
            std::vector<SRawEntry> entries = {{"bad", c.offset, c.size}, {"good", 0, 10}, {"zero", 0, 0}};
            // The index is built first to learn its size, which does not depend on the offsets,
            // then rebuilt with real ones.
            const uint32_t header = static_cast<uint32_t>(RawIndex(format, entries).size());
            const uint32_t end = header + static_cast<uint32_t>(payload.size());
            entries[1].offset = header;
            entries[2].offset = end; // an empty entry right at the end is inside
            // Offset 4 from the end with size 5 ends one byte past the file.
            if (c.beforeEnd)
                entries[0].offset = end - c.offset;
            const std::string archive = RawIndex(format, entries) + payload;
            ASSERT_EQ(archive.size(), end);

            CMemoryFile file(archive.data(), archive.size());
            CPackIndexReader::CIndex index;
            std::vector<CPackIndexReader::SDropped> dropped;
            // The last argument collects dropped entries by name; the result stays OK because the
            // other entries are kept.
            ASSERT_EQ(CPackIndexReader::Read(file, "a.pfs", index, nullptr, nullptr, nullptr, &dropped),
                      CPackIndexReader::RESULT_OK);
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_EQ(dropped[0].name, "bad");
            EXPECT_EQ(index.count("bad"), 0u);
            ASSERT_EQ(index.count("good"), 1u);
            EXPECT_EQ(
                archive.substr(static_cast<size_t>(index["good"].offset), static_cast<size_t>(index["good"].size)),
                payload);
            EXPECT_EQ(index.count("zero"), 1u);
        }
    }
}

TEST_F(PackArchiveTest, VolumeEntriesAreCheckedAgainstTheirOwnVolume)
{
    CLevelOneLines errors;
    // The base archive is large; the volume small. An entry of the volume that
    // would fit the base but runs past its own file is dropped, one that lies
    // beyond the base's size but inside its larger volume is kept.
    const std::string bigData(4000, 'R');
    // The base holds one 4000-byte entry right after its 275-byte index, so it is 4275 bytes long.
    Put("root.pfs", RawIndex(0, {{"r", 275, 4000}}) + bigData);
    // Built with zero offsets only to measure the index, so v-good's "ok" can be placed right
    // after it.
    const std::string smallIndex = RawIndex(1, {{"v-bad", 0, 0}, {"v-good", 0, 0}});
    const uint32_t at = static_cast<uint32_t>(smallIndex.size());
    // v-bad's 1000..1100 lies inside the 4275-byte base but past the end of this small volume.
    Put("root.pfs.000", RawIndex(1, {{"v-bad", 1000, 100}, {"v-good", at, 2}}) + "ok");
    const uint32_t far = 5000;
    std::string large = RawIndex(2, {{"v-far", far, 3}});
    // Padding to 5000 puts v-far past the base's 4275 bytes but inside its own 5003-byte volume.
    large.resize(far, '\0');
    Put("root.pfs.001", large + "far");

    EXPECT_EQ(Load("r"), bigData);
    EXPECT_EQ(Load("v-good"), "ok");
    EXPECT_EQ(Load("v-far"), "far");
    EXPECT_EQ(Load("v-bad"), "<missing>");
    // Only v-bad is logged, under its own volume's name.
    ASSERT_EQ(errors.lines.size(), 1u);
    const std::string line = ToUtf8(errors.lines[0], 0);
    EXPECT_NE(line.find("root.pfs.000"), std::string::npos) << line;
    EXPECT_NE(line.find("\"v-bad\""), std::string::npos) << line;
}

TEST_F(PackArchiveTest, DroppedEntryReportsAreEscapedAndCapped)
{
    CLevelOneLines errors;
    std::vector<SRawEntry> entries;
    // The first name carries an escape character and a newline, which the report must show as \x
    // escapes rather than writing them raw.
    entries.push_back({"evil\x1b[2J\nfake line", 0x7FFFFFF0, 100});
    // Thirty more out-of-range entries exceed the report cap.
    for (int i = 0; i < 30; ++i)
        entries.push_back({"junk" + std::to_string(100 + i), 0x7FFFFFF0, 100});
    // No data follows the index, so every offset lies past the file end.
    Put("root.pfs", RawIndex(0, entries));
    EXPECT_EQ(Load("anything"), "<missing>");
    // Reports stop at kMaxDroppedEntryReports lines, plus one summary line.
    ASSERT_EQ(errors.lines.size(), kMaxDroppedEntryReports + 1);
    std::string first;
    for (const std::string& line : errors.lines)
        if (line.find("evil") != std::string::npos)
            first = ToUtf8(line, 0);
    EXPECT_NE(first.find("evil\\x1B[2J\\x0Afake line"), std::string::npos) << first;
    const std::string last = ToUtf8(errors.lines.back(), 0);
    // The summary gives how many went unreported: all 31 entries minus the cap.
    EXPECT_NE(last.find(std::to_string(entries.size() - kMaxDroppedEntryReports)), std::string::npos) << last;
}
