// Beginning somewhere else than the boot script's start: the setup's wait and
// calls left behind at the start place.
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
}

TEST(StartPlace, ATransitionThatEndsTheSetupIsFinished)
{
    CScriptHarness h({{"main.iet", "[trans time=5000]\n[stop]\n"}, {"scene.iet", "*there\n[stop]\n"}}, "utf-8", 64,
                     48);
    ASSERT_TRUE(h.script->StartAt("scene.iet", "there").Succeeded());
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
    EXPECT_EQ(h.script->GetCaret().file, "scene.iet");
    EXPECT_FALSE(h.screen->GetTransition()->IsActive());
}
