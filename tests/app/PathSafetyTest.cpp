// Scripts and settings that name files outside the game and save folders, run
// through the engine program headless: every such name is refused with a log line
// naming it, nothing outside is read, written or deleted, and the game goes on.
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ソフト in Shift_JIS; the trail byte of ソ is a backslash.
const std::string kSoftSjis = "\x83\x5C\x83\x74\x83\x67";

class PathSafetyTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        fs::create_directories(tmp + "/game/" + kSoftSjis);
    }
    // Runs the game folder tmp/game; saveDir empty leaves the save folder to SAVEPATH.
    int Run(const std::string& saveDir)
    {
        return RunEngine(tmp + "/game",
                         "-frames 10" + (saveDir.empty() ? std::string() : " -savedir '" + tmp + "/" + saveDir + "'"));
    }
    // The number of log lines that name `path` and say it was refused.
    int Refusals(const std::string& path) const
    {
        std::istringstream in(Read("log.txt"));
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            count += line.find("\"" + path + "\"") != std::string::npos && line.find("パス") != std::string::npos;
        return count;
    }
};

} // namespace

TEST_F(PathSafetyTest, ScriptNamesOutsideTheFoldersAreRefused)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    // Script text escapes a backslash as \\ (the trail byte of ソ is no escape).
    Write("game/main.iet", "[file command=delete target=\"" + kSoftSjis
                               + "\\\\..\\\\..\\\\victim.txt\"]\n"
                                 "[var name=f.ex system=file_exist file=\"../victim.txt\"]\n"
                                 "[var name=f.etc system=file_exist file=\"/etc/passwd\"]\n"
                                 "[var name=f.exs system=file_exist file=\"..\\\\..\\\\victim.txt\" save=1]\n"
                                 "[var name=f.crc system=file_crc file=\"../victim.txt\"]\n"
                                 "[var name=f.tm system=file_update_time file=\"../../victim.txt\" noexist=none]\n"
                                 "[lyc id=bg file=\"../outside.png\"]\n"
                                 "[takess]\n"
                                 "[savess file=\""
                               + tmp
                               + "/abs\"]\n"
                                 "[savess file=\"..\\\\..\\\\x\"]\n"
                                 "[savess file=\"inside\"]\n"
                                 "[call file=\"../x.iet\"]\n"
                                 "[jump file=\"../x.iet\"]\n"
                                 "[var name=f.end data=1]\n"
                                 "[stop]\n");
    Write("victim.txt", "keep");
    Write("x.png", "keep");
    Write("x.iet", "[var name=f.outside data=1][stop]\n");
    Write("outside.png", "not read");
    ASSERT_EQ(Run("a/save"), 0);

    EXPECT_EQ(Read("victim.txt"), "keep");
    EXPECT_EQ(Read("x.png"), "keep");
    EXPECT_FALSE(fs::exists(tmp + "/abs.png"));
    EXPECT_TRUE(fs::exists(tmp + "/a/save/inside.png")); // the same tag writes inside
    std::map<std::string, std::string> vars = Vars();
    EXPECT_EQ(vars["f.ex"], "0");
    EXPECT_EQ(vars["f.etc"], "0");
    EXPECT_EQ(vars["f.exs"], "0");
    EXPECT_EQ(vars["f.crc"], "");
    EXPECT_EQ(vars["f.tm"], "none");
    EXPECT_EQ(vars.count("f.outside"), 0u);
    EXPECT_EQ(vars["f.end"], "1"); // the engine went on

    // The log is UTF-8: ソフト there.
    EXPECT_EQ(Refusals("ソフト\\..\\..\\victim.txt"), 1) << Read("log.txt");
    EXPECT_EQ(Refusals("../victim.txt"), 2);
    EXPECT_EQ(Refusals("/etc/passwd"), 1);
    EXPECT_EQ(Refusals("..\\..\\victim.txt"), 1);
    EXPECT_EQ(Refusals("../../victim.txt"), 1);
    EXPECT_GE(Refusals("../outside.png"), 1);
    EXPECT_EQ(Refusals(tmp + "/abs.png"), 1);
    EXPECT_EQ(Refusals("..\\..\\x.png"), 1);
    EXPECT_GE(Refusals("../x.iet"), 2);
}

TEST_F(PathSafetyTest, SavePathClimbingOutFallsBackToTheGameFolder)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nSAVEPATH=..\\x\n");
    Write("game/main.iet", "[takess][savess file=shot][stop]\n");
    ASSERT_EQ(Run(""), 0);
    EXPECT_FALSE(fs::exists(tmp + "/x"));
    EXPECT_TRUE(fs::exists(tmp + "/game/shot.png"));
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("SAVEPATH \"..\\x\" is refused"), std::string::npos) << log;
    EXPECT_NE(log.find("save folder: " + tmp + "/game\n"), std::string::npos) << log;
}
