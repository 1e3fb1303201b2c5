// The limits on script-driven sizes, each hit by a small game run through the
// engine program: the refusal is a level-1 line in the script log, the run ends
// normally, and the blocks after the offending one still run.
#include "display/Png.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LimitsTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        game = tmp + "/game";
        CEngineRunTest::Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nCHARSET=utf-8\n");
    }

    void Write(const std::string& name, const std::string& text) { CEngineRunTest::Write("game/" + name, text); }

    // Runs the game; `shell` goes before the engine in the same shell (ulimit).
    int Run(int frames, const std::string& shell = "", const std::string& args = "")
    {
        return RunEngine(game, "-frames " + std::to_string(frames) + args + " -savedir '" + tmp + "/save'", shell);
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    std::string game;
};

} // namespace

TEST_F(LimitsTest, RunawayCallsAndMacrosStopAtTheCallDepthLimit)
{
    // Each recursion is refused once at the limit; the refused call is skipped,
    // the open calls return one by one and the script goes on after them.
    Write("macro.iet", "*dive\n[dive]\n[return]\n");
    Write("main.iet",
          "[call label=down]\n[var name=f.afterCall data=1]\n[dive]\n[var name=f.afterMacro data=1]\n[exit]\n"
          "*down\n[call label=down]\n[return]\n");
    ASSERT_EQ(Run(20), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.afterCall"], "1");
    EXPECT_EQ(vars["f.afterMacro"], "1");
    std::string log = Read("log.txt");
    EXPECT_EQ(Count(log, "4096 levels of calls are open"), 2u) << log.substr(0, 2000);
    EXPECT_NE(log.find("main.iet(7): [call] 4096 levels of calls are open"), std::string::npos);
    EXPECT_NE(log.find("macro.iet(2): [dive] 4096 levels of calls are open"), std::string::npos);
    // Every block was traced, yet the indentation stops growing: the log stays small.
    EXPECT_LT(log.size(), size_t(4) << 20);
}

TEST_F(LimitsTest, DeepLayerIdsAreRefusedWithoutExhaustingTheStack)
{
    quorvel::CSurface s;
    ASSERT_FALSE(s.create(8, 8, quorvel::SURFACE_FORMAT_RGB, false));
    s.fill(0xFFFF0000u);
    std::string png;
    ASSERT_FALSE(quorvel::CPng().Encode(&s, -1, quorvel::CPng::TextMap(), png).Failed());
    Write("red.png", png);
    auto dotted = [](size_t parts) {
        std::string id = "a";
        for (size_t i = 1; i < parts; ++i)
            id += ".a";
        return id;
    };
    // 256 parts are a layer like any other; 257 and 60,000 are refused, and
    // looking such an id up or deleting it walks the tree without recursing.
    const std::string deepest = dotted(256);
    const std::string huge = dotted(60000);
    Write("main.iet",
          "[lyc id=" + deepest + " file=red.png]\n[lyprop id=" + deepest + " left=3]\n[lyc id=" + dotted(257)
              + " file=red.png]\n[lyc id=" + huge + " file=red.png]\n[lyprop id=" + huge + " left=1]\n"
              + "[var name=f.before system=get_layer_info]\n[lydel id=" + huge + "]\n[lydel id=" + deepest + "]\n"
              + "[var name=f.layers system=get_layer_info style=map]\n[var name=f.after data=1]\n[exit]\n");
    ASSERT_EQ(Run(10), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.after"], "1");
    // The 256-part layer and its containers were there and moved; deleting the
    // layer leaves only the containers on the way.
    EXPECT_EQ(vars["f.before.size"], "256");
    EXPECT_EQ(vars["f.layers.size"], "255");
    EXPECT_EQ(vars["f.layers." + dotted(255) + ".left"], "0");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("main.iet(3): [lyc] レイヤーIDの階層が深すぎます。 (257 > 256)"), std::string::npos)
        << log.substr(0, 3000);
    EXPECT_NE(log.find("main.iet(4): [lyc] レイヤーIDの階層が深すぎます。 (60000 > 256)"), std::string::npos);
}

TEST_F(LimitsTest, DoublingAStringStopsAtTheStringLimit)
{
    // 26 doublings of one byte reach 64 MiB, the most a string may hold; the 27th
    // has no value (the variable becomes empty, then "0" + "0" adds up to 0) and
    // the loop runs to its end.
    Write("main.iet", "[var name=f.s data=x]\n[var name=f.i data=0]\n"
                      "[loop estimate=\"f.i < 30\"]\n[var name=f.s data=\"$f.s + f.s\"]\n"
                      "[var name=f.i data=\"$f.i + 1\"]\n[/loop]\n"
                      "[var name=f.after data=1]\n[exit]\n");
    ASSERT_EQ(Run(20), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.i"], "30");
    EXPECT_EQ(vars["f.after"], "1");
    EXPECT_EQ(vars["f.s"], "0");
    std::string log = Read("log.txt");
    EXPECT_EQ(Count(log, "a string of 134217728 bytes would pass the limit of 67108864 bytes"), 1u)
        << log.substr(0, 3000);
}

TEST_F(LimitsTest, AttributesAtTheEndsOfTheIntegerRangeRunThrough)
{
    // Values past 32 bits saturate, and the arithmetic on them (rule-wipe spread,
    // line spacing, text tween offsets and delays, glyph homing) stays in range.
    quorvel::CSurface rule;
    ASSERT_FALSE(rule.create(64, 48, quorvel::SURFACE_FORMAT_GREY, false));
    rule.fill(0x80808080u);
    std::string png;
    ASSERT_FALSE(quorvel::CPng().Encode(&rule, -1, quorvel::CPng::TextMap(), png).Failed());
    Write("rule.png", png);
    Write("main.iet",
          "[font left=0 top=0 width=64 height=2147483647 size=12 spacetop=2147483647 spacemiddle=99999999999 "
          "spacebottom=-99999999999]\n"
          "[scetween mode=add type=in param=left diff=2147483647 msec=10 delay=-2147483648 randomdelay=1]\n"
          "[scetween mode=add type=in param=xscale diff=99999999999 msec=10 delay=2147483647]\n"
          "text[r]more text[r]and more@\n"
          "[var name=f.wide system=random min=-99999999999 max=99999999999]\n"
          "[trans type=2 rule=rule.png vague=2147483647 time=20 input=0]\n"
          "[trans type=2 rule=rule.png vague=-2147483648 time=20 input=0]\n"
          "[var name=f.after data=1]\n[exit]\n");
    std::ofstream(tmp + "/input.txt") << "5 click 10 10\n10 click 10 10\n";
    ASSERT_EQ(Run(60, "", " -input '" + tmp + "/input.txt'"), 0);
    EXPECT_EQ(Vars()["f.after"], "1") << Read("log.txt").substr(0, 3000);
}

// The address sanitizer reserves more address space than the limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_TEST_ASAN 1
#endif
#endif
#ifndef QUORVEL_TEST_ASAN
TEST_F(LimitsTest, RunningOutOfMemoryEndsTheFrameNotTheEngine)
{
    // Under a 256 MiB address-space limit, copies of an 8 MiB string exhaust
    // memory within a few blocks. Every failing block is reported and skipped; the
    // script goes on, lets the copies go and exits normally.
    Write("main.iet",
          "[var name=f.s data=x]\n[var name=f.i data=0]\n"
          "[loop estimate=\"f.i < 23\"][var name=f.s data=\"$f.s + f.s\"][var name=f.i data=\"$f.i + 1\"][/loop]\n"
          "[var name=f.i data=0]\n"
          "[loop estimate=\"f.i < 40\"]\n[var name=\"$'f.copy' + f.i\" data=\"$f.s + 'y'\"]\n"
          "[var name=f.i data=\"$f.i + 1\"]\n[/loop]\n"
          "[var name=f.i data=0]\n"
          "[loop estimate=\"f.i < 40\"][var name=\"$'f.copy' + f.i\" data=0][var name=f.i data=\"$f.i + 1\"][/loop]\n"
          "[var name=f.s data=small]\n[var name=f.after data=1]\n[exit]\n");
    ASSERT_EQ(Run(400, "ulimit -v 262144; "), 0) << Read("log.txt").substr(0, 3000);
    EXPECT_EQ(Vars()["f.after"], "1");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("main.iet(6): the script's action stopped with out of memory"), std::string::npos)
        << log.substr(0, 3000);
}
#endif
