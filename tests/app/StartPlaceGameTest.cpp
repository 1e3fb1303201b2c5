// -start through the engine program: the boot script's setup runs, what lies
// between it and the place does not, and a place that does not exist is an error
// on standard error while the game runs from the boot script.
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
class StartPlaceGameTest : public quorvel::test::CEngineRunTest {};
} // namespace

TEST_F(StartPlaceGameTest, StartBeginsAtThePlaceOnceTheSetupHasRun)
{
    // Two boot scripts: one whose setup ends at its first wait, one whose setup
    // ends where it jumps to the title script (the call before it is setup).
    const std::string waits = "[var name=f.setup data=1]\n[wait time=10]\n[var name=f.before data=1]\n"
                              "*target\n[var name=f.at data=1]\n[stop]\n";
    const std::string jumps = "[var name=f.setup data=1]\n[call file=init.iet]\n[jump file=title.iet]\n"
                              "*target\n[var name=f.at data=1]\n[stop]\n";
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    Write("game/init.iet", "[var name=f.init data=1]\n[return]\n");
    Write("game/title.iet", "[var name=f.before data=1]\n[stop]\n");
    Write("game/scene.iet", "[var name=f.before data=1]\n*there\n[var name=f.at data=there]\n[stop]\n");
    struct Case {
        const std::string& boot;
        std::string start;
        std::map<std::string, std::string> expected; // "" for a variable never set
        const char* error;                           // on standard error, or ""
    } cases[] = {
        {waits, "target", {{"f.setup", "1"}, {"f.before", ""}, {"f.at", "1"}}, ""},
        {waits, "main.iet:*target", {{"f.setup", "1"}, {"f.before", ""}, {"f.at", "1"}}, ""},
        {waits, "scene:there", {{"f.setup", "1"}, {"f.before", ""}, {"f.at", "there"}}, ""},
        {jumps, "scene.iet:there", {{"f.setup", "1"}, {"f.init", "1"}, {"f.before", ""}, {"f.at", "there"}}, ""},
        // A jump inside the boot script is still setup.
        {"[var name=f.setup data=1]\n[jump label=target]\n[var name=f.before data=1]\n*target\n"
         "[var name=f.at data=1]\n[stop]\n",
         "scene.iet:there",
         {{"f.setup", "1"}, {"f.before", ""}, {"f.at", "there"}},
         ""},
        // A boot script that ends without waiting ends its setup too.
        {"[var name=f.setup data=1]\n", "scene.iet:there", {{"f.setup", "1"}, {"f.at", "there"}}, ""},
        // A place that is not there: the game runs from the boot script.
        {waits,
         "nowhere",
         {{"f.setup", "1"}, {"f.before", "1"}, {"f.at", "1"}},
         "main.iet: there is no label *nowhere to begin at"},
        {waits,
         "missing.iet:target",
         {{"f.setup", "1"}, {"f.before", "1"}, {"f.at", "1"}},
         "missing.iet: the script to begin in cannot be opened"},
    };
    for (const Case& c : cases) {
        Write("game/main.iet", c.boot);
        const SMeasuredRun run = RunMeasured("-frames 30 -start " + c.start);
        ASSERT_EQ(run.status, 0) << c.start;
        std::map<std::string, std::string> vars = Vars();
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(vars[name], value) << c.start << ": " << name;
        if (*c.error) {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << c.start << "\n" << run.err;
        } else {
            EXPECT_EQ(run.err, "") << c.start;
        }
    }
}
