// Game folders made for Windows, run as they are: the one .exe program of the
// folder carries the game's archive appended, or has it beside it under its name;
// and a game folder the program is started in needs no naming.
#include "common/EngineRunTest.h"
#include "common/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using quorvel::test::CEngineRunTest;
using quorvel::test::kEngineProgram;
using quorvel::test::RunCommand;

const std::string kPackTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-pack";

// The start of a Windows program: "MZ" and the header words the appended archive's
// offset is written into. Any bytes would do for the engine; these are as shipped.
const std::string kWindowsProgram = "MZ" + std::string(62, '\0');

class WindowsGameFolder : public CEngineRunTest {
protected:
    // Packs a game whose main.iet records `from` into tmp/ARCHIVE (relative to tmp),
    // with extra quorvel-pack options.
    void Pack(const std::string& archive, const std::string& from, const std::string& options = "") const
    {
        const std::string src = tmp + "/src-" + from;
        std::filesystem::remove_all(src);
        std::filesystem::create_directories(std::filesystem::path(tmp + "/" + archive).parent_path());
        Write("src-" + from + "/main.iet", "[var name=f.from data=" + from + "]\n");
        Write("src-" + from + "/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n");
        ASSERT_EQ(RunCommand("'" + kPackTool + "' create " + options + " '" + tmp + "/" + archive + "' '" + src
                             + "' >/dev/null 2>&1"),
                  0)
            << archive;
    }
    void Append(const std::string& program, const std::string& archive) const
    {
        ASSERT_EQ(RunCommand("'" + kPackTool + "' append '" + tmp + "/" + program + "' '" + tmp + "/" + archive
                             + "' >/dev/null 2>&1"),
                  0)
            << program;
    }
    std::string Folder(const std::string& rel) const { return std::filesystem::canonical(tmp + "/" + rel).string(); }
};

} // namespace

TEST_F(WindowsGameFolder, TheProgramsArchiveComesFirstThenItsPfsThenRoot)
{
    struct Case {
        const char* what;
        std::vector<std::string> programs; // .exe files: NAME or NAME+ (carrying an archive)
        std::vector<std::string> pfs;      // .pfs files beside them, each its own game
        const char* from;                  // the archive whose game runs
        const char* archive;               // the file the log names
    } cases[] = {
        {"appended", {"Game.exe+"}, {"root.pfs"}, "Game.exe", "Game.exe"},
        {"appended before the named", {"Game.exe+"}, {"Game.pfs", "root.pfs"}, "Game.exe", "Game.exe"},
        {"named, any letter case", {"GAME.EXE"}, {"GAME.pfs", "root.pfs"}, "GAME.pfs", "GAME.pfs"},
        {"two programs", {"Game.exe+", "Config.exe"}, {"Game.pfs", "root.pfs"}, "root.pfs", "root.pfs"},
        {"no archive anywhere", {"Game.exe"}, {"root.pfs"}, "root.pfs", "root.pfs"},
        {"a folder named .exe is no program", {"Game.exe+", "Data.exe/"}, {"root.pfs"}, "Game.exe", "Game.exe"},
    };
    for (const Case& c : cases) {
        const std::string game = "game-" + std::to_string(&c - cases);
        for (const std::string& pfs : c.pfs)
            Pack(game + "/" + pfs, pfs);
        for (std::string program : c.programs) {
            if (program.back() == '/') {
                std::filesystem::create_directories(tmp + "/" + game + "/" + program);
                continue;
            }
            const bool carries = program.back() == '+';
            if (carries)
                program.pop_back();
            Write(game + "/" + program, kWindowsProgram);
            if (carries) {
                Pack("carried.pfs", program);
                Append(game + "/" + program, "carried.pfs");
            }
        }
        ASSERT_EQ(RunEngine(tmp + "/" + game, "-frames 3"), 0) << c.what;
        EXPECT_EQ(Vars()["f.from"], c.from) << c.what;
        const std::string log = Read("log.txt");
        EXPECT_NE(log.find("main archive: " + Folder(game) + "/" + c.archive + "\n"), std::string::npos)
            << c.what << "\n"
            << log;
        EXPECT_NE(log.find("client 320x240"), std::string::npos) << c.what; // system.ini from the same archive
    }
}

TEST_F(WindowsGameFolder, SplitVolumesBesideTheProgramAreMerged)
{
    // One entry an archive: main.iet in Game.pfs, system.ini in Game.pfs.000.
    Write("game/Game.exe", kWindowsProgram);
    Pack("game/Game.pfs", "volumes", "--volume-size 1");
    ASSERT_TRUE(std::filesystem::exists(tmp + "/game/Game.pfs.000"));
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 3"), 0);
    EXPECT_EQ(Vars()["f.from"], "volumes");
    EXPECT_NE(Read("log.txt").find("client 320x240"), std::string::npos) << Read("log.txt");
}

TEST_F(WindowsGameFolder, StartedInsideTheGameFolderWithoutNamingIt)
{
    Write("game/Game.exe", kWindowsProgram);
    Pack("carried.pfs", "inside");
    Append("game/Game.exe", "carried.pfs");
    const auto runIn = [&](const std::string& folder) {
        return RunCommand("cd '" + tmp + "/" + folder + "' && '" + kEngineProgram + "' -headless -frames 3 -log '" + tmp
                          + "/log.txt' -vars '" + tmp + "/vars.txt' 2>/dev/null");
    };
    ASSERT_EQ(runIn("game"), 0) << Read("log.txt");
    EXPECT_EQ(Vars()["f.from"], "inside");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("game folder: " + Folder("game") + " (the current directory)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("main archive: " + Folder("game") + "/Game.exe\n"), std::string::npos) << log;

    // A folder with no game in it leaves the program's folder (the build folder,
    // which holds none either): the start fails and the log says why.
    Write("elsewhere/notes.txt", "");
    EXPECT_EQ(runIn("elsewhere"), 1);
    log = Read("log.txt");
    EXPECT_NE(log.find(" (the program's folder: no game found there or in the current directory)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("main archive: none, files are read from the game folder\n"), std::string::npos) << log;
}
