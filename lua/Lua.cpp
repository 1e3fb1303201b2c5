#include "lua/Lua.h"

#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "lua/LuaBounds.h"
#include "lua/LuaFiles.h"
#include "script/ScriptParser.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quorvel {

namespace {

// Bytes allocated that count as one instruction: work done inside library
// functions (string.rep, concatenation) runs no instructions but allocates.
constexpr size_t kBytesPerInstruction = 16;

struct SCall {
    CLua* self;
    const char* name;
    const CScriptBlock::Attributes* attributes;
    bool nameKept; // the registry holds the name already
};

int Panic(lua_State* L)
{
    // Every entry is protected, so this is a fault of ours; say so before Lua exits.
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
    std::fprintf(stderr, "Lua: unprotected error: %s\n", message);
    return 0;
}

int RefuseSetHook(lua_State* L)
{
    return luaL_error(L, "debug.sethook is not available: the engine's instruction guard uses the hook.");
}

int CollectBody(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

} // namespace

CLua::CLua()
{
    m_state = lua_newstate(&CLua::Allocate, this);
    if (!m_state) {
        CScriptLog::Instance().Write(1, "Lua: the Lua state could not be created; Lua scripts will not run.");
        return;
    }
    lua_atpanic(m_state, &Panic);
    SetCharset(0);
    OpenLibraries();
}

CLua::~CLua()
{
    if (m_state)
        lua_close(m_state);
}

void CLua::SetCharset(int charset)
{
    m_charset = charset;
    m_budgetMessage = Text("Lua の処理が上限の ") + std::to_string(m_instructionBudget)
                      + Text(" 命令相当を超えたため中断しました。(無限ループの可能性があります)");
    m_timeMessage = Text("Lua の処理が上限の ") + std::to_string(m_timeBudgetMs)
                    + Text(" ミリ秒を超えたため中断しました。(無限ループの可能性があります)");
}

void CLua::SetTimeBudget(uint32_t milliseconds)
{
    m_timeBudgetMs = milliseconds;
    SetCharset(m_charset);
}

void CLua::SetInstructionBudget(uint64_t instructions)
{
    m_instructionBudget = instructions;
    SetCharset(m_charset); // the message names the budget
}

std::string CLua::Text(const char* utf8) const
{
    return EngineText(utf8, m_charset);
}

int CLua::OpenBody(lua_State* L)
{
    luaL_openlibs(L);
    RestrictFileAccess(L);
    ReplacePatternFunctions(L);
    ReplaceBuildingFunctions(L);
    // A game has no business with the player's environment or the system's
    // temporary folder: like os.execute, these are not there.
    lua_getfield(L, LUA_GLOBALSINDEX, "os");
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, "getenv");
        lua_pushnil(L);
        lua_setfield(L, -2, "tmpname");
    }
    lua_pop(L, 1);
    // newproxy makes a userdata whose __gc a script chooses; an error raised there
    // comes out of the collector wherever it happens to run.
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "newproxy");
    // A script's hook would replace the count hook that ends runaway code.
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &RefuseSetHook);
        lua_setfield(L, -2, "sethook");
    }
    lua_pop(L, 1);
    // The body of CallFunction, made once: a closure per call would be garbage.
    auto* self = static_cast<CLua*>(lua_touserdata(L, 1));
    lua_pushcfunction(L, &CLua::CallBody);
    self->m_callBody = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushboolean(L, 0);
    self->m_nameKey = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_sethook(L, &CLua::CountHook, LUA_MASKCOUNT, kHookStep);
    return 0;
}

void CLua::OpenLibraries()
{
    if (lua_cpcall(m_state, &CLua::OpenBody, this) != 0) {
        CScriptLog::Instance().Write(1, "Lua: the standard libraries could not be opened.");
        lua_settop(m_state, 0);
    }
}

void* CLua::Allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* self = static_cast<CLua*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        self->m_used -= osize;
        return nullptr;
    }
    // Only growth is refused: Lua relies on shrinking never failing.
    if (nsize > osize) {
        size_t limit =
            kMemoryLimit + (self->m_hostDepth > 0 ? kHostReserve : 0) + (self->m_collecting ? kLuaCollectReserve : 0);
        if (self->m_used - osize + nsize > limit) {
            self->m_capReached = true;
            return nullptr;
        }
    }
    void* block = std::realloc(ptr, nsize);
    if (!block)
        return nullptr;
    if (nsize > osize)
        self->m_instructions += (nsize - osize) / kBytesPerInstruction;
    self->m_used = self->m_used - osize + nsize;
    return block;
}

uint64_t CLua::NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

bool CLua::OverTime(CLua* self)
{
    if (NowMs() - self->m_callStartMs <= self->m_timeBudgetMs)
        return false;
    self->m_overTime = true;
    return true;
}

void CLua::CountHook(lua_State* L, lua_Debug*)
{
    // No C++ object lives in this frame: lua_error leaves it by longjmp.
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* self = static_cast<CLua*>(ud);
    // The step of this thread: a coroutine stopped over the budget still has a step of 1.
    int step = lua_gethookcount(L);
    self->m_instructions += static_cast<uint64_t>(step);
    if (self->m_instructions <= self->m_instructionBudget && !self->m_overBudget && !OverTime(self)) {
        if (step != kHookStep)
            lua_sethook(L, &CLua::CountHook, LUA_MASKCOUNT, kHookStep);
        return;
    }
    StopOverBudget(L, self);
}

void CLua::StopOverBudget(lua_State* L, CLua* self)
{
    if (!self->m_overBudget) {
        self->m_overBudget = true;
        // From now on every instruction fails, so a pcall inside the script
        // cannot swallow the stop and carry on looping.
        lua_sethook(L, &CLua::CountHook, LUA_MASKCOUNT, 1);
    }
    const std::string& message = self->m_overTime ? self->m_timeMessage : self->m_budgetMessage;
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
}

void CLua::Charge(lua_State* L, uint64_t work)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* self = static_cast<CLua*>(ud);
    self->m_instructions += work;
    if (self->m_instructions > self->m_instructionBudget || self->m_overBudget || OverTime(self))
        StopOverBudget(L, self);
}

size_t CLua::MemoryLeft(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* self = static_cast<CLua*>(ud);
    size_t limit = kMemoryLimit + (self->m_hostDepth > 0 ? kHostReserve : 0);
    return self->m_used < limit ? limit - self->m_used : 0;
}

void CLua::PushSelf(lua_State* L)
{
    lua_pushnil(L);
}

void CLua::BeginCall()
{
    if (m_callDepth++ == 0) {
        m_instructions = 0;
        m_overBudget = false;
        m_overTime = false;
        m_callStartMs = NowMs();
        // Scripts cannot set hooks; only a stop over the budget leaves a step of 1.
        if (lua_gethookcount(m_state) != kHookStep)
            lua_sethook(m_state, &CLua::CountHook, LUA_MASKCOUNT, kHookStep);
    }
}

CStatus CLua::EndCall(int status)
{
    lua_State* L = m_state;
    bool memory = status == LUA_ERRMEM;
    if (status != 0) {
        // Only plain reads here: converting a number in place could allocate
        // outside any protection.
        int type = lua_type(L, -1);
        if (type == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            m_lastError.assign(text, length);
        } else if (type == LUA_TNUMBER) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.14g", static_cast<double>(lua_tonumber(L, -1)));
            m_lastError = buffer;
        } else {
            m_lastError = std::string("(error object is a ") + lua_typename(L, type) + " value)";
        }
        if (memory)
            m_lastError +=
                Text(" (Lua のメモリが上限の ") + std::to_string(kMemoryLimit >> 20) + Text(" MiB に達しました)");
        lua_pop(L, 1);
    }
    if (--m_callDepth == 0) {
        m_hostDepth = 0; // an error may have left a host frame without its LeaveHost
        m_overBudget = false;
        // What failed allocations left behind is garbage now; give it back. Lua
        // 5.1 never collects when an allocation fails, and with the state at its
        // cap the collector's next cycle would start only past the cap, so every
        // later call would fail too (also when a pcall in the script swallowed the
        // memory errors and the call ended some other way). A call stopped with
        // more than half the cap in use is collected too: what it held is garbage
        // now, and the next cycle would again start only past the cap. The
        // collection runs with a reserve above the cap, since the protected call
        // needs a little.
        if (memory || m_capReached || (status != 0 && m_used > kMemoryLimit / 2)) {
            m_capReached = false;
            m_collecting = true;
            (void)lua_cpcall(L, &CollectBody, nullptr);
            m_collecting = false;
        }
        lua_settop(L, 0);
    }
    return CStatus::FromFailed(status != 0);
}

CStatus CLua::RunChunk(const std::string& text)
{
    if (!m_state) {
        m_lastError = Text("Lua が使えません。");
        return CStatus::Fail();
    }
    // A precompiled chunk can break the virtual machine's safety; scripts load
    // source text only.
    if (IsBinaryChunk(text.data(), text.size())) {
        m_lastError = kBinaryChunkMessage;
        return CStatus::Fail();
    }
    BeginCall();
    // The text names the chunk, as Lua's own dostring does, cut between characters.
    char name[kChunkNameSize];
    MakeChunkName(text.data(), text.size(), m_charset, name);
    int status = luaL_loadbuffer(m_state, text.data(), text.size(), name);
    if (status == 0)
        status = lua_pcall(m_state, 0, 0, 0);
    return EndCall(status);
}

int CLua::CallBody(lua_State* L)
{
    // Protected body: plain data only (map iterators have nothing to destroy).
    auto* call = static_cast<SCall*>(lua_touserdata(L, 1));
    // The name as a Lua string stays in the registry, so calling the same function
    // again looks it up without hashing the text anew.
    if (call->nameKept) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, call->self->m_nameKey);
    } else {
        lua_pushstring(L, call->name);
        lua_pushvalue(L, -1);
        lua_rawseti(L, LUA_REGISTRYINDEX, call->self->m_nameKey);
        call->self->m_nameKept = true; // a nested call may replace it again
    }
    lua_gettable(L, LUA_GLOBALSINDEX);
    call->self->PushSelf(L);
    int arguments = 1;
    if (call->attributes) {
        lua_createtable(L, 0, static_cast<int>(call->attributes->size()));
        for (auto it = call->attributes->begin(); it != call->attributes->end(); ++it) {
            lua_pushlstring(L, it->first.data(), it->first.size());
            lua_pushlstring(L, it->second.data(), it->second.size());
            lua_rawset(L, -3);
        }
        arguments = 2;
    }
    lua_call(L, arguments, 0);
    return 0;
}

CStatus CLua::CallFunction(const std::string& name, const CScriptBlock::Attributes* attributes)
{
    if (!m_state) {
        m_lastError = Text("Lua が使えません。");
        return CStatus::Fail();
    }
    BeginCall();
    SCall call{this, name.c_str(), attributes, m_nameKept && name == m_nameText};
    if (!call.nameKept) {
        // Copied now: the call may end the life of the caller's string.
        m_nameText = name;
        m_nameKept = false;
    }
    // Neither push allocates, so nothing here can raise outside the protected call.
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_callBody);
    lua_pushlightuserdata(m_state, &call);
    int status = lua_pcall(m_state, 1, 0, 0);
    return EndCall(status);
}

} // namespace quorvel
