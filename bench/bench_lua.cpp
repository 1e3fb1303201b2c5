// Lua call costs: a calllua tag through the interpreter's dispatcher into Lua and
// back (with its attribute table), one o:var call made from Lua, and, for scale, a
// bare lua_pcall of an empty function on a plain state. The two floor rows are the
// least a safe call from the engine costs on a plain state: a protected call of a
// cached C function that calls the Lua function, without and with a fresh
// one-entry attribute table.
#include "base/DynamicVariables.h"
#include "interpreter/MainScript.h"
#include "resources/Disk.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quorvel;

namespace {

// A game folder in /tmp with one boot script, and an interpreter that has loaded it.
struct SGame {
    explicit SGame(const std::string& text)
    {
        dir = std::filesystem::temp_directory_path() / ("quorvel-bench-lua-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "main.iet", std::ios::binary) << text;
        CDynamicVariables& dv = CDynamicVariables::Instance();
        dv.Clear();
        dv.SetString("ini.Boot", "main.iet");
        dv.SetString("ini.Charset", "utf-8");
        CDisk::SetCurrentDirectory(CDisk::FromNative(dir.string()));
        script = std::make_unique<CMainScript>(nullptr, nullptr);
        (void)script->Initialize(); // the benchmark measures the attempt either way
        script->Update(1000);
    }
    ~SGame()
    {
        script.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<CMainScript> script;
};

CScriptBlock CallLua(const std::string& function)
{
    CScriptBlock block(CScriptBlock::KIND_TAG, 1, "calllua");
    block.attributes["function"] = function;
    return block;
}

} // namespace

static void BM_BareLuaPcall(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    (void)luaL_dostring(L, "function empty() end");
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "empty");
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    lua_close(L);
}
BENCHMARK(BM_BareLuaPcall);

namespace {

// The function is looked up by name each time, as a call from the engine must (a
// script may redefine it); the name itself is a Lua string made once.
int g_nameReference = LUA_NOREF;

void PushEmpty(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_nameReference);
    lua_gettable(L, LUA_GLOBALSINDEX);
}

int FloorBody(lua_State* L)
{
    PushEmpty(L);
    lua_call(L, 0, 0);
    return 0;
}

int FloorBodyWithTable(lua_State* L)
{
    PushEmpty(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "function");
    lua_pushliteral(L, "empty");
    lua_rawset(L, -3);
    lua_call(L, 1, 0);
    return 0;
}

void FloorTrampoline(benchmark::State& state, lua_CFunction body)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    (void)luaL_dostring(L, "function empty() end");
    lua_pushliteral(L, "empty");
    g_nameReference = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, body);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    lua_close(L);
}

} // namespace

static void BM_FloorTrampoline(benchmark::State& state)
{
    FloorTrampoline(state, &FloorBody);
}
BENCHMARK(BM_FloorTrampoline);

static void BM_FloorTrampolineTable(benchmark::State& state)
{
    FloorTrampoline(state, &FloorBodyWithTable);
}
BENCHMARK(BM_FloorTrampolineTable);

static void BM_CallluaRoundTrip(benchmark::State& state)
{
    SGame game("[lua]function empty(o, t) end[/lua][stop]");
    const CScriptBlock block = CallLua("empty");
    for (auto _ : state)
        benchmark::DoNotOptimize(game.script->Execute(block, false));
}
BENCHMARK(BM_CallluaRoundTrip);

static void BM_VarCallFromLua(benchmark::State& state)
{
    // 1000 calls per iteration; the loop around them is Lua's own cost.
    SGame game("[lua]function many(o) for i = 1, 1000 do o:var('f.x') end end[/lua][var name=f.x data=1][stop]");
    const CScriptBlock block = CallLua("many");
    int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.script->Execute(block, false));
        calls += 1000;
    }
    state.counters["ns/o:var"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VarCallFromLua)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
