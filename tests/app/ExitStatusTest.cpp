// The command-line conventions of the engine program and the tools, run as a user
// runs them: --help and --version on standard output with status 0, a failed
// start or failed work with status 1 and its reason on standard error, a bad
// command line with status 2 and one line on standard error saying what is wrong.
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const std::string kBin = std::string(QUORVEL_BINARY_DIR);

class ExitStatusTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
        Write("game/main.iet", "@\n");
        Write("empty/.keep", "");
    }

    // Runs a program of the build folder with arguments; returns the exit status,
    // what it wrote to standard output and to standard error.
    int Run(const std::string& program, const std::string& args, std::string& out, std::string& err) const
    {
        std::string command = "cd '" + tmp + "' && '" + kBin + "/" + program + "' " + args + " >'" + tmp
                              + "/stdout.txt' 2>'" + tmp + "/stderr.txt'";
        int status = std::system(command.c_str());
        out = Read("stdout.txt");
        err = Read("stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

size_t Lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST_F(ExitStatusTest, HelpAndVersionOfEveryProgram)
{
    for (std::string program : {"quorvel", "quorvel-font", "quorvel-pack"}) {
        for (const char* help : {"--help", "-h"}) {
            std::string out, err;
            EXPECT_EQ(Run(program, help, out, err), 0) << program << " " << help;
            EXPECT_EQ(out.rfind("usage: " + program, 0), 0u) << program << " " << help << ": " << out;
            EXPECT_NE(out.find("Exit status: 0"), std::string::npos) << out;
            EXPECT_EQ(err, "") << program;
        }
        std::string out, err;
        EXPECT_EQ(Run(program, "--version", out, err), 0) << program;
        EXPECT_EQ(out, program + " " + QUORVEL_VERSION + "\n");
    }
    // Help wins over whatever else the line holds, a run included.
    std::string out, err;
    EXPECT_EQ(Run("quorvel", "game -headless -frames abc -h", out, err), 0);
    EXPECT_EQ(out.rfind("usage: quorvel", 0), 0u) << out;
}

TEST_F(ExitStatusTest, EngineExitStatuses)
{
    Write("bad-input.txt", "1 move 1 1\n2 bogus\n3 click x y\n");
    struct Case {
        std::string args;
        int status;
        std::string stderrHas; // one line that names the fault
    } cases[] = {
        // A normal end, with the renderer and screen-saver switches all accepted.
        {"game -headless -frames 3", 0, ""},
        {"game -headless -frames 3 -fsr /s /c:1234 -seed 5", 0, ""},
        {"game -headless -frames 3 /p 1234", 0, ""},
        // Bad input-script lines are reported with their line numbers and skipped.
        {"game -headless -frames 3 -input bad-input.txt", 0, "bad-input.txt(2): input script: unknown event 'bogus'"},
        // Usage errors.
        {"game -headless -frames abc", 2, "-frames needs a frame count, not \"abc\""},
        {"game -headless -frames 3 -bogus", 2, "unknown switch -bogus"},
        {"game -headless -frames 3 -redraw sometimes", 2, "-redraw takes always or changed"},
        {"game -headless -frames 3 -present sideways", 2, "-present takes surface, texture or auto"},
        {"game -headless -frames 3 --frames 3", 2, "unknown switch --frames"},
        {"game -headless -frames 3 -input missing.txt", 2, "the input script missing.txt cannot be read"},
        {"no-such-game -headless -frames 3", 2, "the game folder no-such-game does not exist"},
        {"game/main.iet -headless -frames 3", 2, "the game folder game/main.iet is not a folder"},
        {"game -headless -frames 3 -log '" + tmp + "/log.txt' -seed x", 2, "-seed needs a number, not \"x\""},
        // The engine cannot start: the box, and the reason on standard error too,
        // also when the log goes to a file.
        {"empty -headless -frames 3", 1, "cannot start: boot script \"main.iet\" cannot be opened"},
        {"empty -headless -frames 3 -log '" + tmp + "/log.txt'", 1,
         "cannot start: boot script \"main.iet\" cannot be opened"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(Run("quorvel", c.args, out, err), c.status) << c.args << "\n" << err;
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << c.args << "\n" << err;
        if (c.status == 2) {
            EXPECT_EQ(Lines(err), 1u) << c.args << "\n" << err;
        }
        if (c.status == 1) {
            EXPECT_NE(err.find("message box [OK (error)] \"起動エラー\""), std::string::npos) << err;
        }
        if (c.status == 0 && c.stderrHas.empty()) {
            EXPECT_EQ(err, "") << c.args;
        }
    }
    // The input script's faults are in the log too, with their line numbers.
    std::string out, err;
    ASSERT_EQ(Run("quorvel", "game -headless -frames 3 -input bad-input.txt -log log.txt", out, err), 0);
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("bad-input.txt(2): input script: unknown event 'bogus'"), std::string::npos) << log;
    EXPECT_NE(log.find("bad-input.txt(3): input script: bad coordinates"), std::string::npos) << log;
    EXPECT_NE(log.find("ended after 3 frames"), std::string::npos) << log;
}

TEST_F(ExitStatusTest, WithoutADisplayTheStartEndsWithOneLine)
{
    // SDL's invisible drivers are never picked unless asked for: with no display,
    // or one named that is not there, the engine ends at once, saying how to play
    // without a window.
    for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                            "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:97"}) {
        const std::string command = "cd '" + tmp + "' && " + env + " timeout 20 '" + kBin
                                    + "/quorvel' game -frames 600 >/dev/null 2>'" + tmp + "/stderr.txt'";
        const int status = std::system(command.c_str());
        const std::string err = Read("stderr.txt");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << env << "\n" << err;
        EXPECT_NE(err.find("no display to open a window on"), std::string::npos) << err;
        EXPECT_NE(err.find("run with -headless"), std::string::npos) << err;
        EXPECT_EQ(err.find("ALSA"), std::string::npos) << err;
    }
}

TEST_F(ExitStatusTest, ToolExitStatuses)
{
    Write("src/a.txt", "a");
    Write("not-an-archive.pfs", "plain text");
    struct Case {
        const char* program;
        const char* args;
        int status;
        const char* stderrHas;
    } cases[] = {
        {"quorvel-pack", "create out.pfs src", 0, ""},
        {"quorvel-pack", "list not-an-archive.pfs", 1, "not a pack archive"},
        {"quorvel-pack", "list missing.pfs", 1, "missing.pfs"},
        {"quorvel-pack", "list", 2, "usage:"},
        {"quorvel-pack", "frobnicate x", 2, "usage:"},
        {"quorvel-pack", "create --bogus out.pfs src", 2, "unknown option --bogus"},
        {"quorvel-font", "list not-an-archive.pfs", 1, "is no pre-rendered font file"},
        {"quorvel-font", "list missing.rft", 1, "cannot read missing.rft"},
        {"quorvel-font", "build 'ＭＳ ゴシック' abc out.rft", 2, "SIZE must be a number from 1 to 255, not \"abc\""},
        {"quorvel-font", "build 'ＭＳ ゴシック' 20 out.rft --color", 2, "--color takes a colour"},
        {"quorvel-font", "build 'ＭＳ ゴシック' 20 out.rft --bogus", 2, "unknown or incomplete option \"--bogus\""},
        {"quorvel-font", "", 2, "usage:"},
        {"quorvel-font", "frobnicate", 2, "unknown command \"frobnicate\""},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(Run(c.program, c.args, out, err), c.status) << c.program << " " << c.args << "\n" << err;
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << c.program << " " << c.args << "\n" << err;
    }
}
