#include "lua/LuaFiles.h"

#include "lua/Lua.h"
#include "resources/Disk.h"
#include "resources/PathAuthority.h"
#include "script/ScriptParser.h"

#include <lua.hpp>

#include <string>

namespace quorvel {

namespace {

// How a wrapped function uses its arguments. Every name a script passes is
// admitted by the path authority first (read, write or delete as below) and
// replaced by the native path it allows; a refused name never reaches Lua's own
// function.
enum EKind {
    KIND_OPEN,          // the library's open: its mode decides read or write access
    KIND_READ_OPTIONAL, // the library's line reader, with an optional name
    KIND_READ_REQUIRED, // running or loading a chunk file: without a name they read standard input
    KIND_INPUT,         // choosing the default input file by name
    KIND_OUTPUT,        // choosing the default output file by name
    KIND_DELETE,        // deleting a file: delete access
    KIND_RENAME,        // renaming: delete access for the old name, write access for the new
};

struct SWrap {
    const char* library; // null for a global
    const char* function;
    EKind kind;
};

const SWrap kWraps[] = {
    {"io", "open", KIND_OPEN},
    {"io", "lines", KIND_READ_OPTIONAL},
    {"io", "input", KIND_INPUT},
    {"io", "output", KIND_OUTPUT},
    {"os", "remove", KIND_DELETE},
    {"os", "rename", KIND_RENAME},
    {nullptr, "dofile", KIND_READ_REQUIRED},
    {nullptr, "loadfile", KIND_READ_REQUIRED},
};

CLua* Owner(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<CLua*>(ud);
}

std::string Message(lua_State* L, const char* utf8)
{
    CLua* owner = Owner(L);
    return EngineText(utf8, owner ? owner->GetCharset() : 0);
}

bool IsName(lua_State* L, int index)
{
    int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

std::string ArgumentText(lua_State* L, int index)
{
    // A number is turned into its text in place, as Lua's own functions do.
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}

// The native path of a script's file name, or true when the name is refused (the
// path authority has logged why). Reads look in the game folder, then in the
// save folder; a name found in neither stays in the game folder, where the
// function then reports it missing.
bool NativePath(const std::string& name, CPathAuthority::EAccess access, std::string& native)
{
    if (access == CPathAuthority::ACCESS_READ) {
        std::string normalised;
        if (CPathAuthority::Admit(name, access, CPathAuthority::ROOT_GAME, normalised))
            return true;
        for (CPathAuthority::ERoot root : {CPathAuthority::ROOT_GAME, CPathAuthority::ROOT_SAVE}) {
            std::string found = CDisk::Resolve(CPathAuthority::Place(root, normalised));
            if (!found.empty()) {
                native = found;
                return false;
            }
        }
        native = CDisk::ToNative(CPathAuthority::Place(CPathAuthority::ROOT_GAME, normalised));
        return false;
    }
    std::string path;
    if (CPathAuthority::Locate(name, access, CPathAuthority::ROOT_SAVE, path))
        return true;
    std::string found = CDisk::Resolve(path);
    native = found.empty() ? CDisk::ToNative(path) : found;
    return false;
}

// Replaces the name argument at `index` with its native path. True, with the
// error message pushed, when the name is refused.
bool ReplaceName(lua_State* L, int index, CPathAuthority::EAccess access, const char* function)
{
    std::string name = ArgumentText(L, index);
    std::string native;
    if (NativePath(name, access, native)) {
        std::string message = std::string(function) + ": \"" + name + "\""
                              + Message(L, " は使えないファイル名です。ゲームフォルダ (書き込みと削除はセーブフォルダ) "
                                           "の中の相対パスを指定してください。");
        lua_pushlstring(L, message.data(), message.size());
        return true;
    }
    lua_pushlstring(L, native.data(), native.size());
    lua_replace(L, index);
    return false;
}

// The C++ part of a wrapped call; every object it makes is gone when it returns.
bool PrepareNames(lua_State* L, EKind kind, const char* function)
{
    using A = CPathAuthority;
    switch (kind) {
    case KIND_OPEN: {
        if (!IsName(L, 1))
            return false; // the function itself reports a wrong argument
        std::string mode = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "r";
        bool write = mode.find_first_of("wa+") != std::string::npos;
        return ReplaceName(L, 1, write ? A::ACCESS_WRITE : A::ACCESS_READ, function);
    }
    case KIND_READ_OPTIONAL:
    case KIND_INPUT:
        return IsName(L, 1) && ReplaceName(L, 1, A::ACCESS_READ, function);
    case KIND_READ_REQUIRED:
        if (!IsName(L, 1)) {
            std::string message =
                std::string(function) + Message(L, ": ファイル名を指定してください。(標準入力は読めません)");
            lua_pushlstring(L, message.data(), message.size());
            return true;
        }
        return ReplaceName(L, 1, A::ACCESS_READ, function);
    case KIND_OUTPUT:
        return IsName(L, 1) && ReplaceName(L, 1, A::ACCESS_WRITE, function);
    case KIND_DELETE:
        return IsName(L, 1) && ReplaceName(L, 1, A::ACCESS_DELETE, function);
    case KIND_RENAME:
        return (IsName(L, 1) && ReplaceName(L, 1, A::ACCESS_DELETE, function))
               || (IsName(L, 2) && ReplaceName(L, 2, A::ACCESS_WRITE, function));
    }
    return false;
}

// upvalues: the original function, the kind, the shown name.
int WrappedCall(lua_State* L)
{
    CLua* owner = Owner(L);
    owner->EnterHost();
    bool refused = PrepareNames(L, static_cast<EKind>(lua_tointeger(L, lua_upvalueindex(2))),
                                lua_tostring(L, lua_upvalueindex(3)));
    owner->LeaveHost();
    if (refused)
        return lua_error(L);
    int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

// The C++ part of the module searcher: pushes the loaded chunk, or the list of
// names tried; returns -1 with a message pushed when a file fails to load.
int FindModule(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushliteral(L, "\n\tno module name");
        return 1;
    }
    std::string module = lua_tostring(L, 1);
    for (char& c : module)
        if (c == '.')
            c = '/';
    lua_pushliteral(L, "path");
    lua_rawget(L, lua_upvalueindex(1));
    std::string templates = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    std::string tried;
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
        for (size_t at = candidate.find('?'); at != std::string::npos; at = candidate.find('?', at + module.size()))
            candidate.replace(at, 1, module);
        std::string normalised;
        if (CPathAuthority::Normalize(candidate, normalised) || normalised.empty()) {
            tried += "\n\tno file '" + candidate + "'";
            continue;
        }
        std::string native;
        for (CPathAuthority::ERoot root : {CPathAuthority::ROOT_GAME, CPathAuthority::ROOT_SAVE}) {
            native = CDisk::Resolve(CPathAuthority::Place(root, normalised));
            if (!native.empty())
                break;
        }
        if (native.empty()) {
            tried += "\n\tno file '" + candidate + "'";
            continue;
        }
        if (luaL_loadfile(L, native.c_str()) != 0) {
            std::string error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
            std::string message = "error loading module '" + std::string(lua_tostring(L, 1)) + "' from file '"
                                  + candidate + "':\n\t" + error;
            lua_pushlstring(L, message.data(), message.size());
            return -1;
        }
        return 1;
    }
    lua_pushlstring(L, tried.data(), tried.size());
    return 1;
}

int SearchModule(lua_State* L)
{
    CLua* owner = Owner(L);
    owner->EnterHost();
    int results = FindModule(L);
    owner->LeaveHost();
    if (results < 0)
        return lua_error(L);
    return results;
}

int RefuseExit(lua_State* L)
{
    return luaL_error(L, "os.exit is not available: a script ends the game with the exit tag.");
}

} // namespace

void RestrictFileAccess(lua_State* L)
{
    for (const SWrap& wrap : kWraps) {
        if (wrap.library) {
            lua_pushstring(L, wrap.library);
            lua_rawget(L, LUA_GLOBALSINDEX);
        } else {
            lua_pushvalue(L, LUA_GLOBALSINDEX);
        }
        lua_pushstring(L, wrap.function);
        lua_pushstring(L, wrap.function);
        lua_rawget(L, -3);
        lua_pushinteger(L, wrap.kind);
        if (wrap.library)
            lua_pushfstring(L, "%s.%s", wrap.library, wrap.function);
        else
            lua_pushstring(L, wrap.function);
        lua_pushcclosure(L, &WrappedCall, 3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }

    // An engine script has no business starting programs or ending the process
    // behind the engine's back (which would skip saving the system data).
    lua_getglobal(L, "io");
    lua_pushnil(L);
    lua_setfield(L, -2, "popen");
    lua_pop(L, 1);
    lua_getglobal(L, "os");
    lua_pushnil(L);
    lua_setfield(L, -2, "execute");
    lua_pushcfunction(L, &RefuseExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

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
