// The save writer's thread: writes land in the order given, a reader admitted by
// the path authority waits for the queued writes of what it names (and only for
// those), failures come back with the name, and a writer going away finishes
// its queue first.
#include "resources/Disk.h"
#include "resources/FileWriter.h"
#include "resources/PathAuthority.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("quorvel-writer-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "save");
        CDisk::SetCurrentDirectory(CDisk::FromNative(dir.string()));
    }
    void TearDown() override
    {
        CPathAuthority::SetPendingWriter(nullptr);
        fs::remove_all(dir);
    }
    std::string Read(const char* name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir;
};

} // namespace

TEST(FileWriter, ConcernsMatchesThePathItsFoldersAndWhatIsInside)
{
    struct Case {
        const char* pending;
        const char* accessed;
        bool concerns;
    } cases[] = {
        {"save\\a.dat", "save\\a.dat", true},   {"save\\a.dat", "SAVE\\A.DAT", true}, // names are found without case
        {"save\\a.dat", "save", true},                                                // listing or removing the folder
        {"save\\a.dat", "save\\", true},        {"save", "save\\a.dat", true},        // a folder written as a file
        {"save\\a.dat", "save\\a.dat2", false}, {"save\\a.dat", "save\\b.dat", false},
        {"save\\a.dat", "sav", false},          {"save\\a.dat", "image\\bg.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileWriter::Concerns(c.pending, c.accessed), c.concerns) << c.pending << " / " << c.accessed;
}

TEST_F(FileWriterTest, WritesLandInOrderAndReadersWaitForTheirs)
{
    CFileWriter writer;
    CPathAuthority::SetPendingWriter(&writer);
    // Many writes of one file and one of another: whatever the thread has done
    // so far, a reader admitted now sees the last content.
    const std::string slot = CPathAuthority::Place(CPathAuthority::ROOT_SAVE, "save\\slot.dat");
    for (int i = 0; i < 50; ++i)
        writer.Submit(slot, "save\\slot.dat", std::string(4096 + i, char('a' + i % 26)));
    writer.Submit(CPathAuthority::Place(CPathAuthority::ROOT_SAVE, "save\\other.dat"), "other.dat", "other");
    std::string relative;
    ASSERT_FALSE(
        CPathAuthority::Admit("save\\slot.dat", CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_SAVE, relative)
            .Failed());
    EXPECT_EQ(Read("save/slot.dat"), std::string(4096 + 49, char('a' + 49 % 26)));
    writer.Flush();
    EXPECT_FALSE(writer.HasPending());
    EXPECT_EQ(Read("save/other.dat"), "other");
    EXPECT_FALSE(writer.HasFailures());
}

TEST_F(FileWriterTest, FailuresComeBackWithTheirNamesAndTheQueueGoesOn)
{
    fs::create_directories(dir / "save" / "taken.dat"); // a folder where the file should go
    CFileWriter writer;
    writer.Submit("save\\taken.dat", "taken.dat", "x");
    writer.Submit("save\\fine.dat", "fine.dat", "y");
    writer.Flush();
    ASSERT_TRUE(writer.HasFailures());
    auto failures = writer.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, "taken.dat");
    EXPECT_FALSE(failures[0].why.empty());
    EXPECT_FALSE(writer.HasFailures());
    EXPECT_EQ(Read("save/fine.dat"), "y");
}

TEST_F(FileWriterTest, AWriterGoingAwayFinishesItsQueue)
{
    {
        CFileWriter writer;
        for (int i = 0; i < 20; ++i)
            writer.Submit("save\\f" + std::to_string(i) + ".dat", "f", std::string(100000, 'z'));
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fs::file_size(dir / "save" / ("f" + std::to_string(i) + ".dat")), 100000u) << i;
}
