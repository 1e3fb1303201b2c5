#include "lua/LuaFiles.h"

#include "lua/Lua.h"
#include "lua/LuaFileOpen.h"
#include "resources/Disk.h"
#include "script/ScriptParser.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

using namespace luafiles;

namespace {

// --- The io functions -------------------------------------------------------------------
//
// The functions below make file handles of the io library's own kind (a userdata
// holding a FILE* with the library's metatable), so every method of a handle
// works on them as on the library's. A handle closes through the environment it
// was made in; these functions run in the io library's environment for that.

// env: the stack index of the io library's environment.
FILE** NewHandle(lua_State* L, int env = LUA_ENVIRONINDEX)
{
    auto** handle = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *handle = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
    return handle;
}

// Pushes a new handle for a name and mode; false with the reason in s_message.
bool PushOpened(lua_State* L, const char* name, size_t length, const char* mode, const char* function)
{
    FILE** handle = NewHandle(L);
    CLua* owner = Owner(L);
    owner->EnterHost();
    *handle = OpenStream(L, std::string(name, length), mode, function);
    owner->LeaveHost();
    return *handle != nullptr;
}

// nil, the message and the error number, as the library's functions return a
// failure; a refused name raises the message instead.
int PushFailure(lua_State* L)
{
    int error = errno;
    if (s_refused) {
        lua_pushlstring(L, s_message.data(), s_message.size());
        return lua_error(L);
    }
    lua_pushnil(L);
    lua_pushlstring(L, s_message.data(), s_message.size());
    lua_pushinteger(L, error);
    return 3;
}

int RaiseMessage(lua_State* L)
{
    lua_pushlstring(L, s_message.data(), s_message.size());
    return lua_error(L);
}

int IoOpen(lua_State* L)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    const char* mode = luaL_optstring(L, 2, "r");
    if (!PushOpened(L, name, length, mode, "io.open"))
        return PushFailure(L);
    return 1;
}

// upvalue 1: the handle; it is closed when the lines run out.
int ReadLine(lua_State* L)
{
    auto** handle = static_cast<FILE**>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!handle || !*handle)
        return luaL_error(L, "file is already closed");
    lua_getfield(L, lua_upvalueindex(1), "read");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushliteral(L, "*l");
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        return 1;
    lua_getfield(L, lua_upvalueindex(1), "close");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 1, 0);
    return 0;
}

// upvalue 1: the library's own io.lines, which reads the default input.
int IoLines(lua_State* L)
{
    if (lua_isnoneornil(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_call(L, 0, 1);
        return 1;
    }
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    if (!PushOpened(L, name, length, "r", "io.lines"))
        return RaiseMessage(L);
    lua_pushcclosure(L, &ReadLine, 1);
    return 1;
}

// upvalue 1: the library's own io.input or io.output, given a handle in place of
// a name; upvalue 2: the mode a name is opened with.
int IoDefaultFile(lua_State* L)
{
    if (IsName(L, 1)) {
        size_t length = 0;
        const char* name = lua_tolstring(L, 1, &length);
        const char* mode = lua_tostring(L, lua_upvalueindex(2));
        if (!PushOpened(L, name, length, mode, mode[0] == 'r' ? "io.input" : "io.output"))
            return RaiseMessage(L);
        lua_replace(L, 1);
    }
    int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

// --- Deleting and renaming ----------------------------------------------------------

bool RemoveBody(lua_State* L, const std::string& name)
{
    std::vector<std::string> paths;
    if (Candidates(L, name, CPathAuthority::ACCESS_DELETE, "os.remove", paths))
        return true;
    if (CDisk::RemoveFile(paths.front()).Failed()) {
        SetSystemError(L, "os.remove", name, errno ? errno : ENOENT);
        return true;
    }
    return false;
}

int OsRemove(lua_State* L)
{
    luaL_checkstring(L, 1);
    CLua* owner = Owner(L);
    owner->EnterHost();
    errno = 0;
    bool failed = RemoveBody(L, ArgumentText(L, 1));
    owner->LeaveHost();
    if (failed)
        return PushFailure(L);
    lua_pushboolean(L, 1);
    return 1;
}

bool RenameBody(lua_State* L, const std::string& from, const std::string& to)
{
    std::vector<std::string> fromPaths;
    std::vector<std::string> toPaths;
    if (Candidates(L, from, CPathAuthority::ACCESS_DELETE, "os.rename", fromPaths)
        || Candidates(L, to, CPathAuthority::ACCESS_WRITE, "os.rename", toPaths))
        return true;
    if (CDisk::RenameFile(fromPaths.front(), toPaths.front()).Failed()) {
        SetSystemError(L, "os.rename", from, errno ? errno : ENOENT);
        return true;
    }
    return false;
}

int OsRename(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    CLua* owner = Owner(L);
    owner->EnterHost();
    errno = 0;
    bool failed = RenameBody(L, ArgumentText(L, 1), ArgumentText(L, 2));
    owner->LeaveHost();
    if (failed)
        return PushFailure(L);
    lua_pushboolean(L, 1);
    return 1;
}

// Pushes the compiled chunk of a file (chunk name "@name"), or false with the
// message pushed.
bool LoadChunkFile(lua_State* L, const char* name, size_t length, const char* function)
{
    CLua* owner = Owner(L);
    owner->EnterHost();
    bool failed = ReadChunk(L, std::string(name, length), function);
    if (!failed)
        s_message = std::string("@") + std::string(name, length);
    owner->LeaveHost();
    if (failed) {
        lua_pushlstring(L, s_message.data(), s_message.size());
        return false;
    }
    // A protected load: it reports errors by its result and never jumps.
    int status = luaL_loadbuffer(L, s_chunk.data(), s_chunk.size(), s_message.c_str());
    std::string().swap(s_chunk);
    return status == 0;
}

int CheckChunkName(lua_State* L, const char* function)
{
    if (IsName(L, 1))
        return 0;
    s_message =
        std::string(function) + EngineText(": ファイル名を指定してください。(標準入力は読めません)", Charset(L));
    return RaiseMessage(L);
}

int LoadFile(lua_State* L)
{
    CheckChunkName(L, "loadfile");
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    if (LoadChunkFile(L, name, length, "loadfile"))
        return 1;
    if (s_refused)
        return lua_error(L);
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int DoFile(lua_State* L)
{
    CheckChunkName(L, "dofile");
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    lua_settop(L, 1);
    if (!LoadChunkFile(L, name, length, "dofile"))
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// The C++ part of the module searcher: sets s_message to the names tried, or
// *found to the name of the first file that exists.
void FindModule(const std::string& module, const std::string& templates, std::string& found)
{
    std::string dotted = module;
    std::replace(dotted.begin(), dotted.end(), '.', '/');
    s_message.clear();
    found.clear();
    size_t start = 0;
    while (start <= templates.size()) {
        size_t end = templates.find(';', start);
        if (end == std::string::npos)
            end = templates.size();
        std::string candidate = templates.substr(start, end - start);
        start = end + 1;
        // Only the places inside the game are searched: a template that names
        // a folder of this machine is not the game's.
        if (candidate.empty() || candidate[0] == '/')
            continue;
        for (size_t at = candidate.find('?'); at != std::string::npos; at = candidate.find('?', at + dotted.size()))
            candidate.replace(at, 1, dotted);
        std::string normalised;
        if (CPathAuthority::Normalize(candidate, normalised).Succeeded() && !normalised.empty()) {
            for (CPathAuthority::ERoot root : {CPathAuthority::ROOT_GAME, CPathAuthority::ROOT_SAVE}) {
                if (CDisk::Exists(CPathAuthority::Place(root, normalised))) {
                    found = candidate;
                    return;
                }
            }
        }
        s_message += "\n\tno file '" + candidate + "'";
    }
}

// upvalue 1: the package table (its path is read at each search).
int SearchModule(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushliteral(L, "\n\tno module name");
        return 1;
    }
    lua_getfield(L, lua_upvalueindex(1), "path");
    const char* templates = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    CLua* owner = Owner(L);
    owner->EnterHost();
    // The found name goes through s_message too, after the list of names tried
    // has been pushed or dropped; no C++ object outlives this block.
    bool found = false;
    {
        std::string name;
        FindModule(lua_tostring(L, 1), templates, name);
        if (!name.empty()) {
            s_message = name;
            found = true;
        }
    }
    owner->LeaveHost();
    lua_pop(L, 1);
    if (!found) {
        lua_pushlstring(L, s_message.data(), s_message.size());
        return 1;
    }
    lua_pushlstring(L, s_message.data(), s_message.size()); // the file's name, index 2
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    if (LoadChunkFile(L, name, length, "require"))
        return 1;
    lua_pushfstring(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), name,
                    lua_tostring(L, -1));
    return lua_error(L);
}

int RefuseExit(lua_State* L)
{
    return luaL_error(L, "os.exit is not available: a script ends the game with the exit tag.");
}

// The default input's reader: always at the end (a stream without a reader
// would report an error instead).
ssize_t AtEnd(void*, char*, size_t)
{
    return 0;
}

// Pushes a function of ours that runs in the io library's environment (at index
// env), with n upvalues taken from the top of the stack.
void PushIoFunction(lua_State* L, lua_CFunction function, int upvalues, int env)
{
    lua_pushcclosure(L, function, upvalues);
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
}

} // namespace

void RestrictFileAccess(lua_State* L)
{
    lua_getglobal(L, "io");
    const int io = lua_gettop(L);
    // The library's environment: it holds the default files and the closing
    // function every handle made in it uses.
    lua_getfield(L, io, "open");
    lua_getfenv(L, -1);
    const int env = lua_gettop(L);

    PushIoFunction(L, &IoOpen, 0, env);
    lua_setfield(L, io, "open");
    lua_getfield(L, io, "lines");
    PushIoFunction(L, &IoLines, 1, env);
    lua_setfield(L, io, "lines");
    lua_getfield(L, io, "input");
    lua_pushliteral(L, "r");
    PushIoFunction(L, &IoDefaultFile, 2, env);
    lua_setfield(L, io, "input");
    lua_getfield(L, io, "output");
    lua_pushliteral(L, "w");
    PushIoFunction(L, &IoDefaultFile, 2, env);
    lua_setfield(L, io, "output");

    // The player's terminal is not a game's input: the default input is a stream
    // that is always at its end, so io.read and io.lines without a file return
    // nothing at once instead of waiting on standard input, and io.stdin goes.
    lua_getfield(L, io, "input");
    FILE** handle = NewHandle(L, env);
    *handle = ::fopencookie(nullptr, "r", cookie_io_functions_t{&AtEnd, nullptr, nullptr, nullptr});
    if (*handle) {
        lua_call(L, 1, 0);
    } else {
        lua_pop(L, 2);
    }
    lua_pushnil(L);
    lua_setfield(L, io, "stdin");

    // An engine script has no business starting programs or ending the process
    // behind the engine's back (which would skip saving the system data).
    lua_pushnil(L);
    lua_setfield(L, io, "popen");
    lua_settop(L, io - 1);

    lua_getglobal(L, "os");
    lua_pushnil(L);
    lua_setfield(L, -2, "execute");
    lua_pushcfunction(L, &RefuseExit);
    lua_setfield(L, -2, "exit");
    lua_pushcfunction(L, &OsRemove);
    lua_setfield(L, -2, "remove");
    lua_pushcfunction(L, &OsRename);
    lua_setfield(L, -2, "rename");
    lua_pop(L, 1);

    lua_pushcfunction(L, &LoadFile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, &DoFile);
    lua_setglobal(L, "dofile");

    // require finds Lua modules inside the game only; native libraries are not
    // loaded (loadlib and the two C searchers go), since a game folder carries no
    // machine code for this system.
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_getfield(L, -1, "loaders");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, &SearchModule, 1);
    lua_rawseti(L, -2, 2);
    lua_pushnil(L);
    lua_rawseti(L, -2, 4);
    lua_pushnil(L);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 2);
}

} // namespace quorvel
