// The Lua state and object on their own, with a host that records what it is
// asked: errors, the runaway and memory guards, the methods' argument checks and
// the file functions bound to the game and save folders.
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "lua/LuaTestSupport.h"
#include "lua/QelLua.h"
#include "resources/Disk.h"
#include "script/QelVariables.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace quorvel;

namespace {

// Implements ILuaHost by recording every request in public fields and answering every query with a
// fixed value, so a test can compare what a script asked for with literals. For example,
// LuaGetStack always gives a.iet at 4 and main.iet at 7, which MethodsReachTheHost reads back as
// s[0] and s[1].
class CRecordingHost : public ILuaHost {
public:
    // A log line is the level number, a space and the text. Tests compare lines such as "0 Lua:
    // 500500" for debug output and "1 " plus the message for argument errors.
    void LuaLog(int level, const std::string& text) override { log.push_back(std::to_string(level) + " " + text); }
    void LuaExecuteTag(const std::string& name, const CScriptBlock::Attributes& attributes) override
    {
        std::string text = name;
        // Keys are appended in the container's iteration order, and MethodsReachTheHost expects
        // data, half, name. That expected text also shows that the [2] and flag=true entries never
        // reach the host.
        for (const auto& [key, value] : attributes)
            text += " " + key + "=" + value;
        tags.push_back(text);
    }
    std::string LuaEvaluate(const std::string& expression) override
    {
        // Without a store the expression comes back in angle brackets, so "<1+2>" proves that the
        // text reached the host unevaluated.
        return store ? store->Evaluate(expression) : "<" + expression + ">";
    }
    int32_t LuaGetState() override { return state; }
    void LuaSetState(int32_t s) override { state = s; }
    std::vector<Place> LuaGetStack() override { return {{"a.iet", 4}, {"main.iet", 7}}; }
    // Either pointer may be null, and a missing part shows as "-". So setScriptStack{index=9}
    // records "-:9" and setScriptStack{file='other.iet'} records "other.iet:-".
    void LuaSetPlace(const std::string* file, const int32_t* index) override
    {
        place = (file ? *file : "-") + ":" + (index ? std::to_string(*index) : "-");
    }
    const CScriptBlock* LuaGetBlock(const std::string& file, int32_t index) override
    {
        // Only index 0 of main.iet finds the block. Any other file or index gets null, which
        // getScriptBlock reports with its longer "not found" message and an empty table.
        return file == "main.iet" && index == 0 ? &block : nullptr;
    }
    void LuaSetHook(EHook hook, const std::string& function) override { hooks[hook] = function; }
    // True only for code 13 under the decide test, so isDecide(13) is true while isPush(13),
    // isDown(1) and the edge tests are false.
    bool LuaTestInput(EInputTest test, int32_t code) override { return code == 13 && test == INPUT_DECIDE; }
    void LuaMousePoint(int32_t& x, int32_t& y) override
    {
        x = 12;
        y = 34;
    }
    uint32_t LuaNow() override { return 4321; }
    int32_t LuaRandom() override { return 777; }

    std::vector<std::string> log, tags;
    // Starts at 1, and setScriptStatus(3) must change it to 3.
    int32_t state = 1;
    std::string place;
    std::map<EHook, std::string> hooks;
    CScriptBlock block{CScriptBlock::KIND_TAG, 3, "calllua"};
    // A raw pointer to a store owned by the test. The test must reset it before the store goes out
    // of scope.
    CQelVariables* store = nullptr; // when set, o:var evaluates in it
};

// Fixture with a fresh host and CQelLua per test. host is declared before lua because members are
// built in declaration order and lua is constructed with a reference to host.
class LuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These attributes become the block's parameters, so b.parameter.v reads "5" in
        // MethodsReachTheHost.
        host.block.attributes = {{"function", "f"}, {"v", "5"}};
        lua.SetCharset(2); // the engine's messages in UTF-8, as the test compares them
    }

    // Tests treat an empty result from Run as success and any other text as the error that was
    // raised.
    std::string Run(const std::string& body) { return test::RunBody(lua, body); }
    std::string Global(const std::string& expression) { return test::GlobalText(lua, expression); }

    CRecordingHost host;
    CQelLua lua{host};
};

} // namespace

TEST_F(LuaTest, CallsPassTheObjectAndTheAttributesAsStrings)
{
    // seen joins the argument count, both types and, for a table, v's value and type and the
    // 'function' entry. So "2userdatatable5stringf" shows the attribute 5 arriving as a string.
    ASSERT_FALSE(lua.RunChunk("function f(o, t) seen = select('#', o, t) .. type(o) .. type(t) "
                              ".. (t and t.v .. type(t.v) .. t['function'] or '') end")
                     .Failed());
    CScriptBlock::Attributes attributes{{"function", "f"}, {"v", "5"}};
    ASSERT_FALSE(lua.CallFunction("f", &attributes).Failed()) << lua.GetLastError();
    EXPECT_EQ(Global("seen"), "2userdatatable5stringf");
    ASSERT_FALSE(lua.CallFunction("f", nullptr).Failed()) << lua.GetLastError();
    EXPECT_EQ(Global("seen"), "2userdatanil"); // one argument: the object alone
    // The registry holds a table under "CQelLua". Scripts see getmetatable(o) give the string
    // 'CQelLua', as a __metatable field makes it, while debug.getmetatable still reaches the
    // registry table.
    lua_State* L = lua.GetState();
    luaL_getmetatable(L, "CQelLua");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
    ASSERT_FALSE(lua.RunChunk("function same(o) alike = getmetatable(o) == 'CQelLua' "
                              "and debug.getmetatable(o) == debug.getregistry().CQelLua end")
                     .Failed());
    ASSERT_FALSE(lua.CallFunction("same", nullptr).Failed());
    EXPECT_EQ(Global("alike"), "true");
}

TEST_F(LuaTest, EachCallFindsTheFunctionItNamesAsItIsNow)
{
    // The last name called is kept as a Lua string; other names, a redefined
    // function and a name that failed must all still be looked up afresh.
    ASSERT_FALSE(lua.RunChunk("function f() r = 'f' end function g() r = 'g' end").Failed());
    // Each step may run a chunk first, then calls the named function and expects the value it
    // leaves in r.
    struct SStep {
        const char* chunk;
        const char* name;
        const char* expected;
    } steps[] = {
        {nullptr, "f", "f"},
        {nullptr, "f", "f"},
        {nullptr, "g", "g"},
        {nullptr, "f", "f"},
        {"function f() r = 'f2' end", "f", "f2"},
        {"f = nil", "f", "error"},
        {"function f() r = 'f3' end", "f", "f3"},
    };
    for (const SStep& step : steps) {
        if (step.chunk) {
            ASSERT_FALSE(lua.RunChunk(step.chunk).Failed()) << lua.GetLastError();
        }
        // Resetting r before each call means a call that fails, or that reaches a stale function,
        // leaves 'error' or an old value, and neither matches the expected text.
        ASSERT_FALSE(lua.RunChunk("r = 'error'").Failed());
        // The result is dropped on purpose: the step after f = nil must fail, and only r is
        // checked.
        lua.CallFunction(step.name, nullptr).Ignore();
        EXPECT_EQ(Global("r"), step.expected) << step.name << " after " << (step.chunk ? step.chunk : "-");
    }
}

TEST_F(LuaTest, ErrorsBecomeTheLastErrorAndTheStateGoesOn)
{
    // A case with no call expects the chunk itself to fail. With a call, the chunk must load and
    // the call must fail.
    struct SCase {
        const char* chunk;
        const char* call;
        const char* expected;
    } cases[] = {
        {"this is not lua", nullptr, "'=' expected"},
        {"function f() error('boom') end", "f", "boom"},
        {"function f() error({}) end", "f", "(error object is a table value)"},
        {"function f() error(42) end", "f", "42"},
        {"", "missing", "attempt to call a nil value"},
        // The runaway guard's hook stays, and no script chooses a collector callback.
        {"function f() debug.sethook() end", "f", "debug.sethook is not available"},
        {"function f() newproxy(true) end", "f", "attempt to call global 'newproxy'"},
        {"function f(o) getmetatable(o).__gc = error end", "f", "attempt to index"},
        {"function f(o) setmetatable(o, {}) end", "f", "table expected"},
        {"setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end})", "missing2", "no global missing2"},
        {"function f() local a = nil; return a.b end", "f", "attempt to index"},
    };
    for (const SCase& c : cases) {
        bool failed = lua.RunChunk(c.chunk).Failed();
        if (c.call) {
            ASSERT_FALSE(failed) << c.chunk << ": " << lua.GetLastError();
            failed = lua.CallFunction(c.call, nullptr).Failed();
        }
        EXPECT_TRUE(failed) << c.chunk;
        EXPECT_NE(lua.GetLastError().find(c.expected), std::string::npos) << c.chunk << ": " << lua.GetLastError();
        // After every failure, success or error object, the state's stack must be back to empty.
        EXPECT_EQ(lua_gettop(lua.GetState()), 0) << c.chunk;
    }
    // The raising __index from the tenth case stays on _G until it is removed here. Computing x
    // afterwards shows the state still runs chunks.
    ASSERT_FALSE(lua.RunChunk("setmetatable(_G, nil) x = 1 + 1").Failed());
    EXPECT_EQ(Global("x"), "2");
}

TEST_F(LuaTest, RunawayCodeIsStoppedAndTheNextCallRunsAgain)
{
    for (const char* body : {"while true do end",
                             // A pcall inside the script cannot swallow the stop.
                             "while true do pcall(function() while true do end end) end"}) {
        // The stop message is matched as the engine's own text, which Run returns as the error.
        EXPECT_NE(Run(body).find("命令相当を超えたため中断しました"), std::string::npos) << body;
        // Right after a stop, a bounded loop must finish: 1 + 2 + ... + 1000 = 500500, which the
        // last host log line shows.
        EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end o:debug(tostring(n))"), "") << body;
    }
    EXPECT_EQ(host.log.back(), "0 Lua: 500500");
}

TEST_F(LuaTest, UnboundedAllocationEndsWithAMessageAndMemoryComesBack)
{
    // Distinct strings fill the state up to its limit.
    std::string error = Run("local s, t = string.rep('x', 1e6), {} for i = 1, 1e9 do t[i] = s .. i end");
    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    EXPECT_NE(error.find("512 MiB"), std::string::npos) << error;
    // size_t(16) << 20 is 16,777,216 bytes. Falling under it after the error shows the table and
    // its strings were collected.
    EXPECT_LT(lua.GetMemoryUsed(), size_t(16) << 20);
    // One string over and over (Lua keeps a single copy) is work done inside a
    // library function; what it allocates is charged to the budget.
    error = Run("local t = {} while true do t[#t + 1] = string.rep('x', 1e6) end");
    EXPECT_NE(error.find("命令相当を超えたため中断しました"), std::string::npos) << error;
    // The state must still run a plain call after being stopped for the allocation loop.
    EXPECT_EQ(Run("o:debug(string.rep('y', 3))"), "");
    EXPECT_EQ(host.log.back(), "0 Lua: yyy");
}

TEST_F(LuaTest, MethodsReachTheHost)
{
    // One chunk drives every method. The debug line lists the results in concatenation order: s[2]
    // is nil because the host stack has two entries indexed from 0, and o:var('1+2') comes back
    // bracketed since no store is set.
    ASSERT_EQ(Run("o:tag('stop') o:tag{'var', name='f.x', data=5, half=1.5, [2]='ignored', flag=true} "
                  "o:setScriptStatus(3) o:setScriptStack{index=9} "
                  "o:setEventHandler{onEnterFrame='a', onClickWait='b', onClickWaitOut='c', other='d', [1]='e'} "
                  "local s = o:getScriptStack() local b = o:getScriptBlock{file='main.iet'} "
                  "local m = o:getMousePoint() "
                  "o:debug(table.concat({o:now(), o:random(), o:var('1+2'), o:getScriptStatus(), s[0].file, "
                  "s[0].index, s[1].file, s[1].index, tostring(s[2]), b.type, b.line, b.command, b.parameter.v, "
                  "tostring(o:isDecide(13)), tostring(o:isPush(13)), tostring(o:isDown(1)), "
                  "tostring(o:isDownEdge(1)), tostring(o:isUpEdge(1)), m.x, m.y}, ','))"),
              "");
    // The string form gives a bare name. In the table form the first array element is the name and
    // the string-valued keys become attributes.
    EXPECT_EQ(host.tags, (std::vector<std::string>{"stop", "var data=5 half=1.5 name=f.x"}));
    EXPECT_EQ(host.state, 3);
    EXPECT_EQ(host.place, "-:9");
    // Only these three handler names are checked. The 'other' and [1] entries are not looked for.
    EXPECT_EQ(host.hooks[ILuaHost::HOOK_ENTER_FRAME], "a");
    EXPECT_EQ(host.hooks[ILuaHost::HOOK_CLICK_WAIT_IN], "b");
    EXPECT_EQ(host.hooks[ILuaHost::HOOK_CLICK_WAIT_OUT], "c");
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.back(),
              "0 Lua: 4321,777,<1+2>,3,a.iet,4,main.iet,7,nil,2,3,calllua,5,true,false,false,false,false,12,34");
    EXPECT_EQ(Run("o:setScriptStack{file='other.iet'}"), "");
    EXPECT_EQ(host.place, "other.iet:-");
}

TEST_F(LuaTest, VarGivesTheEvaluatorsAnswerForNamesAndEverythingElse)
{
    // A lone name is read directly; texts that only look like one, or hold more,
    // must come out as the full evaluator gives them.
    CQelVariables store;
    // Registers the single quote as a quote character, so "'f.x'" evaluates to the literal text
    // f.x.
    store.AddQuote('\'');
    host.store = &store;
    store.SetString("f.x", "1");
    store.SetInt("f.i", 3);
    store.SetString("f.item3", "z");
    // A name made of non-ASCII bytes must still be found as a plain name.
    store.SetString("f.\x83\x81", "sjis");
    store.SetString("f.local", "main");
    store.PushScope();
    // The pushed scope shadows the main value "main", so a read of f.local must give "scope".
    store.TopScope()->SetString("f.local", "scope");
    (void)store.TakeGlobalChanged();
    // lua_pushlstring keeps an embedded NUL in the Lua string. The lambda returns got, or "error:
    // " plus the message if the call raised.
    auto var = [&](const std::string& expression) {
        lua_State* L = lua.GetState();
        lua_pushlstring(L, expression.data(), expression.size());
        lua_setglobal(L, "e");
        std::string error = Run("got = o:var(e)");
        return error.empty() ? Global("got") : "error: " + error;
    };
    struct SCase {
        std::string expression;
        const char* expected;
    } cases[] = {
        {"f.x", "1"},
        {"f.i", "3"},
        {"f.local", "scope"}, // the top scope answers first
        {"f.\x83\x81", "sjis"},
        {".5", "0"}, // a name, not a number
        {"f.x ", "1"},
        {"\tf.x", "1"},
        {"f.x=", "0"}, // a lone '=' belongs to the name
        {"f.item(f.i)", "z"},
        {"f.x+1", "2"},
        {"1f", ""},
        {"0x1F", "31"},
        {"-2", "-2"},
        {"-f.x", ""},
        {"f.a'b", ""},
        {"'f.x'", "f.x"},
        {std::string("f.x\0+1", 6), "1"}, // the text ends at its first NUL
        {"", ""},
    };
    // Simple names are answered directly. Texts like "f.x+1" give 2 and "0x1F" gives 31, as the
    // full evaluator computes them.
    for (const SCase& c : cases)
        EXPECT_EQ(var(c.expression), c.expected) << c.expression;
    // Reading an undefined name defines it as 0, with the change flag of its prefix.
    EXPECT_EQ(var("g.fresh"), "0");
    EXPECT_TRUE(store.TakeGlobalChanged());
    EXPECT_EQ(store.GetString("g.fresh"), "0");
    // A quote character that could stand in a name still ends it as an error.
    store.AddQuote('x');
    EXPECT_EQ(var("f.x"), "");
    EXPECT_EQ(var("f.i"), "3");
    // The store is a local of this test, so the host must not keep pointing at it.
    host.store = nullptr;
}

TEST_F(LuaTest, WrongArgumentsStoreTheMessageAndNeverRaise)
{
    // What each call returns: "" nothing, "nil", "{}" an empty table.
    struct SCase {
        // Each case gives the call, the exact stored message and the shape of what the call
        // returns.
        const char* call;
        const char* message;
        const char* returns;
    } cases[] = {
        {"o:debug(1)", "Lua: debugメソッドの引数が不正です。", ""},
        {"o:debug()", "Lua: debugメソッドの引数が不正です。", ""},
        {"o:tag(1)", "Lua: tagメソッドの引数が不正です。", ""},
        {"o:tag{name='x'}", "Lua: tagメソッドの引数が不正です。", ""},
        {"o:tag{5}", "Lua: tagメソッドの引数が不正です。", ""},
        {"o:var({})", "Lua: varメソッドの引数が不正です。", "nil"},
        {"o:setScriptStatus('3')", "Lua: setScriptStatusメソッドの引数が不正です。", ""},
        {"o:setScriptStack('x')", "Lua: setScriptStackメソッドの引数が不正です。", ""},
        {"o:getScriptBlock('main.iet')", "Lua: getScriptBlockメソッドの引数が不正です。", "{}"},
        {"o:getScriptBlock{index=0}", "Lua: getScriptBlockメソッドの引数が不正です。", "{}"},
        {"o:getScriptBlock{file='main.iet', index='0'}", "Lua: getScriptBlockメソッドの引数が不正です。", "{}"},
        {"o:getScriptBlock{file='main.iet', index=1}",
         "Lua: getScriptBlockメソッドの引数が不正です。指定されたブロックは見つかりません。", "{}"},
        {"o:getScriptBlock{file='none.iet'}",
         "Lua: getScriptBlockメソッドの引数が不正です。指定されたブロックは見つかりません。", "{}"},
        {"o:setEventHandler('tick')", "Lua: setEventHandlerメソッドの引数が不正です。", ""},
        {"o:isPush('1')", "Lua: isPushメソッドの引数が不正です。", "nil"},
        {"o:isDown()", "Lua: isDownメソッドの引数が不正です。", "nil"},
        {"o:isDownEdge({})", "Lua: isDownEdgeメソッドの引数が不正です。", "nil"},
        {"o:isUpEdge(true)", "Lua: isUpEdgeメソッドの引数が不正です。", "nil"},
        {"o:isDecide(nil)", "Lua: isDecideメソッドの引数が不正です。", "nil"},
    };
    for (const SCase& c : cases) {
        // Cleared so each case sees only the log line its own call produced.
        host.log.clear();
        // pack counts the returned values with select('#'), so a call returning nothing (n is 0)
        // differs from one returning nil (n is 1). '?' marks any other shape and never matches an
        // expected value.
        ASSERT_EQ(Run(std::string("local function pack(...) return select('#', ...), ... end "
                                  "local n, r = pack(")
                      + c.call
                      + ") if n == 0 then shape = '' elseif n > 1 then shape = '?' elseif r == nil then shape = 'nil' "
                        "elseif type(r) == 'table' and next(r) == nil then shape = '{}' else shape = '?' end"),
                  "")
            << c.call;
        EXPECT_EQ(lua.GetLastError(), c.message) << c.call;
        // Exactly one level-1 log line per bad call, holding the same message as GetLastError.
        EXPECT_EQ(host.log, std::vector<std::string>{std::string("1 ") + c.message}) << c.call;
        EXPECT_EQ(Global("shape"), c.returns) << c.call;
    }
}

namespace {

// Builds a private folder tree for each test and hands its root to test::EnterFolders, which
// TearDown undoes. outside.txt sits beside game and save, so it can only be reached through "..".
class LuaFilesTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // The pid and a counter that grows with each test keep roots apart across tests and across
        // processes running at once.
        static int counter = 0;
        root = std::filesystem::temp_directory_path()
               / ("quorvel-lua-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root / "game" / "lib");
        std::filesystem::create_directories(root / "save");
        std::ofstream(root / "game" / "data.txt") << "game data";
        std::ofstream(root / "game" / "lib" / "mod.lua") << "return { answer = 42 }";
        std::ofstream(root / "game" / "broken.lua") << "return {";
        std::ofstream(root / "save" / "kept.txt") << "saved";
        std::ofstream(root / "outside.txt") << "secret";
        test::EnterFolders(root);
    }
    void TearDown() override { test::LeaveFolders(root); }
    // Reads a whole file under root. A missing file yields "".
    std::string File(const std::string& rel)
    {
        std::ifstream in(root / rel);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path root;
};

} // namespace

TEST_F(LuaFilesTest, ReadsAndWritesStayInTheGameAndSaveFolders)
{
    EXPECT_EQ(Run("local f = io.open('data.txt') got = f:read('*a') f:close()"), "");
    EXPECT_EQ(Global("got"), "game data");
    // kept.txt exists only in save, so the read falls through to the save folder when the game
    // folder lacks the name.
    EXPECT_EQ(Run("local f = io.open('kept.txt', 'rb') got = f:read('*a') f:close()"), ""); // from the save folder
    EXPECT_EQ(Global("got"), "saved");
    EXPECT_EQ(Run("local f = io.open('new.txt', 'w') f:write('written') f:close()"), "");
    EXPECT_EQ(File("save/new.txt"), "written");
    EXPECT_FALSE(std::filesystem::exists(root / "game" / "new.txt"));
    EXPECT_EQ(Run("for l in io.lines('data.txt') do got = l end"), "");
    EXPECT_EQ(Global("got"), "game data");
    EXPECT_EQ(Run("assert(os.rename('new.txt', 'renamed.txt')) assert(os.remove('renamed.txt'))"), "");
    EXPECT_FALSE(std::filesystem::exists(root / "save" / "renamed.txt"));
    EXPECT_EQ(Run("got = tostring(io.open('missing.txt'))"), "");
    EXPECT_EQ(Global("got"), "nil");
    EXPECT_EQ(Run("got = require('lib.mod').answer"), "");
    EXPECT_EQ(Global("got"), "42");
    // Sending output back to io.stdout after io.close restores the default, so later tests in the
    // state see no open out.txt.
    EXPECT_EQ(Run("io.output('out.txt') io.write('o') io.close() io.output(io.stdout)"), "");
    EXPECT_EQ(File("save/out.txt"), "o");
    // The module returns answer 42 both times, so 42 + 42 = 84 shows dofile and loadfile read the
    // same file.
    EXPECT_EQ(Run("got = dofile('lib/mod.lua').answer + loadfile('lib/mod.lua')().answer"), "");
    EXPECT_EQ(Global("got"), "84");
}

TEST_F(LuaFilesTest, NamesOutsideTheFoldersAndProgramsAreRefused)
{
    struct SCase {
        const char* body;
        const char* expected;
    } cases[] = {
        {"io.open('../outside.txt')", "io.open: \"../outside.txt\""},
        {"io.open('/etc/passwd')", "io.open: \"/etc/passwd\""},
        {"io.open('data.txt', 'a')", ""}, // a write goes to the save folder, never to the game's file
        {"io.lines('../outside.txt')", "io.lines: \"../outside.txt\""},
        {"io.input('../outside.txt')", "io.input: \"../outside.txt\""},
        {"os.remove('../outside.txt')", "os.remove: \"../outside.txt\""},
        {"os.rename('kept.txt', '../moved.txt')", "os.rename: \"../moved.txt\""},
        {"dofile('../outside.txt')", "dofile: \"../outside.txt\""},
        {"dofile()", "dofile: "},
        {"loadfile('/etc/passwd')", "loadfile: \"/etc/passwd\""},
        {"os.execute('true')", "attempt to call field 'execute'"},
        {"io.popen('true')", "attempt to call field 'popen'"},
        {"os.exit(1)", "os.exit is not available"},
        {"package.loadlib('x', 'y')", "attempt to call field 'loadlib'"},
        {"require('broken')", "error loading module 'broken'"},
        {"require('nosuchmodule')", "no file './nosuchmodule.lua'"},
    };
    for (const SCase& c : cases) {
        std::string error = Run(c.body);
        if (*c.expected)
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.body << ": " << error;
        else
            EXPECT_EQ(error, "") << c.body;
    }
    // None of the refused calls may change the file outside, the game file or the saved file.
    EXPECT_EQ(File("outside.txt"), "secret");
    EXPECT_EQ(File("game/data.txt"), "game data");
    EXPECT_EQ(File("save/kept.txt"), "saved");
    // The append to data.txt created a copy in the save folder instead of touching the game's
    // file.
    EXPECT_TRUE(std::filesystem::exists(root / "save" / "data.txt"));
}
