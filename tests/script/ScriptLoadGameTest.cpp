// Script files a game ships, through the engine program: NUL bytes inside a script
// are reported and skipped, and scripts too large (as files, or parsed) are
// refused with a line in the log while the game goes on, the run's peak memory
// staying bounded.
#include "common/EngineRunTest.h"

#include "base/Limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class ScriptLoadGameTest : public CEngineRunTest {
protected:
    // The peak resident memory of a run (kB); -1 when it did not exit with status 0.
    long PeakKb(const std::string& args) const
    {
        const SMeasuredRun run = RunMeasured(args);
        return run.status == 0 ? run.peakRssKb : -1;
    }
    void Game(const std::string& script) const
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", script);
    }
};

} // namespace

TEST_F(ScriptLoadGameTest, NulByteIsReportedWithFileAndLineAndTheScriptRunsOn)
{
    using namespace std::string_literals;
    Game("[var name=f.a data=1]\n[var name=f.b\0 data=2]\n\0[var name=f.c data=3]\n"s);
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 5"), 0);
    EXPECT_EQ(Vars()["f.a"], "1");
    EXPECT_EQ(Vars()["f.b"], "2");
    EXPECT_EQ(Vars()["f.c"], "3");
    EXPECT_NE(Read("log.txt").find("main.iet(2): a NUL byte is not script text and is skipped (2 in this file, "
                                   "the first on this line)"),
              std::string::npos)
        << Read("log.txt");
}

TEST_F(ScriptLoadGameTest, LargeScriptsAreRefusedAndMemoryStaysBounded)
{
    // Four 60 MB scripts (sparse files: the size alone refuses them), and one under
    // the size cap made of tiny tags whose parsed form would pass the memory
    // budget. Each call is refused with a line in the log; the game goes on.
    std::string script;
    for (int i = 0; i < 4; ++i) {
        Write("game/big" + std::to_string(i) + ".iet", "");
        std::filesystem::resize_file(tmp + "/game/big" + std::to_string(i) + ".iet", 60u << 20);
        script += "[call file=big" + std::to_string(i) + ".iet]\n";
    }
    std::string dense;
    dense.reserve(kMaxScriptFileBytes);
    while (dense.size() + 3 <= kMaxScriptFileBytes - 1)
        dense += "[t]";
    Write("game/dense.iet", dense);
    Game(script + "[call file=dense.iet]\n[var name=f.after data=1]\n");
    const long peakKb = PeakKb("-frames 5");
    EXPECT_EQ(Vars()["f.after"], "1");
    const std::string log = Read("log.txt");
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(log.find("big" + std::to_string(i) + ".iet: the script is 62914560 bytes, more than the "
                           + std::to_string(kMaxScriptFileBytes) + " a script may have; it is not loaded"),
                  std::string::npos)
            << log;
    EXPECT_NE(log.find("dense.iet: the script is not loaded: with it the scripts loaded would take more than"),
              std::string::npos)
        << log;
    // The budget, the text and the engine's own memory; without the caps the four
    // 60 MB scripts alone took over 2 GB.
    ASSERT_GT(peakKb, 0);
    EXPECT_LT(peakKb, long(kScriptStoreBudgetBytes / 1024) + 400L * 1024);
    std::printf("[ measured ] peak RSS %ld MB\n", peakKb / 1024);
}
