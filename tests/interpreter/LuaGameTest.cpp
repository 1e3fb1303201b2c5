// Lua through the engine program, headless: chunks at load, calllua with its
// attribute table, every method of the object and every message of a wrong
// argument, in a Shift_JIS and a UTF-8 game; and Lua that loops, allocates without
// bound or fails in a hook, which the game outlives with one message each.
#include "base/Charset.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

class LuaGameTest : public quorvel::test::CEngineRunTest {
protected:
    // Writes the game (script given in UTF-8) and runs it; returns the exit status.
    int RunGame(const std::string& script, bool utf8, const std::string& args)
    {
        // Only the UTF-8 game names its character set; the other game leaves CHARSET out and takes
        // the engine's default.
        Write("game/system.ini",
              std::string(utf8 ? "[SYSTEM]\nCHARSET=utf-8\n" : "") + "[WINDOW]\nWIDTH=320\nHEIGHT=240\n");
        // The script is always written here in UTF-8 and is converted with FromUtf8 when the game
        // is not UTF-8, so both runs share one source text.
        Write("game/main.iet", utf8 ? script : quorvel::FromUtf8(script, 0));
        // A fixed seed keeps o:random and the random variables the same from run to run.
        return RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -seed 3 " + args);
    }
    // How many lines of the log contain every one of the parts.
    int Count(const std::vector<std::string>& parts)
    {
        std::istringstream in(Read("log.txt"));
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            bool all = true;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            // A line counts only when every part occurs in it, and the bool adds 0 or 1.
            count += all;
        }
        return count;
    }
};

// Line of the first line of `script` that contains `text` (1-based).
int LineOf(const std::string& script, const std::string& text)
{
    size_t at = script.find(text);
    // Counts the newlines before the first match. For example, text on the third line has two
    // newlines before it and gives 3, and text that is not found gives -1.
    return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(script.begin(), script.begin() + at, '\n'));
}

// The bad function passes a wrong argument type to each method once. getScriptBlock is the
// exception, being called twice, once with a number and once with a file that is not there.
const char* const kMethodsScript = R"([lua]this is not lua[/lua]
[calllua function=missing]
[lua]
function f(o, t)
  o:tag{"var", name="f.x", data=t.v}
  o:tag{"var", name="f.fn", data=t["function"]}
end
function methods(o)
  o:debug("こんにちは")
  o:tag{"var", name="f.now", data=o:now()}
  local r = o:random()
  o:tag{"var", name="f.random", data=(r >= 0 and r <= 65535) and "ok" or "bad"}
  o:tag{"var", name="f.var", data=o:var("1+2")}
  o:tag{"var", name="f.status", data=o:getScriptStatus()}
  local s = o:getScriptStack()
  o:tag{"var", name="f.stack", data=s[0].file .. ":" .. s[0].index .. ":" .. tostring(s[1])}
  local b = o:getScriptBlock{file="main.iet", index=s[0].index - 1}
  o:tag{"var", name="f.block", data=b.type .. "," .. b.line .. "," .. b.command .. "," .. b.parameter["function"]}
  o:tag{"var", name="f.input", data=tostring(o:isPush(1)) .. tostring(o:isDown(1)) .. tostring(o:isDownEdge(1))
    .. tostring(o:isUpEdge(1)) .. tostring(o:isDecide(1))}
  local p = o:getMousePoint()
  o:tag{"var", name="f.mouse", data=type(p.x) .. type(p.y)}
  o:tag{"var", name="f.jp", data="日本語"}
  o:tag{"var", name="f.日本", data=7}
  o:tag{"var", name="f.named", data=o:var("f.jp") .. "," .. o:var("f.x") .. "," .. o:var("f.日本") .. ","
    .. o:var("f.unset") .. "," .. o:var("f.x+1")}
  o:setEventHandler{onEnterFrame="tick", onClickWait="cin", onClickWaitOut="cout"}
end
function bad(o)
  o:debug(1) o:tag(1) o:var({}) o:setScriptStatus("x") o:setScriptStack(1) o:getScriptBlock(1)
  o:getScriptBlock{file="nothere.iet"} o:setEventHandler(1)
  o:isPush("a") o:isDown("a") o:isDownEdge("a") o:isUpEdge("a") o:isDecide("a")
  o:tag{"var", name="f.survived", data=1}
end
ticks = 0
function tick(o) ticks = ticks + 1 o:tag{"var", name="f.ticks", data=ticks} end
function cin(o) o:tag{"var", name="f.cin", data=o:getScriptStatus()} end
function cout(o) o:tag{"var", name="f.cout", data=1} end
function skip(o) local s = o:getScriptStack() o:setScriptStack{index=s[0].index + 1} end
function halt(o) o:setScriptStatus(3) end
[/lua]
[var name=f.after data=1]
[calllua function=f v=5]
[calllua function=methods]
[calllua function=bad]
[calllua function=skip]
[var name=f.skipped data=1]
こんにちは@
[var name=f.clicked data=1]
[calllua function=halt]
[var name=f.never data=1]
)";

} // namespace

TEST_F(LuaGameTest, EveryMethodInAShiftJisAndAUtf8Game)
{
    const std::string script = kMethodsScript;
    const std::vector<const char*> messages = {
        "Lua: debugメソッドの引数が不正です。",
        "Lua: tagメソッドの引数が不正です。",
        "Lua: varメソッドの引数が不正です。",
        "Lua: setScriptStatusメソッドの引数が不正です。",
        "Lua: setScriptStackメソッドの引数が不正です。",
        "Lua: setEventHandlerメソッドの引数が不正です。",
        "Lua: isPushメソッドの引数が不正です。",
        "Lua: isDownメソッドの引数が不正です。",
        "Lua: isDownEdgeメソッドの引数が不正です。",
        "Lua: isUpEdgeメソッドの引数が不正です。",
        "Lua: isDecideメソッドの引数が不正です。",
    };
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Shift_JIS");
        // The click at frame 30 answers the click wait after こんにちは, and the script then reaches
        // halt.
        Write("input.txt", "30 click 20 20\n");
        ASSERT_EQ(RunGame(script, utf8, "-frames 60 -input '" + tmp + "/input.txt'"), 0);
        auto vars = Vars();
        EXPECT_EQ(vars["f.after"], "1"); // the file went on loading after the broken chunk
        EXPECT_EQ(vars["f.x"], "5");
        EXPECT_EQ(vars["f.fn"], "f");
        EXPECT_FALSE(vars["f.now"].empty());
        EXPECT_EQ(vars["f.random"], "ok");
        EXPECT_EQ(vars["f.var"], "3");
        EXPECT_EQ(vars["f.status"], "0");
        // getScriptBlock is read at the stack index minus one, which is the calllua block itself,
        // so its line must equal the line of that calllua in the source.
        const int methodsLine = LineOf(script, "[calllua function=methods]");
        EXPECT_EQ(vars["f.stack"], "main.iet:6:nil"); // entry 0 alone: the block after the call
        EXPECT_EQ(vars["f.block"], "2," + std::to_string(methodsLine) + ",calllua,methods");
        // No input is held during the run, so all five input queries return false for button 1.
        EXPECT_EQ(vars["f.input"], "falsefalsefalsefalsefalse");
        EXPECT_EQ(vars["f.mouse"], "numbernumber");
        EXPECT_EQ(vars["f.jp"], utf8 ? "日本語" : quorvel::FromUtf8("日本語", 0));
        // Lone names, a multibyte one and an undefined one among them, read as expressions do.
        EXPECT_EQ(vars["f.named"], vars["f.jp"] + ",5,7,0,6");
        EXPECT_EQ(vars["f.survived"], "1");
        // skip moves entry 0 one block further, so the var block straight after its calllua is
        // passed over.
        EXPECT_EQ(vars.count("f.skipped"), 0u);
        EXPECT_EQ(vars["f.cin"], "1");
        EXPECT_EQ(vars["f.cout"], "1");
        EXPECT_EQ(vars["f.clicked"], "1");
        EXPECT_EQ(vars.count("f.never"), 0u); // setScriptStatus(3) stopped the script
        // tick is armed inside methods and runs on every frame from then on. Over 60 frames, the
        // count easily passes 20.
        EXPECT_GT(std::stoi(vars["f.ticks"]), 20);

        EXPECT_EQ(Count({"main.iet(1): [Lua] ", "'=' expected near 'is'"}), 1);
        EXPECT_EQ(Count({"main.iet(2): [Lua] attempt to call a nil value"}), 1);
        EXPECT_EQ(Count({"Lua: こんにちは"}), 1);
        // Each bad argument is reported once, in the game's own message text, and bad keeps
        // running to set f.survived.
        for (const char* message : messages)
            EXPECT_EQ(Count({message}), 1) << message;
        // Both getScriptBlock calls report the bad argument, and only the one naming a missing
        // file adds the not-found sentence.
        EXPECT_EQ(Count({"Lua: getScriptBlockメソッドの引数が不正です。"}), 2);
        EXPECT_EQ(Count({"Lua: getScriptBlockメソッドの引数が不正です。指定されたブロックは見つかりません。"}), 1);
    }
}

TEST_F(LuaGameTest, RunawayLuaNeverTakesTheGameDown)
{
    const std::string script = R"([lua]
function spin(o) while true do end end
function hog(o) local t = {} while true do t[#t + 1] = string.rep("x", 1e6) end end
function fill(o) local s, t = string.rep("x", 1e6), {} for i = 1, 1e9 do t[i] = s .. i end end
function fail(o) error("hook failed") end
function arm(o, t) o:setEventHandler{onEnterFrame=t.hook} end
[/lua]
[calllua function=arm hook=spin]
[wait time=100]
[var name=f.spin data=1]
[calllua function=hog]
[var name=f.hog data=1]
[calllua function=arm hook=fill]
[wait time=100]
[var name=f.hooghook data=1]
[calllua function=arm hook=fail]
[wait time=100]
[var name=f.fail data=1]
[calllua function=spin]
[var name=f.end data=1]
)";
    // The markers after each runaway case are all set within 200 frames. This shows that the busy
    // loops, the allocations and the failing hook were each cut off while the script went on.
    ASSERT_EQ(RunGame(script, true, "-frames 200"), 0);
    auto vars = Vars();
    for (const char* name : {"f.spin", "f.hog", "f.hooghook", "f.fail", "f.end"})
        EXPECT_EQ(vars[name], "1") << name;
    // The instruction limit stops the loops (spin, whether as a hook or called directly) and the
    // hog call. fill, run as a hook, is stopped by the 512 MiB memory limit instead, and fail by
    // its own error. Each case is logged exactly once.
    struct SCase {
        std::vector<std::string> parts;
    } cases[] = {
        {{"[Lua] OnEnterFrame -> spin(): ", "命令相当を超えたため中断しました"}},
        {{"main.iet(" + std::to_string(LineOf(script, "[calllua function=hog]")) + "): [Lua] ",
          "命令相当を超えたため中断しました"}},
        {{"[Lua] OnEnterFrame -> fill(): ", "not enough memory", "512 MiB"}},
        {{"[Lua] OnEnterFrame -> fail(): ", "hook failed"}},
        {{"main.iet(" + std::to_string(LineOf(script, "[calllua function=spin]")) + "): [Lua] ",
          "命令相当を超えたため中断しました"}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Count(c.parts), 1) << c.parts[0];
}

TEST_F(LuaGameTest, HostileLuaIsRefusedOrBoundedAndTheGameGoesOn)
{
    // A precompiled chunk with one byte changed, a pattern that backtracks without
    // end, a string of a gigabyte, a table bomb, and the player's environment.
    const std::string script = "[lua]\x1bLuaQ\x01\x04[/lua]\n" + std::string(R"([lua]
function patched(o)
  local d = string.dump(function() return 1 end)
  local p = d:sub(1, 40) .. string.char((d:byte(41) + 1) % 256) .. d:sub(42)
  local f, message = loadstring(p)
  o:tag{"var", name="f.patched", data=tostring(f) .. ": " .. tostring(message)}
  assert(f, message)
end
function backtrack(o) string.find(("a"):rep(28), ("a*"):rep(28) .. "b") end
function bigrep(o) local s = string.rep("x", 2^30) end
function bomb(o) local t = {} for i = 1, 1e9 do t[i] = {} end end
function after(o) o:tag{"var", name="f.count", data=collectgarbage("count") < 65536 and "small" or "big"} end
function env(o) o:tag{"var", name="f.env", data=tostring(os.getenv) .. tostring(os.tmpname)} end
[/lua]
[calllua function=patched]
[calllua function=backtrack]
[calllua function=bigrep]
[calllua function=bomb]
[calllua function=after]
[calllua function=env]
[var name=f.end data=1]
)");
    ASSERT_EQ(RunGame(script, true, "-frames 20"), 0);
    auto vars = Vars();
    // loadstring returns nil plus the refusal message, because binary chunks are refused whatever
    // their bytes. The assert that follows turns that into an error logged at the patched calllua.
    EXPECT_EQ(vars["f.patched"], "nil: binary chunks are not loaded: Lua here takes source text only");
    // collectgarbage("count") is in KiB, so "small" means less than 64 MiB is still held after the
    // gigabyte string and the table bomb.
    EXPECT_EQ(vars["f.count"], "small");
    // Both os functions are missing from the environment, so each tostring gives nil.
    EXPECT_EQ(vars["f.env"], "nilnil");
    EXPECT_EQ(vars["f.end"], "1");
    // Builds the log prefix for the line of the given calllua in the script.
    auto at = [&](const char* call) { return "main.iet(" + std::to_string(LineOf(script, call)) + "): [Lua] "; };
    struct SCase {
        std::vector<std::string> parts;
    } cases[] = {
        {{"main.iet(1): [Lua] binary chunks are not loaded: Lua here takes source text only"}},
        {{at("[calllua function=patched]"), "binary chunks are not loaded"}},
        {{at("[calllua function=backtrack]"), "命令相当を超えたため中断しました"}},
        {{at("[calllua function=bigrep]"),
          "string.rep: a result of 1073741824 bytes would pass the Lua memory limit of 512 MiB"}},
        {{at("[calllua function=bomb]"), "not enough memory", "512 MiB"}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Count(c.parts), 1) << c.parts[0];
    // after and env log nothing, so the five cases above are the only [Lua] lines in the log.
    EXPECT_EQ(Count({"[Lua]"}), 5);
}
