// The file layer's two caches: folder listings behind the case-insensitive loose-file
// search (a change to a folder is seen on the next lookup) and the archive files kept
// open between entry opens (bounded, and never serving a file that was replaced or
// removed).
#include "resources/DirectoryCache.h"
#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PackWriter.h"

#include "GameFolderTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

CPackWriter::CItem Item(const std::string& name, const std::string& data)
{
    CPackWriter::CItem item;
    item.name = name;
    item.data = data;
    return item;
}

class FileLayerCacheTest : public quorvel::test::CGameFolderTest {
protected:
    // Sets a folder's modification time to a fixed day in the past, as unpackers
    // do: only a folder whose times are not both recent has its listing kept.
    void Settle(const std::string& rel) const
    {
        timespec times[2];
        times[0].tv_sec = 1577836800; // 2020-01-01
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir / rel).c_str(), times, 0), 0);
    }

    static std::string Load(const std::string& name)
    {
        CQelPackFile file;
        std::string out;
        if (file.Open(name) || file.ReadAll(out).Failed())
            return "<missing>";
        return out;
    }
};

} // namespace

// Each step changes the folder (or not) and looks a name up; the listing is read
// again exactly when the folder changed or is too recent to be trusted.
TEST_F(FileLayerCacheTest, ListingsAreReusedUntilTheFolderChanges)
{
    CDirectoryCache cache;
    const std::string folder = (m_dir / "d").string();
    Put("d/Keep.txt", "k");
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        const char* found;
        int scans; // directory reads so far
    };
    const Step steps[] = {
        {"recent folder: read every time", [] {}, "keep.TXT", "Keep.txt", 1},
        {"still recent", [] {}, "KEEP.txt", "Keep.txt", 2},
        {"settled: read once more and kept", [&] { Settle("d"); }, "keep.txt", "Keep.txt", 3},
        {"a miss is answered from the listing", [] {}, "Later.txt", "", 3},
        {"a hit too", [] {}, "KEEP.TXT", "Keep.txt", 3},
        {"a file created after the miss is found", [&] { Put("d/later.TXT", "l"); }, "Later.txt", "later.TXT", 4},
        {"settled again", [&] { Settle("d"); }, "LATER.TXT", "later.TXT", 5},
        {"a removed file is gone", [&] { fs::remove(m_dir / "d/later.TXT"); }, "later.txt", "", 6},
        {"settled again", [&] { Settle("d"); }, "keep.txt", "Keep.txt", 7},
        {"a folder renamed away and another made in its place, with the same times", // only the inode tells
         [&] {
             fs::rename(m_dir / "d", m_dir / "old");
             Put("d/OTHER.txt", "o");
             Settle("d");
         },
         "other.txt", "OTHER.txt", 8},
        {"the folder itself renamed away", [&] { fs::rename(m_dir / "d", m_dir / "gone"); }, "other.txt", "", 8},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(cache.FindNoCase(folder, step.name), step.found);
        EXPECT_EQ(cache.GetScanCount(), static_cast<uint64_t>(step.scans));
    }
    EXPECT_EQ(cache.GetFolderCount(), 0u);
}

TEST_F(FileLayerCacheTest, ListingsStayWithinTheirBudget)
{
    for (int i = 0; i < 6; ++i) {
        Put("f" + std::to_string(i) + "/Name.txt", "x");
        Settle("f" + std::to_string(i));
    }
    for (int i = 0; i < 60; ++i)
        Put("big/File" + std::to_string(i) + ".txt", "x");
    Settle("big");

    CDirectoryCache cache(4, 2000); // 4 folders, 2000 bytes
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(cache.FindNoCase((m_dir / ("f" + std::to_string(i))).string(), "NAME.TXT"), "Name.txt");
            EXPECT_LE(cache.GetFolderCount(), 4u);
            EXPECT_LE(cache.GetByteCount(), 2000u);
        }
    }
    // The folder too large to keep still answers, read each time.
    uint64_t scans = cache.GetScanCount();
    EXPECT_EQ(cache.FindNoCase((m_dir / "big").string(), "file59.TXT"), "File59.txt");
    EXPECT_EQ(cache.FindNoCase((m_dir / "big").string(), "file0.TXT"), "File0.txt");
    EXPECT_EQ(cache.GetScanCount(), scans + 2);
    EXPECT_LE(cache.GetByteCount(), 2000u);
}

// The same through the engine's file layer, whose loose-file search keeps listings
// in the disk layer's process-wide cache.
TEST_F(FileLayerCacheTest, LooseFilesAddedOrRemovedAfterAMissAreSeen)
{
    Put("root.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF1, {Item("Data\\a.txt", "archived")}));
    Put("Data/b.txt", "loose b");
    Settle("Data");
    Settle(".");
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        const char* content;
    };
    const Step steps[] = {
        {"entry names keep their letter case", [] {}, "data\\A.TXT", "<missing>"},
        {"caseless loose file", [] {}, "DATA\\B.txt", "loose b"},
        {"a miss", [] {}, "data\\c.TXT", "<missing>"},
        {"created after the miss", [&] { Put("Data/C.txt", "loose c"); }, "data\\c.TXT", "loose c"},
        {"removed", [&] { fs::remove(m_dir / "Data/C.txt"); }, "data\\c.TXT", "<missing>"},
        {"loose copy hides the entry", [&] { Put("Data/A.txt", "loose a"); }, "Data\\a.txt", "loose a"},
        {"the folder renamed", [&] { fs::rename(m_dir / "Data", m_dir / "Other"); }, "data\\B.txt", "<missing>"},
        {"entry back without the loose copy", [] {}, "Data\\a.txt", "archived"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Load(step.name), step.content);
    }
}

// More archives than the handle cache keeps, all open at once and read in turns.
TEST_F(FileLayerCacheTest, ManyArchivesReadCorrectlyBeyondTheHandleBound)
{
    constexpr int kArchives = 3 * static_cast<int>(CArchiveHandleCache::kDefaultCapacity);
    auto content = [](int i) { return "archive " + std::to_string(i) + std::string(static_cast<size_t>(i) * 37, 'x'); };
    for (int i = 0; i < kArchives; ++i)
        Put("a" + std::to_string(i) + ".pfs",
            CPackWriter::Build(CPackWriter::FORMAT_PF0,
                               {Item("pad", std::string(100, 'p')), Item("x.txt", content(i))}));
    auto countDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = countDescriptors();
    {
        std::vector<std::unique_ptr<CQelPackFile>> files;
        std::vector<std::string> read(kArchives);
        for (int i = 0; i < kArchives; ++i) {
            files.push_back(std::make_unique<CQelPackFile>());
            ASSERT_FALSE(files.back()->Open("a" + std::to_string(i) + "\\x.txt")) << i;
        }
        for (bool more = true; more;) {
            more = false;
            for (int i = 0; i < kArchives; ++i) {
                char chunk[7];
                size_t got = files[static_cast<size_t>(i)]->Read(chunk, sizeof chunk);
                read[static_cast<size_t>(i)].append(chunk, got);
                more = more || got > 0;
            }
        }
        for (int i = 0; i < kArchives; ++i)
            EXPECT_EQ(read[static_cast<size_t>(i)], content(i)) << i;
    }
    // With the files closed only the kept handles stay open.
    EXPECT_LE(countDescriptors() - before, static_cast<long>(CArchiveHandleCache::kDefaultCapacity));
    CPackArchive::Instance().Clear();
    EXPECT_EQ(countDescriptors(), before);
}

// A kept archive handle never outlives the file at its path: an archive rewritten
// in place, replaced by another file or removed reads as a fresh open would. The
// index stays cached, so the replacements keep the layout.
TEST_F(FileLayerCacheTest, ReplacedArchivesAreReadFromTheNewFile)
{
    auto archive = [](const std::string& a) { return CPackWriter::Build(CPackWriter::FORMAT_PF2, {Item("a.txt", a)}); };
    Put("root.pfs", archive("first"));
    ASSERT_EQ(Load("a.txt"), "first");
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* content;
    };
    const Case cases[] = {
        {"rewritten in place", [&] { Put("root.pfs", archive("again")); }, "again"},
        {"replaced by rename",
         [&] {
             Put("new.pfs", archive("third"));
             fs::rename(m_dir / "new.pfs", m_dir / "root.pfs");
         },
         "third"},
        {"removed", [&] { fs::remove(m_dir / "root.pfs"); }, "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(Load("a.txt"), c.content);
    }
}

// The loose-file search answers names from kept listings of settled folders, from
// the game folder down: exact names win over their case twins, nested names are
// found without case, and a folder changed after a miss (settled again, so only
// its change time tells) is read again. The archive in the game folder is read
// without a stat of its own while the folder is unchanged, and a change to the
// folder (the archive replaced or removed) is seen on the next open.
TEST_F(FileLayerCacheTest, KeptListingsAnswerNamesAndNoticeChanges)
{
    auto archive = [](const std::string& a) {
        return CPackWriter::Build(CPackWriter::FORMAT_PF2, {Item("Data\\a.txt", a)});
    };
    Put("root.pfs", archive("first"));
    Put("Data/Sub/Deep.txt", "deep");
    Put("Data/x.txt", "lower");
    Put("Data/X.txt", "upper");
    auto settleAll = [&] {
        Settle("Data/Sub");
        Settle("Data");
        Settle(".");
    };
    settleAll();
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        const char* content;
    };
    const Step steps[] = {
        {"nested name without case", [] {}, "data\\SUB\\deep.TXT", "deep"},
        {"exact name over its twin", [] {}, "Data\\X.txt", "upper"},
        {"the other twin", [] {}, "Data\\x.txt", "lower"},
        {"a twin without exact match", [] {}, "DATA\\x.TXT", "lower"},
        {"a miss", [] {}, "data\\sub\\later.txt", "<missing>"},
        {"created after the miss",
         [&] {
             Put("Data/Sub/Later.txt", "later");
             settleAll();
         },
         "data\\sub\\later.txt", "later"},
        {"archived entry", [] {}, "Data\\a.txt", "first"},
        {"again, from the kept handle", [] {}, "Data\\a.txt", "first"},
        {"archive replaced by rename",
         [&] {
             Put("new.pfs", archive("again")); // the index stays cached: same layout
             fs::rename(m_dir / "new.pfs", m_dir / "root.pfs");
             settleAll();
         },
         "Data\\a.txt", "again"},
        {"archive removed",
         [&] {
             fs::remove(m_dir / "root.pfs");
             settleAll();
         },
         "Data\\a.txt", "<missing>"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Load(step.name), step.content);
    }
    // The listings were kept, so the answers above came from them.
    EXPECT_GE(CDisk::GetDirectoryCache().GetFolderCount(), 1u);
}
