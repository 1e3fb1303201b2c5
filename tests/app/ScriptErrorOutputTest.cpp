// Script errors on standard error, through the engine program: with the file
// and line they name, in UTF-8 whatever the game's character set, once even
// when the log itself is standard error, and not at all with -quiet (the log
// still has them).
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScriptErrorOutputTest : public quorvel::test::CEngineRunTest {
protected:
    // Runs the game of tmp/game headless with the switches; standard error in err.
    int Run(const std::string& args, std::string& err) const
    {
        const std::string command = "'" + quorvel::test::kEngineProgram + "' '" + tmp + "/game' -headless -savedir '"
                                    + tmp + "/save' " + args + " 2>'" + tmp + "/stderr.txt'";
        const int status = std::system(command.c_str());
        err = Read("stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(ScriptErrorOutputTest, ErrorsReachStandardErrorWithTheirPlace)
{
    // A Shift_JIS game (the default): an unknown tag, a tag the parser refuses
    // (lyc without its file) and an error of a macro file called from line 4.
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    Write("game/main.iet", "[var name=f.a data=1]\n[bogus x=1]\n[lyc id=1]\n[mac]\n[stop]\n");
    Write("game/macro.iet", "*mac\n[alsobogus]\n[return]\n");
    const std::string unknown = "main.iet(2): [bogus] 未知のタグ、または未定義のマクロです。\n";
    const std::string refused = "main.iet(3): [ERROR] タグ lyc の必須パラメータ file";
    const std::string inMacro = "macro.iet(2): [alsobogus]";
    const std::string log = "-log '" + tmp + "/log.txt'";
    struct Case {
        std::string args;
        size_t times; // each error on standard error
    } cases[] = {
        {"-frames 3", 1},
        {"-frames 3 " + log, 1},
        {"-frames 3 -log -", 1}, // the log's own line, not one more
        {"-frames 3 -quiet " + log, 0},
        {"-quiet -frames 3", 0},
    };
    for (const Case& c : cases) {
        std::string err;
        ASSERT_EQ(Run(c.args, err), 0) << c.args;
        for (const std::string& error : {unknown, refused, inMacro})
            EXPECT_EQ(Count(err, error), c.times) << c.args << ": " << error << "\n" << err;
        if (c.times == 0) {
            EXPECT_EQ(err, "") << c.args;
        }
        // On the terminal a line stands alone: the program's name, then the place,
        // without the log's indentation by call depth.
        if (c.times == 1 && c.args.find("-log -") == std::string::npos) {
            EXPECT_EQ(Count(err, "quorvel: " + unknown), 1u) << err;
            EXPECT_EQ(Count(err, "\nquorvel: " + inMacro), 1u) << err;
        }
    }
    // -quiet keeps them in the log.
    EXPECT_NE(Read("log.txt").find("main.iet(2): [bogus] 未知のタグ"), std::string::npos);
}

TEST_F(ScriptErrorOutputTest, QuietDoesNotSilenceABadCommandLine)
{
    Write("game/main.iet", "[stop]\n");
    std::string err;
    EXPECT_EQ(Run("-quiet -frames x", err), 2);
    EXPECT_EQ(err, "quorvel: command line: -frames needs a frame count, not \"x\"\n");
}
