// The diagnostic tags: statusbar is accepted and does nothing, in the interpreter
// and through the engine program, and the script goes on past it.
#include "ScriptHarness.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

using quorvel::test::CScriptHarness;

TEST(DiagnosticTags, StatusbarIsAcceptedAndDoesNothing)
{
    CScriptHarness h({{"main.iet", "[statusbar][statusbar data=\"読み込み中\"][var name=f.after data=1]"}});
    h.Run();
    EXPECT_EQ(h.Var("f.after"), "1");
    EXPECT_FALSE(h.LogHas("未知のタグ"));
}

class DiagnosticTagsGameTest : public quorvel::test::CEngineRunTest {};

TEST_F(DiagnosticTagsGameTest, StatusbarThroughTheEngine)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nCHARSET=utf-8\n");
    Write("game/main.iet", "[statusbar data=\"status\"][var name=f.after data=1][stop]");
    ASSERT_EQ(RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames 3"), 0);
    EXPECT_EQ(Vars()["f.after"], "1");
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("statusbar"), std::string::npos); // traced as it ran
    EXPECT_EQ(log.find("未知のタグ"), std::string::npos);
}
