/*
 * Checks how command-line text becomes a map of switches and numbered positionals, that arguments
 * joined from an argv parse back to the same map, and how SLaunchOptions reads that map into its
 * fields. Bad values must fail with a one-line reason that names the first fault, while
 * screen-saver and help forms must pass. A switch's value is the next word that is not itself a
 * switch; any other word gets the next free number, from "0".
 */
#include "app/CommandLine.h"
#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(CommandLine, ParsesSwitchesAndPositionals)
{
    struct Case {
        const char* text;
        CommandLineMap expected;
    };
    // Worked readings: "/k 1 /k 2" keeps only the later value, 2; "/c:1234" stays whole as one
    // key; a quote never closed runs to the end of the line, switch signs included; a closing
    // quote ends the word, so "\"a\"b" gives x=a and a positional "b"; "\"\"" is an empty value,
    // not a missing one.
    const Case cases[] = {
        {"", {}},
        {"   ", {{"0", ""}}},
        {"/s", {{"s", ""}}},
        {"/p 1234", {{"p", "1234"}}},
        {"-fsr /x \"a b\"", {{"fsr", ""}, {"x", "a b"}}},
        {"word", {{"0", "word"}}},
        {"/c:1234", {{"c:1234", ""}}},
        {"/s /S", {{"s", ""}, {"S", ""}}},
        {"a b  'c d' e", {{"0", "a"}, {"1", "b"}, {"2", "c d"}, {"3", "e"}}},
        {"/x \"never closed", {{"x", "never closed"}}},
        {"'open to the end /y", {{"0", "open to the end /y"}}},
        {"/k 1 /k 2", {{"k", "2"}}},
        {"  /a   /b   v  ", {{"a", ""}, {"b", "v"}}},
        {"/q \"\" rest", {{"q", ""}, {"0", "rest"}}},
        {"-frames 600 -shot 600:f.png game", {{"frames", "600"}, {"shot", "600:f.png"}, {"0", "game"}}},
        {"/x 'it\"s'", {{"x", "it\"s"}}},
        {"/x \"a\"b", {{"x", "a"}, {"0", "b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCommandLine(c.text), c.expected) << "[" << c.text << "]";
}

TEST(CommandLine, JoinedShellArgumentsReadBackTheSame)
{
    // "my game" and "say \"hi\"" need quoting to stay one word, the empty argument must come back
    // as positional "2", and "-" after -log is read as its value.
    const char* argv[] = {"quorvel", "/tmp", "my game", "-log", "-", "/s", "/home/x/y", "", "-seed", "5", "say \"hi\""};
    int argc = static_cast<int>(sizeof argv / sizeof argv[0]);
    // The map compares equal only if JoinArguments quotes each argument so that ParseCommandLine
    // splits at the same places.
    CommandLineMap args = ParseCommandLine(JoinArguments(argc, argv));
    // "/tmp" exists and "/home/x/y" has a second slash: both are values, not switches.
    CommandLineMap expected = {{"0", "/tmp"}, {"1", "my game"}, {"log", "-"},       {"s", "/home/x/y"},
                               {"2", ""},     {"seed", "5"},    {"3", "say \"hi\""}};
    EXPECT_EQ(args, expected);
}

TEST(LaunchOptions, ReadsSwitchesAndRejectsBadValues)
{
    // The same options object is passed to every Parse below, so later checks read whatever each
    // call left in it.
    SLaunchOptions o;
    EXPECT_FALSE(SLaunchOptions::Parse(ParseCommandLine("-headless -frames 600 -shot 1:a.png,600:b/c.png -seed 42 "
                                                        "-savedir s -vars v.txt -log l.txt -audio-out o.wav -input i"),
                                       o)
                     .Failed());
    EXPECT_TRUE(o.headless);
    // Giving -frames also sets frameLimit, not only the count.
    EXPECT_TRUE(o.frameLimit);
    EXPECT_EQ(o.frames, 600u);
    ASSERT_EQ(o.shots.size(), 2u);
    EXPECT_EQ(o.shots[0].frame, 1u);
    EXPECT_EQ(o.shots[1].path, "b/c.png");
    EXPECT_TRUE(o.hasSeed);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.saveDir, "s");
    EXPECT_EQ(o.varsPath, "v.txt");
    EXPECT_EQ(o.logPath, "l.txt");
    EXPECT_EQ(o.audioOutPath, "o.wav");
    EXPECT_EQ(o.inputPath, "i");
    // Without -vars-every the interval stays 0, while the second parse needs -vars before it
    // accepts one.
    EXPECT_EQ(o.varsEvery, 0u);
    EXPECT_FALSE(o.quiet);
    EXPECT_FALSE(o.author);

    EXPECT_FALSE(
        SLaunchOptions::Parse(ParseCommandLine("-vars v.txt -vars-every 30 -quiet -author -start scene.iet:*top"), o)
            .Failed());
    EXPECT_EQ(o.varsEvery, 30u);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.author);
    EXPECT_EQ(o.startPlace, "scene.iet:*top");

    // Each bad line is refused with one line naming the first fault.
    const std::pair<const char*, const char*> bad[] = {
        {"-frames x", "-frames needs a frame count, not \"x\""},
        {"-frames 99999999999", "-frames needs a frame count"},
        {"-frames", "-frames needs a frame count, not \"\""},
        {"-shot 0:a.png", "-shot takes FRAME:PATH"},
        {"-shot nocolon", "-shot takes FRAME:PATH"},
        {"-shot 5:", "-shot takes FRAME:PATH"},
        {"-seed abc", "-seed needs a number"},
        {"-log -frames 3", "-log needs a path"},
        {"game -loud", "unknown switch -loud"},
        {"-vars v.txt -vars-every 0", "-vars-every needs a frame count from 1"},
        {"-vars v.txt -vars-every x", "-vars-every needs a frame count from 1"},
        {"-vars-every 10", "-vars-every needs -vars PATH"},
        {"-start -headless", "-start needs FILE:LABEL or LABEL"},
        {"-start main.iet:", "-start needs FILE:LABEL or LABEL"},
        {"--frames 3", "unknown switch --frames"},
        {"/x 1 -frames y", "-frames needs a frame count"},
        {"/c: -headless", "unknown switch -c:"},
    };
    for (const auto& [line, why] : bad) {
        CStatus parsed = SLaunchOptions::Parse(ParseCommandLine(line), o);
        EXPECT_TRUE(parsed.Failed()) << line;
        const std::string& said = parsed.Reason();
        // rfind at position 0 is a prefix test: the reason may go on after the expected words, but
        // it must begin with them.
        EXPECT_EQ(said.rfind(why, 0), 0u) << line << ": " << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
    // The screen-saver start modes the desktop passes, and the help requests.
    for (const char* line : {"/s", "/S", "/p 1234", "/P 1234", "/c", "/C", "/c:1234", "/C:99", "/a 5", "-fsr", "--help",
                             "-h", "--version", "game other -headless"})
        EXPECT_FALSE(SLaunchOptions::Parse(ParseCommandLine(line), o).Failed()) << line;
    // WantsHelp finds --help after a positional as well as the short /h form.
    EXPECT_TRUE(SLaunchOptions::WantsHelp(ParseCommandLine("x --help")));
    EXPECT_TRUE(SLaunchOptions::WantsHelp(ParseCommandLine("/h")));
    EXPECT_FALSE(SLaunchOptions::WantsHelp(ParseCommandLine("-headless")));
    EXPECT_TRUE(SLaunchOptions::WantsVersion(ParseCommandLine("--version")));
    // A switch without a value of its own takes the word after it: that is the game folder.
    const std::pair<const char*, const char*> taken[] = {
        {"-author game", "game"}, {"-quiet game", "game"}, {"-headless game", "game"},
        {"-fsr game", "game"},    {"game -author", ""},    {"-start top game", ""},
    };
    // The folder is the word a valueless switch took as its value; it is empty when the switch
    // ends the line or when the switch, like -start, really takes a value.
    for (const auto& [line, folder] : taken)
        EXPECT_EQ(SLaunchOptions::GameFolderTakenBySwitch(ParseCommandLine(line)), folder) << line;
    // What could be read is kept.
    EXPECT_TRUE(SLaunchOptions::Parse(ParseCommandLine("-shot 2:ok.png,x:bad.png"), o).Failed());
    // The parse fails at x:bad.png, yet the shot read before it stays in the options.
    ASSERT_EQ(o.shots.size(), 1u);
    EXPECT_EQ(o.shots[0].frame, 2u);
}
