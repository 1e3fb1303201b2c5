/*
 * Runs small scripts through CScriptHarness and checks what the interpreter did. Each test builds
 * a harness from named script files, calls Run, then reads the shown text, variables, state, call
 * depth or log lines. The boot file is main.iet, and Run returns a count that the tests compare
 * with frame numbers.
 */
#include "ScriptHarness.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::CScriptHarness;

TEST(ControlFlow, IfElseifElseTakesExactlyOneBranch)
{
    struct Case {
        const char* first;
        const char* second;
        const char* shown;
    };
    // Only the first true condition's text shows, and T4 always follows [/if]. For {"abc", "2"},
    // abc is false and 2 is true, so the result is T2T4.
    const Case cases[] = {
        {"0", "1", "T2T4"}, {"0", "0", "T3T4"},
        {"1", "1", "T1T4"}, {"abc", "2", "T2T4"}, // a non-numeric condition is false, "2" is true
        {"", "0", "T3T4"},                        // an empty result is false
    };
    for (const Case& c : cases) {
        // The values are quoted, so an empty first value still yields estimate="" rather than a
        // broken tag.
        std::string script =
            std::string("[if estimate=\"") + c.first + "\"]T1[elseif estimate=\"" + c.second + "\"]T2[else]T3[/if]T4";
        CScriptHarness h({{"main.iet", script}});
        h.Run();
        // The script is streamed into the failure message so a failing case can be told apart.
        EXPECT_EQ(h.message.shown, c.shown) << script;
        EXPECT_EQ(h.script->GetState(), STATE_QUIT);
    }
}

TEST(ControlFlow, NestedIfInsideSkippedBranchIsSkippedWhole)
{
    CScriptHarness h({{"main.iet", "[if estimate=0]A[if estimate=1]B[else]C[/if]D[elseif estimate=1]E[if "
                                   "estimate=0]F[else]G[/if]H[else]I[/if]J"}});
    h.Run();
    EXPECT_EQ(h.message.shown, "EGHJ");
}

TEST(ControlFlow, LoopWithDollarCountsThreeTimes)
{
    // The condition holds for f.i at 0, 1 and 2. On the fourth check f.i is 3, so x is shown three
    // times.
    CScriptHarness h(
        {{"main.iet", "[var name=f.i data=0][loop estimate=\"f.i < 3\"][var name=f.i data=\"$f.i + 1\"]x[/loop]done"}});
    h.Run();
    EXPECT_EQ(h.Var("f.i"), "3");
    EXPECT_EQ(h.message.shown, "xxxdone");
}

TEST(ControlFlow, DoubleDollarEvaluatesTwice)
{
    // One $ yields the stored text "1+2", and $$ evaluates that text again to 3.
    CScriptHarness h(
        {{"main.iet", "[var name=f.expr data=\"1+2\"][var name=f.once data=$f.expr][var name=f.twice data=$$f.expr]"}});
    h.Run();
    EXPECT_EQ(h.Var("f.once"), "1+2");
    EXPECT_EQ(h.Var("f.twice"), "3");
}

TEST(ControlFlow, CallReturnWithLocalScopesAndMacros)
{
    // The greet in macro.iet wins over the one in more.iet, since "wrong" never shows. The harness
    // loads macro.iet without any macroadd in the script.
    CScriptHarness h({
        {"main.iet", "[macroadd file=more.iet][greet who=world][other][call file=sub.iet label=entry]after[exit]"},
        {"macro.iet", "*greet\n[var name=f.got data=$who]hello [return]"},
        {"more.iet", "*greet\nwrong[return]\n*other\n[var name=f.other data=1][return]"},
        {"sub.iet", "*entry\n\\in sub [return]"},
    });
    h.Run();
    EXPECT_EQ(h.message.shown, "hello in sub after");
    EXPECT_EQ(h.Var("f.got"), "world");
    EXPECT_EQ(h.Var("f.other"), "1"); // found in the file added later
    EXPECT_EQ(h.Var("who"), "");      // the argument lived in the macro's scope only
    // Every call and macro has returned by the end.
    EXPECT_EQ(h.script->GetCallDepth(), 0u);
}

TEST(ControlFlow, ResetForgetsTheLocalScopesOfTheCallsItDrops)
{
    // The macro call binds x in its scope and resets from inside it; the restarted
    // script must not see the forgotten call's variables.
    CScriptHarness h({
        {"main.iet", "[if estimate=\"g.n == 0\"][var name=g.n data=1][inner x=stale][/if]"
                     "[var name=f.local system=var_exist target=x local=1][var name=f.x data=$x][stop]"},
        {"macro.iet", "*inner\n[reset]"},
    });
    // The run is capped at 10 frames. After the reset the script restarts, g.n is already 1 so the
    // if is skipped, and x must no longer be bound.
    h.Run(10);
    EXPECT_EQ(h.Var("g.n"), "1");
    EXPECT_EQ(h.script->GetCallDepth(), 0u);
    EXPECT_EQ(h.script->GetVariables().ScopeCount(), 0u);
    EXPECT_EQ(h.Var("f.local"), "0");
    EXPECT_NE(h.Var("f.x"), "stale");
}

TEST(ControlFlow, NavigationFailuresAreLoggedAndExecutionContinues)
{
    // None of the four bad blocks stops the script, so every piece of text between them still
    // shows.
    CScriptHarness h({{"main.iet", "[jump label=nowhere]a[call file=none.iet]b[frobnicate x=1]c[broken a=]d"}});
    h.Run();
    EXPECT_EQ(h.message.shown, "abcd");
    EXPECT_TRUE(h.LogHas("main.iet(1): 不正なタグです。")); // the error block is reported and skipped
    EXPECT_TRUE(h.LogHas("main.iet(1): [jump file=\"\" label=\"nowhere\"] 指定された場所は見つかりません。"));
    EXPECT_TRUE(h.LogHas("main.iet(1): [call file=\"none.iet\" label=\"\"] 指定された場所は見つかりません。"));
    EXPECT_TRUE(h.LogHas("main.iet(1): [frobnicate] 未知のタグ、または未定義のマクロです。"));
}

TEST(ControlFlow, LogLinesIndentTwoSpacesPerCallLevel)
{
    CScriptHarness h({
        {"main.iet", "[call label=a][exit]\n*a\n[call label=b][return]\n*b\n[jump label=nowhere][return]"},
    });
    h.Run();
    EXPECT_TRUE(h.LogHas("    main.iet(5): [jump file=\"\" label=\"nowhere\"]"));
    // The message line starts with exactly four spaces, and traces indent the same way.
    for (const std::string& line : h.Log()) {
        if (line.find("指定された場所は見つかりません") != std::string::npos) {
            // rfind(prefix, 0) == 0 is a starts-with test.
            EXPECT_EQ(line.rfind("    main.iet(5): ", 0), 0u) << line;
        }
        if (line.find("main.iet(3): call") != std::string::npos) {
            EXPECT_EQ(line.rfind("  main.iet(3): call", 0), 0u) << line;
        }
    }
}

TEST(ControlFlow, TagBuildsAndExecutesOneBlock)
{
    // Tag data is a comma list of a tag name followed by name/value pairs, and an escaped comma
    // stays inside a value, giving x,y. The last three blocks carry a label, a name without a
    // value, and nothing; these are the three blocks the test expects to be refused with a
    // parameter error.
    CScriptHarness h({{"main.iet", "[tag data=\"var,name,f.a,data,x\\\\,y\"][tag data=\"\\\\\\\\,text\"][tag "
                                   "data=\"*a\"][tag data=\"var,name\"][tag data=\"\"]"}});
    h.Run();
    EXPECT_EQ(h.Var("f.a"), "x,y");
    EXPECT_EQ(h.message.shown, "text");
    int invalid = 0;
    for (const std::string& line : h.Log())
        invalid += line.find("パラメータが不正です。") != std::string::npos;
    EXPECT_EQ(invalid, 3);
}

TEST(ControlFlow, EndingTheScript)
{
    {
        CScriptHarness h({{"main.iet", ""}});
        EXPECT_FALSE(h.failedToStart);
        // An empty script has no blocks, so it quits within the first frame.
        EXPECT_EQ(h.Run(), 1); // no blocks: quits in the first frame
        EXPECT_EQ(h.script->GetState(), STATE_QUIT);
    }
    {
        // A return with no call to return to ends the script, so b is never shown.
        CScriptHarness h({{"main.iet", "\\a[return]b"}});
        h.Run();
        EXPECT_EQ(h.message.shown, "a");
        EXPECT_EQ(h.script->GetState(), STATE_QUIT);
    }
    {
        CScriptHarness h({{"main.iet", "\\a[exit]b"}});
        h.Run();
        EXPECT_EQ(h.message.shown, "a");
    }
    {
        CScriptHarness h({{"other.iet", "x"}});
        // Without main.iet the harness fails to start.
        EXPECT_TRUE(h.failedToStart); // the boot script is missing
    }
}

TEST(ControlFlow, EndlessLoopWithoutWaitYieldsEveryFrame)
{
    // The jump loops forever with no wait, yet Run(3) still returns after three frames. A warning
    // about the block count in one frame is logged.
    CScriptHarness h({{"main.iet", "*top\n[jump label=top]"}});
    EXPECT_EQ(h.Run(3), 3);
    EXPECT_NE(h.script->GetState(), STATE_QUIT);
    EXPECT_TRUE(h.LogHas("blocks ran in one frame"));
}

TEST(ControlFlow, ReadMarksTurnCommandSkipOff)
{
    // The second pass runs over blocks executed before, so command skip (switched on
    // by an old block) stays on; the first block never executed turns it off.
    CScriptHarness h({{"main.iet", "*top\n[var name=f.pass data=\"$f.pass + 1\"][exec command=$f.cmd][var name=f.seen "
                                   "data=$s.status.commandskip]"
                                   "[var name=f.cmd data=skip][jump label=\"$'go' + f.pass\"]\n"
                                   "*go1\n[jump label=top]\n"
                                   "*go2\n[var name=f.after data=$s.status.commandskip]"}});
    h.Run();
    EXPECT_EQ(h.Var("f.pass"), "2");
    EXPECT_EQ(h.Var("f.seen"), "1");
    EXPECT_EQ(h.Var("f.after"), "0");
}

TEST(ControlFlow, FileDeleteStaysInsideTheGameFolder)
{
    CScriptHarness h(
        {{"main.iet", "[file command=delete target=old.txt][file command=delete target=..\\\\outside.txt]"
                      "[file command=delete target=/tmp/x][file command=delete target=sub\\\\..\\\\..\\\\y]"},
         {"old.txt", "x"}});
    // The target sits beside the game folder, where the ".." deletion would reach.
    std::filesystem::path outside = h.Dir().parent_path() / "outside.txt";
    std::ofstream(outside) << "keep";
    h.Run();
    EXPECT_FALSE(std::filesystem::exists(h.Dir() / "old.txt"));
    EXPECT_TRUE(std::filesystem::exists(outside));
    int refused = 0;
    for (const std::string& line : h.Log())
        refused += line.find("削除できません") != std::string::npos;
    // Only old.txt lies inside the folder, so each of the other three deletions is refused.
    EXPECT_EQ(refused, 3);
    std::filesystem::remove(outside);
}
