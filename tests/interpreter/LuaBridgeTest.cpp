// The Lua bridge inside the interpreter: chunks at load, calllua, the three hooks,
// what reset keeps and clears, and the var functions that read the message pages.
#include "ScriptHarness.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::CScriptHarness;

// The second chunk fails to parse and is logged at its own line, yet the blocks after it still
// load and run. calllua hands its other attributes to the function as the table t, so v=5 reaches
// f.x, and a calllua naming an undefined function is logged at its line rather than ending the
// script.
TEST(LuaBridge, ChunkAtLoadAndCallluaWithTheAttributeTable)
{
    CScriptHarness h({{"main.iet", "[lua]function f(o, t) o:tag{\"var\", name=\"f.x\", data=t.v} end[/lua]\n"
                                   "[lua]this is not lua[/lua]\n"
                                   "[var name=f.after data=1]\n"
                                   "[calllua function=f v=5]\n"
                                   "[calllua function=missing]\n"
                                   "[lua]function g(o) local s = o:getScriptStack() "
                                   "o:tag{'var', name='f.stack', data=s[0].file .. ':' .. s[0].index .. ':' .. "
                                   "tostring(s[1])} end[/lua]\n"
                                   "[calllua function=g]\n"}});
    h.Run();
    EXPECT_EQ(h.Var("f.x"), "5");
    EXPECT_EQ(h.Var("f.after"), "1"); // the rest of the file loaded and ran
    // At top level: entry 0 alone, the index of the next block.
    EXPECT_EQ(h.Var("f.stack"), "main.iet:7:nil");
    // Lua's own parser message is passed through unchanged, with the chunk named after its source
    // text, behind the block's file and line.
    EXPECT_TRUE(h.LogHas("main.iet(2): [Lua] [string \"this is not lua\"]:1: '=' expected near 'is'"));
    EXPECT_TRUE(h.LogHas("main.iet(5): [Lua] attempt to call a nil value"));
}

TEST(LuaBridge, EnterFrameHookRunsEachFrameAndAFailingHookIsDroppedOnce)
{
    CScriptHarness h(
        {{"main.iet", "[lua]n = 0\n"
                      "function tick(o) n = n + 1 o:tag{'var', name='f.n', data=n} end\n"
                      "function bad(o) n = n + 1 o:tag{'var', name='f.bad', data=n} error('tick failed') end\n"
                      "function start(o, t) o:setEventHandler{onEnterFrame=t.hook} end[/lua]"
                      "[calllua function=start hook=tick][stop]"}});
    for (int i = 0; i < 5; ++i)
        h.Frame(16);
    // The hook is set during frame 1's blocks, so it runs from frame 2 on.
    EXPECT_EQ(h.Var("f.n"), "4");
    // Running the calllua block directly, outside the script's flow, swaps the onEnterFrame hook
    // from tick to bad without restarting the Lua state.
    CScriptBlock start(CScriptBlock::KIND_TAG, 1, "calllua");
    start.attributes = {{"function", "start"}, {"hook", "bad"}};
    h.script->Execute(start, false);
    for (int i = 0; i < 5; ++i)
        h.Frame(16);
    // n was 4 and stays global, so bad raises it to 5 in the next frame and then errors. The hook
    // is dropped after that failure, so the other four frames leave it at 5; had the hook kept
    // running, n would reach 9.
    EXPECT_EQ(h.Var("f.bad"), "5");
    // Only log lines carrying both the hook's name and its error text count, and exactly one such
    // report is expected across the five frames.
    int reports = 0;
    for (const std::string& line : h.Log())
        reports += line.find("[Lua] OnEnterFrame -> bad(): [string") != std::string::npos
                   && line.find("tick failed") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

TEST(LuaBridge, TagFromAHookStopsTheScriptInTheMiddleOfTheFrame)
{
    // halt both issues the stop tag and clears its own hook with an empty name, so the hook fires
    // only once.
    CScriptHarness h({{"main.iet", "[lua]function halt(o) o:tag('stop') o:setEventHandler{onEnterFrame=''} end\n"
                                   "function arm(o) o:setEventHandler{onEnterFrame='halt'} end[/lua]"
                                   "[calllua function=arm][wait time=100]"}});
    h.Frame(16); // arms the hook and enters the timed wait
    EXPECT_EQ(h.script->GetState(), STATE_TIMED_WAIT);
    // Only 16 ms of the 100 ms wait have passed. The stop tag from the hook therefore ends the
    // timed wait mid-frame rather than the wait running out.
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_STOPPED);
}

namespace {

void CallLua(CScriptHarness& h, const std::string& function)
{
    CScriptBlock block(CScriptBlock::KIND_TAG, 1, "calllua");
    block.attributes = {{"function", function}};
    h.script->Execute(block, false);
}

} // namespace

TEST(LuaBridge, ClickWaitHooksAndSetScriptStatus)
{
    CScriptHarness h(
        {{"main.iet", "[lua]function cin(o) o:tag{'var', name='f.in', data=o:var('f.in + 1')} end\n"
                      "function cout(o) o:tag{'var', name='f.out', data=1} end\n"
                      "function arm(o) o:setEventHandler{onClickWait='cin', onClickWaitOut='cout'} end\n"
                      "function resume(o) o:setScriptStatus(0) end[/lua]"
                      "[calllua function=arm]text@[var name=f.next data=1]text@[var name=f.last data=1]"}});
    // The first frame arms both hooks and stops at the first text@. The click-wait hook then reads
    // the unset f.in as 0, which gives 1.
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
    EXPECT_EQ(h.Var("f.in"), "1");
    // setScriptStatus has none of the side effects of a state change: no hook.
    CallLua(h, "resume");
    EXPECT_EQ(h.script->GetState(), STATE_RUNNING);
    // The caret still records the click wait as the previous state, although no out hook fired.
    EXPECT_EQ(h.script->GetCaret().previousState, STATE_CLICK_WAIT);
    EXPECT_EQ(h.Var("f.out"), "");
    // The next frame resumes after the first @, sets f.next and enters the second click wait, so
    // cin runs again and f.in goes from 1 to 2.
    h.Frame(16);
    EXPECT_EQ(h.Var("f.next"), "1");
    EXPECT_EQ(h.Var("f.in"), "2");
    // The interpreter's own end of the wait calls the out hook.
    h.script->SetState(STATE_RUNNING);
    EXPECT_EQ(h.Var("f.out"), "1");
    h.Frame(16);
    EXPECT_EQ(h.Var("f.last"), "1");
}

TEST(LuaBridge, ResetKeepsLuaGlobalsAndClearsTheHooks)
{
    // The if runs only on the first pass. The second pass depends on f.round still existing after
    // [reset], so it skips the arming and records the tick count before and after a 100 ms wait.
    CScriptHarness h({{"main.iet", "[lua]kept = 'no'\n"
                                   "function tick(o) o:tag{'var', name='f.ticks', data=o:var('f.ticks + 1')} end\n"
                                   "function arm(o) kept = 'yes' o:setEventHandler{onEnterFrame='tick'} end\n"
                                   "function report(o) o:tag{'var', name='f.kept', data=kept} end[/lua]\n"
                                   "[var name=f.again system=var_exist target=f.round]\n"
                                   "[if estimate=\"f.again == 0\"][var name=f.round data=1][calllua function=arm]"
                                   "[wait time=50][reset][/if]\n"
                                   "[var name=f.t0 data=$f.ticks][wait time=100][var name=f.t1 data=$f.ticks]"
                                   "[calllua function=report][stop]"}});
    // Forty frames give the first pass its 50 ms wait, the reset, and the second pass's 100 ms
    // wait.
    h.Run(40);
    // The global set by arm before the reset is the value report reads after it.
    EXPECT_EQ(h.Var("f.kept"), "yes");
    EXPECT_NE(h.Var("f.t0"), "");
    EXPECT_EQ(h.Var("f.t1"), h.Var("f.t0")); // the hook went with the reset
}

TEST(LuaBridge, MessageTagsListThePageInTheBlockTextForm)
{
    CScriptHarness h(
        {{"main.iet",
          "[var name=f.start data=1]old[font size=20]x[rp]abc[rt]de,f[var name=f.t system=get_message_tags id=\"\"]"
          "[var name=f.none system=get_message_tags id=nolayer]"
          "[var name=f.all system=get_message_tags id=\"\" allfont=1][stop]"}});
    // The page list holds three entries: the text abc, the rt tag, and the text de,f. The comma
    // inside the text is kept as is behind the \\, prefix.
    h.Run(5);
    EXPECT_EQ(h.Var("f.t.size"), "3");
    EXPECT_EQ(h.Var("f.t.0"), "\\\\,abc");
    EXPECT_EQ(h.Var("f.t.1"), "rt");
    EXPECT_EQ(h.Var("f.t.2"), "\\\\,de,f");
    // For a layer id that does not exist, no array is written, so even the size variable stays
    // unset.
    EXPECT_EQ(h.Var("f.none.size"), "");
    // With allfont the font state the page started from comes first.
    EXPECT_EQ(h.Var("f.all.size"), "4");
    // rfind with position 0 checks that the first entry begins with the font tag's name.
    EXPECT_EQ(h.Var("f.all.0").rfind("font,", 0), 0u) << h.Var("f.all.0");
    EXPECT_NE(h.Var("f.all.0").find(",size,20"), std::string::npos) << h.Var("f.all.0");
    EXPECT_EQ(h.Var("f.all.1"), "\\\\,abc");
}

TEST(LuaBridge, BlockTextFormOfEveryKind)
{
    CScriptBlock text(CScriptBlock::KIND_TEXT, 1, "a,b");
    CScriptBlock label(CScriptBlock::KIND_LABEL, 1, "start");
    CScriptBlock error(CScriptBlock::KIND_ERROR, 1, "bad");
    CScriptBlock tag(CScriptBlock::KIND_TAG, 1, "lyc");
    tag.attributes = {{"id", "x"}, {"file", "a,b.png"}};
    EXPECT_EQ(text.ToText(), "\\\\,a,b");
    EXPECT_EQ(label.ToText(), "*,start");
    EXPECT_EQ(error.ToText(), "`,bad");
    // The attributes are given as id then file, but they come out as file then id, ordered by name
    // and written as name,value pairs.
    EXPECT_EQ(tag.ToText(), "lyc,file,a,b.png,id,x");
}
