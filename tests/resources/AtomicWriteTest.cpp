// Whole-file writes through a temporary file renamed over the target: a writer
// killed at any moment leaves the old or the new content, never a broken file, and
// the next writer removes what the killed one left; a failing step leaves the
// target as it was and says why; the temporary file is never made through a link;
// and the engine program writes its screenshots that way.
#include "common/EngineRunTest.h"
#include "resources/AtomicFile.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

uint64_t Fnv(const char* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}

// Content that checks itself: "QVAW", the payload's length and its hash, then the
// payload.
std::string Checked(size_t payload, uint32_t seed)
{
    std::string s(20 + payload, '\0');
    std::minstd_rand gen(seed | 1);
    for (size_t i = 20; i < s.size(); ++i)
        s[i] = static_cast<char>(gen());
    uint64_t length = payload;
    uint64_t hash = Fnv(s.data() + 20, payload);
    std::memcpy(s.data(), "QVAW", 4);
    std::memcpy(s.data() + 4, &length, 8);
    std::memcpy(s.data() + 12, &hash, 8);
    return s;
}

bool Verifies(const std::string& s)
{
    uint64_t length = 0;
    uint64_t hash = 0;
    if (s.size() < 20 || s.compare(0, 4, "QVAW") != 0)
        return false;
    std::memcpy(&length, s.data() + 4, 8);
    std::memcpy(&hash, s.data() + 12, 8);
    return length == s.size() - 20 && hash == Fnv(s.data() + 20, s.size() - 20);
}

// A process id that surely belongs to no process: a child that has ended and been
// reaped.
pid_t DeadPid()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class AtomicWriteTest : public quorvel::test::CEngineRunTest {
protected:
    // The engine path of a name in the test folder.
    std::string Engine(const std::string& rel) const { return CDisk::FromNative(tmp + "/" + rel); }
    // Temporary files of any target in a folder of the test folder.
    size_t TempCount(const std::string& rel = "") const
    {
        size_t count = 0;
        for (const auto& e : fs::directory_iterator(tmp + "/" + rel))
            count += e.path().filename().string().find(".tmp-") != std::string::npos;
        return count;
    }
};

// Returns a fixed name for the first `planted` tries, then the usual ones.
class CPlantedNames : public CAtomicFile {
public:
    CPlantedNames(std::string fixed, unsigned planted) : m_fixed(std::move(fixed)), m_planted(planted) {}
    unsigned tries = 0;

protected:
    std::string TempName(const std::string& name, unsigned attempt) override
    {
        ++tries;
        return attempt < m_planted ? m_fixed : CAtomicFile::TempName(name, attempt);
    }

private:
    std::string m_fixed;
    unsigned m_planted;
};

} // namespace

TEST_F(AtomicWriteTest, KilledWritersLeaveAGoodTargetAndTheirLeftoversGoWithTheNextWriter)
{
    const std::string target = Engine("save.dat");
    ASSERT_FALSE(CDisk::WriteFileAtomic(target, Checked(10, 1).data(), 30).Failed());
    std::mt19937 rng(20240611);
    size_t mostLeft = 0;
    int changes = 0;
    std::string last = Read("save.dat");
    for (int run = 0; run < 100; ++run) {
        const uint32_t seed = rng();
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Sizes from a few bytes to 2 MiB, about evenly spread over the scales;
            // a byte down the pipe after each finished write.
            std::mt19937 own(seed);
            for (;;) {
                const size_t scale = size_t(1) << (own() % 21);
                const std::string bytes = Checked(scale + own() % scale, own());
                if (CDisk::WriteFileAtomic(target, bytes.data(), bytes.size()).Failed()
                    || ::write(done[1], "w", 1) != 1)
                    ::_exit(3);
            }
        }
        ::close(done[1]);
        // Every other writer is killed only after it finished a write, so the
        // target does change; the others may die before their first.
        char byte = 0;
        if (run % 2) {
            ASSERT_EQ(::read(done[0], &byte, 1), 1);
        }
        ::usleep(rng() % 20000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(done[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a write failed in run " << run;
        const std::string now = Read("save.dat");
        ASSERT_TRUE(Verifies(now)) << "broken target after run " << run << " (" << now.size() << " bytes)";
        changes += now != last;
        last = now;
        mostLeft = std::max(mostLeft, TempCount());
    }
    EXPECT_GE(changes, 50);
    // At most the killed writer's file and one of a writer killed before it could
    // clean up; never a growing heap.
    EXPECT_LE(mostLeft, 2u);
    ASSERT_FALSE(CDisk::WriteFileAtomic(target, "QVAW", 4).Failed());
    EXPECT_EQ(TempCount(), 0u);
}

TEST_F(AtomicWriteTest, ConcurrentWritersInOneProcessNeverShareATemporaryFile)
{
    std::vector<std::thread> writers;
    std::vector<int> failures(4, 0);
    for (uint32_t t = 0; t < failures.size(); ++t)
        writers.emplace_back([&, t] {
            // The native path: the disk layer's lookup belongs to the engine thread.
            for (uint32_t i = 0; i < 40; ++i) {
                const std::string bytes = Checked(1000 + 997 * i, t * 100 + i);
                failures[t] += CAtomicFile().Write(tmp + "/system.dat", bytes.data(), bytes.size()).Failed();
            }
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_TRUE(Verifies(Read("system.dat")));
    EXPECT_EQ(TempCount(), 0u);
}

TEST_F(AtomicWriteTest, AFailedStepLeavesTheTargetAsItWasAndSaysWhy)
{
    struct Case {
        const char* what;
        const char* target; // below the test folder
        int error;          // the reason expected in the message
    };
    const Case cases[] = {
        {"read-only folder", "locked/save.dat", EACCES},
        {"target is a folder", "folder", EISDIR},
        {"missing folder", "none/save.dat", ENOENT},
    };
    Write("locked/save.dat", "old");
    fs::create_directories(tmp + "/folder/inner");
    ::chmod((tmp + "/locked").c_str(), 0555);
    const bool rootWritesAnyway = ::access((tmp + "/locked").c_str(), W_OK) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error == EACCES && rootWritesAnyway)
            continue; // this user writes into read-only folders (root): nothing to see
        CStatus written = CDisk::WriteFileAtomic(Engine(c.target), "new", 3);
        EXPECT_TRUE(written.Failed());
        const std::string& why = written.Reason();
        EXPECT_NE(why.find(std::strerror(c.error)), std::string::npos) << why;
        const std::string folder = fs::path(tmp + "/" + c.target).parent_path().string();
        if (fs::exists(folder)) {
            EXPECT_EQ(TempCount(folder.substr(tmp.size())), 0u);
        }
    }
    EXPECT_EQ(Read("locked/save.dat"), "old");
    EXPECT_TRUE(fs::is_directory(tmp + "/folder/inner"));
    // Callers that do not ask why still get the failure.
    EXPECT_TRUE(CDisk::WriteFileAtomic(Engine("folder"), "new", 3).Failed());
}

TEST_F(AtomicWriteTest, ALinkAtTheTemporaryNameIsNeverFollowed)
{
    Write("outside/victim", "keep");
    const std::string planted = CAtomicFile::TempPrefix("save.dat") + "1-1-00000000";
    struct Case {
        const char* what;
        const char* pointsTo; // below the test folder
        unsigned planted;     // tries that get the planted name
        bool fails;
    };
    const Case cases[] = {
        {"link to a file", "outside/victim", 1, false},
        {"dangling link", "outside/made", 3, false},
        {"every name taken", "outside/victim", CAtomicFile::kMaxAttempts, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("save.dat", "old");
        fs::remove(tmp + "/" + planted);
        fs::create_symlink(tmp + "/" + c.pointsTo, tmp + "/" + planted);
        CPlantedNames writer(planted, c.planted);
        const std::string bytes = std::string("new: ") + c.what;
        CStatus written = writer.Write(tmp + "/save.dat", bytes.data(), bytes.size());
        EXPECT_EQ(written.Failed(), c.fails) << written.Reason();
        EXPECT_EQ(Read("save.dat"), c.fails ? "old" : bytes);
        EXPECT_EQ(writer.tries, c.fails ? CAtomicFile::kMaxAttempts : c.planted + 1);
        EXPECT_TRUE(fs::is_symlink(tmp + "/" + planted));
        if (c.fails) {
            EXPECT_NE(written.Reason().find(std::strerror(EEXIST)), std::string::npos) << written.Reason();
        }
    }
    EXPECT_EQ(Read("outside/victim"), "keep");
    EXPECT_FALSE(fs::exists(tmp + "/outside/made"));
}

TEST_F(AtomicWriteTest, OnlyTheTargetsOwnLeftoversOfEndedWritersAreRemoved)
{
    const std::string dead = std::to_string(DeadPid());
    const std::string alive = std::to_string(::getpid());
    Write("outside/victim", "keep");
    struct Case {
        std::string name;
        enum {
            KIND_FILE,
            KIND_LINK,
            KIND_FOLDER
        } kind;
        bool removed;
    };
    const Case cases[] = {
        {".save.dat.tmp-" + dead + "-3-0badf00d", Case::KIND_FILE, true},
        {".save.dat.tmp-" + dead + "-0-1", Case::KIND_FILE, true},
        {".save.dat.tmp-" + alive + "-3-0badf00d", Case::KIND_FILE, false}, // a writer still at work
        {".other.dat.tmp-" + dead + "-3-0badf00d", Case::KIND_FILE, false}, // another target
        {".save.dat.tmp-" + dead + "-3-0badf00d.bak", Case::KIND_FILE, false},
        {".save.dat.tmp-" + dead + "-3-", Case::KIND_FILE, false},
        {".save.dat.tmp-0" + dead + "-3-1", Case::KIND_FILE, false},
        {".save.dat.tmp-" + dead + "-x-1", Case::KIND_FILE, false},
        {"save.dat.tmp" + dead, Case::KIND_FILE, false},
        {".save.dat.tmp-" + dead + "-4-00000000", Case::KIND_LINK, false},
        {".save.dat.tmp-" + dead + "-5-00000000", Case::KIND_FOLDER, false},
    };
    for (const Case& c : cases) {
        if (c.kind == Case::KIND_FILE)
            Write(c.name, "left");
        else if (c.kind == Case::KIND_LINK)
            fs::create_symlink(tmp + "/outside/victim", tmp + "/" + c.name);
        else
            fs::create_directories(tmp + "/" + c.name);
    }
    ASSERT_FALSE(CDisk::WriteFileAtomic(Engine("save.dat"), "new", 3).Failed());
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(tmp + "/" + c.name)), c.removed) << c.name;
    EXPECT_EQ(Read("outside/victim"), "keep");
    EXPECT_EQ(Read("save.dat"), "new");
}

TEST_F(AtomicWriteTest, NewFilesGetTheUsualPermissionsAndExistingNamesAreFoundWithoutCase)
{
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        const mode_t before = ::umask(mask);
        const std::string name = "mode" + std::to_string(mask);
        const bool failed = CDisk::WriteFileAtomic(Engine(name), "x", 1).Failed();
        ::umask(before);
        ASSERT_FALSE(failed);
        struct stat st;
        ASSERT_EQ(::stat((tmp + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
    }

    // An existing file in another letter case is replaced, and a new file goes into
    // its folder found the same way.
    Write("Saves/SAVE.DAT", "old");
    ASSERT_FALSE(CDisk::WriteFileAtomic(Engine("saves/save.dat"), "new", 3).Failed());
    ASSERT_FALSE(CDisk::WriteFileAtomic(Engine("SAVES/global.dat"), "g", 1).Failed());
    EXPECT_EQ(Read("Saves/SAVE.DAT"), "new");
    EXPECT_FALSE(fs::exists(tmp + "/saves"));
    EXPECT_EQ(Read("Saves/global.dat"), "g");
    EXPECT_EQ(TempCount("Saves"), 0u);
}

TEST_F(AtomicWriteTest, TheEngineWritesScreenshotsThroughATemporaryFile)
{
    // An earlier run was killed while writing the screenshot; the file it replaces
    // exists in another letter case.
    const std::string stale = CAtomicFile::TempPrefix("SHOT.PNG") + std::to_string(DeadPid()) + "-7-deadbeef";
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    Write("game/main.iet", "[takess][savess file=shot][var name=f.end data=1][stop]\n");
    Write("save/SHOT.PNG", "old");
    Write("save/" + stale, "half a picture");
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 5 -savedir '" + tmp + "/save'"), 0);
    EXPECT_EQ(Read("save/SHOT.PNG").substr(0, 4), "\x89PNG");
    EXPECT_FALSE(fs::exists(tmp + "/save/shot.png"));
    EXPECT_FALSE(fs::exists(tmp + "/save/" + stale));
    EXPECT_EQ(TempCount("save"), 0u);
    EXPECT_EQ(Vars()["f.end"], "1");
}

TEST_F(AtomicWriteTest, TheEngineSaysWhenAScreenshotCannotBeWrittenAndGoesOn)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    Write("game/main.iet", "[takess][savess file=shot][var name=f.end data=1][stop]\n");
    fs::create_directories(tmp + "/locked");
    ::chmod((tmp + "/locked").c_str(), 0555);
    if (::access((tmp + "/locked").c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user writes into read-only folders";
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 5 -savedir '" + tmp + "/locked'"), 0);
    EXPECT_NE(Read("log.txt").find("[savess file=\"shot.png\"] ファイルを書き込めませんでした"), std::string::npos)
        << Read("log.txt");
    EXPECT_EQ(Vars()["f.end"], "1");
    EXPECT_TRUE(fs::is_empty(tmp + "/locked"));
}
