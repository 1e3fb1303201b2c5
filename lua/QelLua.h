// CQelLua: the Lua state of the interpreter and the object through which Lua code
// talks back to it. The object is a userdata with the metatable "CQelLua" and is
// the first argument of every function the engine calls. Its methods never raise
// a Lua error: a wrong argument stores a message as the last error text (and logs
// it) and the method returns nil, or an empty table for getScriptBlock.
#pragma once

#include "lua/Lua.h"
#include "lua/LuaHost.h"
#include "script/ScriptStore.h"

namespace quorvel {

class CQelLua : public CLua, public IScriptChunkRunner {
public:
    static constexpr const char* kClassName = "CQelLua";

    explicit CQelLua(ILuaHost& host);
    ~CQelLua() override;

    using CLua::RunChunk;
    // The script store's chunk runner ([lua] blocks at load).
    CStatus RunChunk(const std::string& chunk, const std::string& file, int32_t line) override;

    ILuaHost& Host() { return m_host; }
    // Stores a method's message (UTF-8) as the last error and logs it at level 1.
    void ArgumentError(const char* utf8);
    // The registry reference of the object, set once by the registration.
    void SetSelfReference(int reference) { m_selfReference = reference; }

protected:
    void PushSelf(lua_State* L) override;

private:
    void Register();

    ILuaHost& m_host;
    int m_selfReference = -2; // LUA_NOREF: PushSelf pushes nil
};

} // namespace quorvel
