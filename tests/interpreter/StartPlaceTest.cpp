// Beginning somewhere else than the boot script's start: the setup's wait and
// calls left behind at the start place, the restart that reads the scripts again
// and goes back to the last label passed, and the labels a script lists.
#include "interpreter/ScriptHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quorvel;
using quorvel::test::CScriptHarness;

TEST(StartPlace, TheSetupsWaitAndCallsStayBehind)
{
    // The setup waits inside a call: the place begins with no call open.
    CScriptHarness h({{"main.iet", "[call file=init.iet]\n[var name=f.before data=1]\n*target\n"
                                   "[var name=f.at data=1]\n[stop]\n"},
                      {"init.iet", "[var name=f.init data=1]\n[wait time=50]\n[var name=f.after data=1]\n[return]\n"}});
    ASSERT_TRUE(h.script->StartAt("", "*target").Succeeded());
    h.Run(10);
    EXPECT_EQ(h.Var("f.init"), "1");
    EXPECT_EQ(h.Var("f.after"), "");
    EXPECT_EQ(h.Var("f.before"), "");
    EXPECT_EQ(h.Var("f.at"), "1");
    EXPECT_EQ(h.script->GetCallDepth(), 0u);
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
    EXPECT_EQ(h.script->GetLastLabel(), "target");
}

TEST(StartPlace, ATransitionThatEndsTheSetupIsFinished)
{
    CScriptHarness h({{"main.iet", "[trans time=5000]\n[stop]\n"}, {"scene.iet", "*there\n[stop]\n"}}, "utf-8", 64, 48);
    ASSERT_TRUE(h.script->StartAt("scene.iet", "there").Succeeded());
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
    EXPECT_EQ(h.script->GetCaret().file, "scene.iet");
    EXPECT_FALSE(h.screen->GetTransition()->IsActive());
}

TEST(StartPlace, RestartReadsTheScriptsAgainAndGoesBackToTheLastLabel)
{
    const std::string before =
        "[var name=f.boot data=1]\n[wait time=10]\n*scene\n[mac]\n[var name=f.v data=1]\n[stop]\n";
    CScriptHarness h({{"main.iet", before}, {"macro.iet", "*mac\n[var name=f.mac data=1]\n[return]\n"}});
    h.Run(10);
    ASSERT_EQ(h.Var("f.v"), "1");
    EXPECT_EQ(h.Var("f.mac"), "1");
    // The macro's label is no place to begin again.
    EXPECT_EQ(h.script->GetLastLabel(), "scene");
    EXPECT_EQ(h.script->GetLastLabelFile(), "main.iet");

    std::ofstream(h.Dir() / "main.iet", std::ios::binary) << "[var name=f.boot data=2]\n[wait time=10]\n"
                                                             "[var name=f.skipped data=1]\n*scene\n"
                                                             "[var name=f.v data=2]\n[stop]\n";
    ASSERT_TRUE(h.script->Restart(true, "", "").Succeeded());
    h.Run(10);
    EXPECT_EQ(h.Var("f.boot"), "2");
    EXPECT_EQ(h.Var("f.skipped"), "");
    EXPECT_EQ(h.Var("f.v"), "2");

    // Without the boot script nothing is read again and the game stays where it is.
    h.script->SetDebugMode(1); // the restart reset the log's settings as reset does
    std::filesystem::remove(h.Dir() / "main.iet");
    EXPECT_TRUE(h.script->Restart(true, "", "").Failed());
    EXPECT_TRUE(h.LogHas("main.iet: the boot script cannot be read again"));
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
    // The scripts it has still serve a restart that does not read them again.
    ASSERT_TRUE(h.script->Restart(false, "main.iet", "scene").Succeeded());
    h.Run(10);
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
    EXPECT_EQ(h.Var("f.v"), "2");
}

TEST(StartPlace, LabelsAreListedInTheOrderTheyStand)
{
    CScriptHarness h({{"main.iet", "*b\n[var name=f.x data=1]\n*a\n*c\n[stop]\n"}});
    EXPECT_EQ(h.script->GetLabels("main.iet"), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(h.script->GetLabels("other.iet").empty());
}
