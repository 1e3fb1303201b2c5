// The Lua functions that work inside C, bounded: the pattern functions behave as
// Lua 5.1's and stop past the budget, string.rep and table.concat refuse results
// past the memory cap before building them, loadstring, load and chunks take text
// only, a memory error leaves a state that works, and chunk names never split a
// character.
#include "base/Charset.h"
#include "lua/Lua.h"
#include "lua/LuaTestSupport.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace quorvel;

namespace {

class LuaBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lua.SetCharset(2);
        ASSERT_FALSE(lua.RunChunk(R"(
function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
  return table.concat(t, ",")
end
function try(f, ...)
  local ok, message = pcall(f, ...)
  return ok and "ok" or tostring(message)
end
)")
                         .Failed())
            << lua.GetLastError();
    }

    // The values of a Lua expression list, shown comma-separated, or the error.
    std::string Eval(const std::string& expression) { return test::ResultOf(lua, "result = show(" + expression + ")"); }

    CLua lua;
};

constexpr const char* kBudgetStop = "命令相当を超えたため中断しました";

} // namespace

TEST_F(LuaBoundsTest, PatternFunctionsBehaveAsLua51)
{
    struct SCase {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"string.find('hello world', 'o w')", "5,7"},
        {"string.find('hello', 'l+')", "3,4"},
        {"string.find('hello', '(l)(l)')", "3,4,l,l"},
        {"string.find('abc', 'b', -1)", "nil"},
        {"string.find('a.b', '.', 1, true)", "2,2"},
        {"string.find('abc', '', 10)", "4,3"},
        {"string.match('key = value', '(%w+)%s*=%s*(%w+)')", "key,value"},
        {"string.match('hello', '()ll()')", "3,5"},
        {"string.match('  x  ', '^%s*(.-)%s*$')", "x"},
        {"string.match('f(a(b)c)d', '%b()')", "(a(b)c)"},
        {"string.match('THE quick', '%f[%a]%a+', 4)", "quick"},
        {"string.match('abcabc', '(abc)%1')", "abc"},
        {"string.match('aaa', 'a-b')", "nil"},
        {"string.match('aaab', 'a-b')", "aaab"},
        {"string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')", "2024,01,05"},
        {"string.match('x1', '[^%d]')", "x"},
        {"('Ab'):match('%u%l')", "Ab"},
        {"string.gsub('hello world', 'o', '0')", "hell0 w0rld,2"},
        {"string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world>,2"},
        {"string.gsub('abc', '', '-')", "-a-b-c-,4"},
        {"string.gsub('hello', 'l', {l = 'L'})", "heLLo,2"},
        {"string.gsub('hello', 'l', function(c) return nil end)", "hello,2"},
        {"string.gsub('abc', '%w', '%0%0', 2)", "aabbc,2"},
        {"string.gsub('abc', '^a', 'x')", "xbc,1"},
        {"string.gsub('50%', '%%', ' percent')", "50 percent,1"},
        {"(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat(t, ';') end)()",
         "a1;b2"},
        // Errors, as Lua 5.1 words them.
        {"try(string.find, 'a', '%')", "malformed pattern (ends with '%')"},
        {"try(string.find, 'a', '[a')", "malformed pattern (missing ']')"},
        {"try(string.match, 'a', '(a')", "unfinished capture"},
        {"try(string.match, 'a', '%1')", "invalid capture index"},
        {"try(string.gsub, 'a', 'a', '%2')", "invalid capture index"},
        {"try(string.find, 'a', '%f')", "missing '[' after '%f' in pattern"},
        {"try(string.gsub, 'a', 'a', true)", "bad argument #3 to '?' (string/function/table expected)"},
        {"try(string.gsub, 'abc', 'b', function() return {} end)", "invalid replacement value (a table)"},
        // The matcher nests one level per optional item; past the depth it stops.
        {"try(string.match, ('a'):rep(300), ('a?'):rep(300))", "pattern too complex"},
        {"#string.match(('a'):rep(150), ('a?'):rep(150))", "150"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(LuaBoundsTest, BacktrackingPatternsStopAtTheBudgetAndTheStateGoesOn)
{
    // Each of these backtracks exponentially in Lua 5.1; a pcall around one cannot
    // swallow the stop. A pattern too long to nest is refused before it runs long.
    struct SCase {
        const char* expression;
        const char* message;
    } cases[] = {
        {"string.find(('a'):rep(28), ('a*'):rep(28) .. 'b')", kBudgetStop},
        {"(function() pcall(string.gsub, ('a'):rep(40), ('a-'):rep(40) .. 'b', '') while true do end end)()",
         kBudgetStop},
        {"string.gmatch(('a'):rep(28), ('.-'):rep(28) .. 'b')()", kBudgetStop},
        {"string.match(('a'):rep(5000), ('a*'):rep(5000) .. 'b')", "pattern too complex"},
    };
    for (const SCase& c : cases) {
        std::string result = Eval(c.expression);
        EXPECT_NE(result.find(c.message), std::string::npos) << c.expression << ": " << result;
        EXPECT_EQ(Eval("string.find('abc', 'b')"), "2,2") << c.expression;
    }
}

TEST_F(LuaBoundsTest, WorkTheInstructionCountCannotSeeEndsAtTheTimeBudget)
{
    // Long strings that Lua 5.1's hash cannot tell apart (it samples every 32nd
    // byte) each cost a compare with all the others when stored: the loop runs few
    // instructions, allocates within the cap, and would take minutes.
    lua.SetTimeBudget(300);
    const std::string result =
        Eval("(function() local t = {} for i = 1, 400000 do t[i] = ('x'):rep(2000) .. i end end)()");
    EXPECT_NE(result.find("300 ミリ秒を超えたため中断しました"), std::string::npos) << result;
    EXPECT_EQ(Eval("string.find('abc', 'b')"), "2,2");
}

TEST_F(LuaBoundsTest, BuiltStringsAreSizedAgainstTheMemoryCapFirst)
{
    struct SCase {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"string.rep('ab', 3)", "ababab"},
        {"string.rep('x', 0) .. string.rep('x', -1) .. string.rep('x', 0/0) .. string.rep('', 1e9)", ""},
        {"#string.rep('xyz', 100000)", "300000"},
        {"try(string.rep, 'x', 2^30)",
         "string.rep: a result of 1073741824 bytes would pass the Lua memory limit of 512 MiB"},
        {"try(string.rep, 'xx', 2^62)", "string.rep: a result of 9.2233720368548e+18 bytes would pass"},
        {"table.concat({1, 2, 'a'}, ', ')", "1, 2, a"},
        {"table.concat({'a', 'b', 'c'}, '', 2, 3)", "bc"},
        {"table.concat({'a'}, ',', 3, 2)", ""},
        {"try(table.concat, {'a', {}})", "invalid value (at index 2) in table for 'concat'"},
        {"try(table.concat, {}, '', 1, 2^31 - 1)", "invalid value (at index 1) in table for 'concat'"},
        {"(function() local s, t = string.rep('x', 2^20), {} for i = 1, 600 do t[i] = s end "
         "return try(table.concat, t) end)()",
         "table.concat: a result of 629145600 bytes would pass the Lua memory limit of 512 MiB"},
        {"(function() local t = {} for i = 1, 3000 do t[i] = 'x' end return #table.concat(t, '--') end)()", "8998"},
    };
    for (const SCase& c : cases) {
        std::string result = Eval(c.expression);
        EXPECT_EQ(result.substr(0, std::string(c.expected).size()), c.expected) << c.expression;
    }
    EXPECT_LT(lua.GetMemoryUsed(), size_t(16) << 20);
}

TEST_F(LuaBoundsTest, OnlySourceTextIsLoaded)
{
    ASSERT_FALSE(lua.RunChunk("function f() return 42 end dumped = string.dump(f)").Failed());
    struct SCase {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"loadstring(dumped)", "nil,binary chunks are not loaded: Lua here takes source text only"},
        {"loadstring('\\27 anything')", "nil,binary chunks are not loaded: Lua here takes source text only"},
        {"(function() local done return load(function() if done then return nil end done = true return dumped "
         "end) end)()",
         "nil,binary chunks are not loaded: Lua here takes source text only"},
        {"(function() local parts = {'\\27', 'Lua'} local i = 0 return load(function() i = i + 1 return parts[i] "
         "end) end)()",
         "nil,binary chunks are not loaded: Lua here takes source text only"},
        {"loadstring('return 1 + 1')()", "2"},
        {"(function() local parts = {'return ', '\"\\27\" == \"\\27\"'} local i = 0 "
         "return load(function() i = i + 1 return parts[i] end) end)()()",
         "true"}, // a later piece is text inside a chunk already read as source
        {"(function() local parts = {'return ', '6 * 7'} local i = 0 "
         "return load(function() i = i + 1 return parts[i] end) end)()()",
         "42"},
        {"select(2, loadstring('x = = 1'))", "[string \"x = = 1\"]:1: unexpected symbol near '='"},
        {"select(2, loadstring('x = = 1', '=named'))", "named:1: unexpected symbol near '='"},
        {"type(string.dump)", "function"},
        {"os.getenv, os.tmpname, os.execute, io.popen", "nil,nil,nil,nil"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // The engine's own chunks too.
    lua_State* L = lua.GetState();
    lua_getglobal(L, "dumped");
    std::string dumped = lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_TRUE(lua.RunChunk(dumped).Failed());
    EXPECT_EQ(lua.GetLastError(), "binary chunks are not loaded: Lua here takes source text only");
    EXPECT_EQ(Eval("1"), "1");
}

TEST_F(LuaBoundsTest, AMemoryErrorLeavesAStateThatWorks)
{
    // Strings by the hundred thousand, and a pcall that swallows the failures, so that
    // the state ends filled to its last bytes: the collection after the error must
    // still run, and every later call with it. Filling half a gigabyte takes longer
    // than the time budget under the sanitizers; this is about memory alone.
    lua.SetTimeBudget(UINT32_MAX);
    std::string result = Eval(
        "(function() local t = {} while true do pcall(function() t[#t + 1] = (#t .. 'y'):rep(100) end) end end)()");
    // The loop ends on the memory error or, when a pcall caught every one, on the budget.
    EXPECT_TRUE(result.find("not enough memory") != std::string::npos || result.find(kBudgetStop) != std::string::npos)
        << result;
    EXPECT_EQ(Eval("collectgarbage('count') < 65536"), "true");
    EXPECT_EQ(Eval("#string.rep('x', 1000)"), "1000");
    EXPECT_LT(lua.GetMemoryUsed(), size_t(64) << 20);
}

TEST_F(LuaBoundsTest, ChunkNamesKeepWholeCharacters)
{
    // Lua keeps 43 bytes of the first line; two ASCII bytes before two- and
    // three-byte characters put a character across that byte.
    std::string kana;
    for (int i = 0; i < 30; ++i)
        kana += "あ";
    struct SCase {
        int charset;
        std::string utf8Kept;
    } cases[] = {
        {0, "--" + kana.substr(0, 20 * 3)}, // 2 + 20 * 2 bytes in Shift_JIS
        {2, "--" + kana.substr(0, 13 * 3)}, // 2 + 13 * 3 bytes in UTF-8
    };
    for (const SCase& c : cases) {
        lua.SetCharset(c.charset);
        std::string chunk = FromUtf8("--" + kana + "\nx = = 1", c.charset);
        ASSERT_TRUE(lua.RunChunk(chunk).Failed());
        std::string error = ToUtf8(lua.GetLastError(), c.charset);
        EXPECT_EQ(error, "[string \"" + c.utf8Kept + "...\"]:2: unexpected symbol near '='") << c.charset;
    }
    lua.SetCharset(2);
    EXPECT_EQ(Eval("select(2, loadstring('" + kana + "'))").substr(0, 9 + 14 * 3 + 5),
              "[string \"" + kana.substr(0, 14 * 3) + "...\"]");
}
