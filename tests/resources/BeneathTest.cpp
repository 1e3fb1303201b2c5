// Every way the disk layer opens, makes, removes, renames or lists a name, tried
// on a game folder that holds links leading out, links staying inside and a FIFO:
// what leads out is refused with a log line and the folder outside stays exactly
// as it was, nothing blocks on the FIFO, and links inside keep working. Each case
// runs twice: through openat2 and through the component walk that stands in for
// it on older kernels.
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "resources/ArchiveHandleCache.h"
#include "resources/Beneath.h"
#include "resources/Disk.h"
#include "resources/File.h"
#include "resources/FileWriter.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/WholeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every entry below a folder, with the content of its regular files.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        entries[rel] = e.is_regular_file() ? Slurp(e.path()) : std::string("<folder>");
    }
    return entries;
}

bool Closed(int fd)
{
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

struct SCase {
    const char* what;
    std::function<bool()> run; // true: the operation succeeded
    bool succeeds;             // what it should do
    bool logs;                 // whether a level-1 line names a refusal
};

// game/ is the game folder, game/save the save folder; outside/ holds the victim.
//   game/link -> ../outside         a folder link leading out
//   game/abs -> <outside, absolute>  the same as an absolute link
//   game/direct.iet -> ../outside/victim.txt
//   game/save/out -> ../../outside  a link out of the save folder
//   game/inlink -> sub              a link staying inside
//   game/img.png                    a FIFO
class Beneath : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        CBeneath::SetWalkOnly(GetParam());
        m_dir = fs::temp_directory_path()
                / ("quorvel-beneath-" + std::to_string(::getpid()) + (GetParam() ? "-walk" : "-openat2"));
        fs::remove_all(m_dir);
        Build();
        CDisk::SetCurrentDirectory(CDisk::FromNative((m_dir / "game").string()));
        CDynamicVariables::Instance().SetString("SaveDataPath", CDisk::FromNative((m_dir / "game" / "save").string()));
        CPackArchive::Instance().Clear();
        CScriptLog::Instance().SetListener([this](int level, const std::string&) {
            if (level == 1)
                ++m_errors;
        });
    }
    void TearDown() override
    {
        CScriptLog::Instance().SetListener(nullptr);
        CDynamicVariables::Destroy();
        CPackArchive::Instance().Clear();
        CBeneath::SetWalkOnly(false);
        fs::remove_all(m_dir);
    }
    void Build()
    {
        fs::create_directories(m_dir / "outside" / "dir");
        std::ofstream(m_dir / "outside" / "victim.txt") << "keep";
        std::ofstream(m_dir / "outside" / "a.pfs") << "not an archive";
        fs::create_directories(m_dir / "game" / "sub");
        fs::create_directories(m_dir / "game" / "save");
        std::ofstream(m_dir / "game" / "sub" / "inner.txt") << "inner";
        std::ofstream(m_dir / "game" / "save" / "s.dat") << "save";
        fs::create_directory_symlink("../outside", m_dir / "game" / "link");
        fs::create_directory_symlink(m_dir / "outside", m_dir / "game" / "abs");
        fs::create_symlink("../outside/victim.txt", m_dir / "game" / "direct.iet");
        fs::create_directory_symlink("../../outside", m_dir / "game" / "save" / "out");
        fs::create_directory_symlink("sub", m_dir / "game" / "inlink");
        fs::create_symlink("sub/../sub/inner.txt", m_dir / "game" / "roundabout.txt");
        ASSERT_EQ(::mkfifo((m_dir / "game" / "img.png").c_str(), 0644), 0);
    }
    // Runs each case on a fresh folder and checks it did what it should and left
    // outside/ as it was.
    void Check(const std::vector<SCase>& cases)
    {
        for (const SCase& c : cases) {
            fs::remove_all(m_dir);
            Build();
            CPackArchive::Instance().Clear();
            const auto before = Snapshot(m_dir / "outside");
            m_errors = 0;
            EXPECT_EQ(c.run(), c.succeeds) << c.what;
            EXPECT_EQ(Snapshot(m_dir / "outside"), before) << c.what;
            EXPECT_EQ(m_errors > 0, c.logs) << c.what;
        }
    }

    fs::path m_dir;
    int m_errors = 0;
};

bool Written(const std::string& name)
{
    return CDisk::WriteFileAtomic(name, "new", 3).Succeeded();
}

TEST_P(Beneath, LinksLeadingOutAndFifosAreRefused)
{
    std::vector<SCase> cases = {
        {"OpenRead through a folder link",
         [] {
             FILE* f = CDisk::OpenRead("link\\victim.txt");
             return f && !std::fclose(f);
         },
         false, true},
        {"OpenRead through an absolute link",
         [] {
             FILE* f = CDisk::OpenRead("abs\\victim.txt");
             return f && !std::fclose(f);
         },
         false, true},
        {"OpenRead of a file link",
         [] {
             FILE* f = CDisk::OpenRead("direct.iet");
             return f && !std::fclose(f);
         },
         false, true},
        {"OpenRead of a FIFO",
         [] {
             FILE* f = CDisk::OpenRead("img.png");
             return f && !std::fclose(f);
         },
         false, true},
        {"OpenReadDescriptor through a link", [] { return Closed(CDisk::OpenReadDescriptor("link\\victim.txt")); },
         false, true},
        {"OpenReadDescriptor of a FIFO", [] { return Closed(CDisk::OpenReadDescriptor("img.png")); }, false, true},
        {"OpenDescriptor read through a link",
         [] { return Closed(CDisk::OpenDescriptor("link\\victim.txt", O_RDONLY)); }, false, true},
        {"OpenDescriptor truncate through a link",
         [] { return Closed(CDisk::OpenDescriptor("link\\victim.txt", O_WRONLY | O_TRUNC)); }, false, true},
        {"OpenDescriptor create through a link",
         [] { return Closed(CDisk::OpenDescriptor("link\\new.txt", O_WRONLY | O_CREAT)); }, false, true},
        {"OpenDescriptor write of a file link",
         [] { return Closed(CDisk::OpenDescriptor("direct.iet", O_WRONLY | O_APPEND)); }, false, true},
        {"OpenDescriptor create in a save link",
         [] { return Closed(CDisk::OpenDescriptor("save\\out\\new.txt", O_WRONLY | O_CREAT)); }, false, true},
        {"OpenDescriptor read of a FIFO", [] { return Closed(CDisk::OpenDescriptor("img.png", O_RDONLY)); }, false,
         true},
        {"OpenDescriptor write of a FIFO", [] { return Closed(CDisk::OpenDescriptor("img.png", O_WRONLY)); }, false,
         true},
        {"WriteFileAtomic through a link", [] { return Written("link\\new.txt"); }, false, true},
        {"WriteFileAtomic into a save link", [] { return Written("save\\out\\victim.txt"); }, false, true},
        // Replacing a file link replaces the link itself, inside the folder.
        {"WriteFileAtomic over a file link", [] { return Written("direct.iet"); }, true, false},
        {"FileWriter through a link",
         [] {
             CFileWriter writer;
             writer.Submit("save\\out\\victim.txt", "victim", "new");
             writer.Flush();
             return !writer.HasFailures();
         },
         false, false},
        {"RemoveFile through a link", [] { return CDisk::RemoveFile("link\\victim.txt").Succeeded(); }, false, true},
        // Removing a file link removes the link, never its target.
        {"RemoveFile of a file link", [] { return CDisk::RemoveFile("direct.iet").Succeeded(); }, true, false},
        {"RenameFile out of a link", [] { return CDisk::RenameFile("link\\victim.txt", "got.txt").Succeeded(); }, false,
         true},
        {"RenameFile into a link", [] { return CDisk::RenameFile("sub\\inner.txt", "link\\inner.txt").Succeeded(); },
         false, true},
        {"RenameFile between roots", [] { return CDisk::RenameFile("sub\\inner.txt", "save\\inner.txt").Succeeded(); },
         false, true},
        {"CreateDirectory through a link", [] { return CDisk::CreateDirectory("link\\made").Succeeded(); }, false,
         true},
        {"CreateDirectories through a link", [] { return CDisk::CreateDirectories("link\\a\\b").Succeeded(); }, false,
         true},
        {"CreateDirectories through a save link", [] { return CDisk::CreateDirectories("save\\out\\a").Succeeded(); },
         false, true},
        {"ListDirectory of a link", [] { return !CDisk::ListDirectory("link").empty(); }, false, true},
        {"Exists through a link", [] { return CDisk::Exists("link\\victim.txt"); }, false, true},
        {"IsDirectory of a link", [] { return CDisk::IsDirectory("link\\dir"); }, false, true},
        {"GetModificationTime through a link", [] { return CDisk::GetModificationTime("abs\\victim.txt") >= 0; }, false,
         true},
        // A FIFO is there (looking at it never opens it), but it is no file to read.
        {"Exists of a FIFO", [] { return CDisk::Exists("img.png") && !CDisk::IsDirectory("img.png"); }, true, false},
        {"archive index through a link", [] { return !CPackArchive::Instance().LoadIndex("link\\a.pfs", false); },
         false, true},
        {"archive handle through a link",
         [] { return CArchiveHandleCache(4).Open(CDisk::ToNative("link\\a.pfs")) != nullptr; }, false, true},
        {"packed file of a FIFO",
         [] {
             CPackFile f;
             return !f.Open("img.png");
         },
         false, true},
        {"packed file of a file link",
         [] {
             CPackFile f;
             return !f.Open("direct.iet");
         },
         false, true},
        {"whole-file read of a FIFO",
         [] {
             CFile f;
             std::string text;
             return !f.Open("img.png") && ReadWholeFile(f, text).Succeeded();
         },
         false, true},
    };
    Check(cases);
}

TEST_P(Beneath, LinksStayingInsideKeepWorking)
{
    std::vector<SCase> cases = {
        {"OpenRead through an inside link",
         [] {
             FILE* f = CDisk::OpenRead("inlink\\inner.txt");
             return f && !std::fclose(f);
         },
         true, false},
        {"OpenRead of a link climbing and coming back",
         [] {
             FILE* f = CDisk::OpenRead("roundabout.txt");
             return f && !std::fclose(f);
         },
         true, false},
        {"OpenDescriptor create through an inside link",
         [] { return Closed(CDisk::OpenDescriptor("inlink\\made.txt", O_WRONLY | O_CREAT)); }, true, false},
        {"WriteFileAtomic through an inside link",
         [] { return Written("inlink\\new.txt") && CDisk::Exists("sub\\new.txt"); }, true, false},
        {"RemoveFile through an inside link",
         [] { return CDisk::RemoveFile("inlink\\inner.txt").Succeeded() && !CDisk::Exists("sub\\inner.txt"); }, true,
         false},
        {"RenameFile through an inside link",
         [] {
             return CDisk::RenameFile("inlink\\inner.txt", "sub\\moved.txt").Succeeded()
                    && CDisk::Exists("sub\\moved.txt");
         },
         true, false},
        {"RenameFile in the save folder", [] { return CDisk::RenameFile("save\\s.dat", "save\\t.dat").Succeeded(); },
         true, false},
        {"CreateDirectories through an inside link",
         [] { return CDisk::CreateDirectories("inlink\\a\\b").Succeeded() && CDisk::IsDirectory("sub\\a\\b"); }, true,
         false},
        {"ListDirectory of an inside link",
         [] { return CDisk::ListDirectory("inlink") == std::vector<std::string>{"inner.txt"}; }, true, false},
        {"IsDirectory of an inside link", [] { return CDisk::IsDirectory("inlink"); }, true, false},
        {"whole-file read through an inside link",
         [] {
             CFile f;
             std::string text;
             return !f.Open("inlink\\inner.txt") && ReadWholeFile(f, text).Succeeded() && text == "inner";
         },
         true, false},
    };
    Check(cases);
}

// The save folder the player names may itself be a link (to another disk, say);
// it is the root, so what lies under it is reached through it. A save folder
// inside the game folder is part of the game: a link there leading out is refused.
TEST_P(Beneath, SaveFolderGivenAsALink)
{
    fs::create_directories(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "savelink");
    CDynamicVariables::Instance().SetString("SaveDataPath", CDisk::FromNative((m_dir / "savelink").string()));
    EXPECT_FALSE(CDisk::CreateDirectories(CDisk::FromNative((m_dir / "savelink" / "a").string())).Failed());
    EXPECT_FALSE(
        CDisk::WriteFileAtomic(CDisk::FromNative((m_dir / "savelink" / "a" / "s.dat").string()), "x", 1).Failed());
    EXPECT_EQ(Slurp(m_dir / "elsewhere" / "a" / "s.dat"), "x");
    const int fd = CDisk::OpenDescriptor(CDisk::FromNative((m_dir / "savelink" / "a" / "s.dat").string()), O_RDONLY);
    EXPECT_GE(fd, 0);
    Closed(fd);

    const auto before = Snapshot(m_dir / "outside");
    CDynamicVariables::Instance().SetString("SaveDataPath",
                                            CDisk::FromNative((m_dir / "game" / "save" / "out").string()));
    m_errors = 0;
    EXPECT_TRUE(CDisk::WriteFileAtomic(CDisk::FromNative((m_dir / "game" / "save" / "out" / "n.dat").string()), "x", 1)
                    .Failed());
    EXPECT_FALSE(CDisk::IsDirectory(CDisk::FromNative((m_dir / "game" / "save" / "out").string())));
    EXPECT_GT(m_errors, 0);
    EXPECT_EQ(Snapshot(m_dir / "outside"), before);
}

// A link loop ends with ELOOP; a name climbing above the root through a link is EXDEV.
TEST_P(Beneath, LoopsAndClimbsEndWithAnError)
{
    fs::create_symlink("loop2", m_dir / "game" / "loop1");
    fs::create_symlink("loop1", m_dir / "game" / "loop2");
    const int root = CBeneath::OpenRoot((m_dir / "game").string());
    ASSERT_GE(root, 0);
    EXPECT_EQ(CBeneath::Open(root, "loop1", O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(CBeneath::Open(root, "sub/../../outside/victim.txt", O_RDONLY), -1);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(CBeneath::Open(root, "/etc/passwd", O_RDONLY), -1);
    EXPECT_EQ(errno, EXDEV);
    const int inner = CBeneath::Open(root, "inlink/../sub/./inner.txt", O_RDONLY);
    EXPECT_GE(inner, 0);
    Closed(inner);
    ::close(root);
}

INSTANTIATE_TEST_SUITE_P(BothWays, Beneath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Openat2"; });

} // namespace
