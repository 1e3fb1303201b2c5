// What the tests of the Lua state share: running a body as a function and reading
// back the text a chunk leaves in the global "result".
#pragma once

#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "lua/Lua.h"
#include "resources/Disk.h"

#include <lua.hpp>

#include <filesystem>
#include <string>

namespace quorvel::test {

// Runs a chunk that sets the global "result"; the result as text, or "error: " and
// the message.
inline std::string ResultOf(CLua& lua, const std::string& chunk)
{
    if (lua.RunChunk(chunk).Failed())
        return "error: " + lua.GetLastError();
    lua_State* L = lua.GetState();
    lua_getglobal(L, "result");
    const char* text = lua_tostring(L, -1);
    std::string result = text ? text : "nil";
    lua_pop(L, 1);
    return result;
}

// A global (or any expression) as tostring shows it.
inline std::string GlobalText(CLua& lua, const std::string& expression)
{
    return ResultOf(lua, "result = tostring(" + expression + ")");
}

// Defines `run` with the body and calls it the way the engine calls a function
// (its first argument is the object); the error text, or "".
inline std::string RunBody(CLua& lua, const std::string& body)
{
    if (lua.RunChunk("function run(o) " + body + " end").Failed())
        return "chunk: " + lua.GetLastError();
    return lua.CallFunction("run", nullptr).Failed() ? lua.GetLastError() : "";
}

// Makes root/game the game folder and root/save the save folder of the file
// functions, with the log's recent lines cleared; LeaveFolders drops the
// settings and removes root (the game folder ends with the test's engine).
inline void EnterFolders(const std::filesystem::path& root)
{
    CDisk::SetCurrentDirectory(CDisk::FromNative((root / "game").string()));
    CDynamicVariables::Instance().SetString("SaveDataPath", CDisk::FromNative((root / "save").string()));
    CScriptLog::Instance().ClearRecent();
}
inline void LeaveFolders(const std::filesystem::path& root)
{
    CDynamicVariables::Destroy();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace quorvel::test
