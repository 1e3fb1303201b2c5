// string.rep and table.concat that size their result before building it, and
// loadstring and load that take source text only. Errors leave these functions by
// longjmp, so no frame here holds a C++ object.
#include "lua/LuaBounds.h"

#include "base/Multibyte.h"
#include "lua/Lua.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

// Text Lua keeps of a chunk's first line in its name ("[string \"...\"]" within
// LUA_IDSIZE bytes), as Lua's own chunk naming does.
constexpr size_t kChunkTextBytes = LUA_IDSIZE - sizeof(" [string \"...\"] ");

// Items looked at between two charges to the budget while sizing a concatenation.
constexpr int kItemsPerCharge = 1024;

int RefuseSize(lua_State* L, const char* function, lua_Number bytes)
{
    return luaL_error(L, "%s: a result of %f bytes would pass the Lua memory limit of %d MiB", function, bytes,
                      static_cast<int>(CLua::kMemoryLimit >> 20));
}

int Rep(lua_State* L)
{
    size_t length;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_Number times = luaL_checknumber(L, 2);
    // As in Lua, a count below one (or not a number at all) gives the empty string.
    if (!(times >= 1) || length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Counted in floating point (whole repetitions, as Lua truncates the count),
    // so no size can wrap around before the check.
    lua_Number bytes = static_cast<lua_Number>(length) * std::floor(times);
    if (bytes > static_cast<lua_Number>(CLua::MemoryLeft(L)))
        return RefuseSize(L, "string.rep", bytes);
    size_t total = static_cast<size_t>(bytes);
    auto* buffer = static_cast<char*>(lua_newuserdata(L, total));
    // Doubling copies: a few large copies instead of one per repetition.
    std::memcpy(buffer, s, length);
    size_t filled = length;
    while (filled < total) {
        size_t chunk = std::min(filled, total - filled);
        std::memcpy(buffer + filled, buffer, chunk);
        filled += chunk;
    }
    lua_pushlstring(L, buffer, total);
    return 1;
}

// Pushes t[i] as a string (numbers are converted on the stack) and returns its
// bytes, or raises as Lua's table.concat does for anything else.
const char* Item(lua_State* L, int i, size_t* length)
{
    lua_rawgeti(L, 1, i);
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid value (at index %d) in table for " LUA_QL("concat"), i);
    return lua_tolstring(L, -1, length);
}

int Concat(lua_State* L)
{
    size_t separatorLength;
    const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
    luaL_checktype(L, 1, LUA_TTABLE);
    int first = luaL_optint(L, 3, 1);
    int last = luaL_opt(L, luaL_checkint, 4, luaL_getn(L, 1));
    if (first > last) {
        lua_pushliteral(L, "");
        return 1;
    }
    // First the size, so that a result past the cap is refused before anything
    // is built. Every item must be there, so the walk ends within the table.
    lua_Number bytes = 0;
    for (int i = first;; ++i) {
        size_t length;
        Item(L, i, &length);
        lua_pop(L, 1);
        bytes += static_cast<lua_Number>(length) + (i != last ? static_cast<lua_Number>(separatorLength) : 0);
        if ((i - first) % kItemsPerCharge == kItemsPerCharge - 1)
            CLua::Charge(L, kItemsPerCharge);
        if (i == last)
            break;
    }
    if (bytes > static_cast<lua_Number>(CLua::MemoryLeft(L)))
        return RefuseSize(L, "table.concat", bytes);
    size_t total = static_cast<size_t>(bytes);
    auto* buffer = static_cast<char*>(lua_newuserdata(L, total));
    size_t at = 0;
    for (int i = first;; ++i) {
        size_t length;
        const char* item = Item(L, i, &length);
        std::memcpy(buffer + at, item, length);
        at += length;
        lua_pop(L, 1);
        if (i == last)
            break;
        std::memcpy(buffer + at, separator, separatorLength);
        at += separatorLength;
    }
    lua_pushlstring(L, buffer, at);
    return 1;
}

int GameCharset(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<CLua*>(ud)->GetCharset();
}

// nil and the message, as Lua's loaders return a failure.
int LoadResult(lua_State* L, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadString(lua_State* L)
{
    size_t length;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* given = luaL_optstring(L, 2, nullptr);
    if (IsBinaryChunk(s, length)) {
        lua_pushnil(L);
        lua_pushstring(L, kBinaryChunkMessage);
        return 2;
    }
    char name[kChunkNameSize];
    if (!given)
        MakeChunkName(s, length, GameCharset(L), name);
    return LoadResult(L, luaL_loadbuffer(L, s, length, given ? given : name));
}

struct SReader {
    bool first = true;
};

// Lua 5.1's reader of load, which also looks at the first piece: a chunk whose
// first byte marks it precompiled is refused before Lua reads it as one.
const char* Reader(lua_State* L, void* ud, size_t* size)
{
    auto* reader = static_cast<SReader*>(ud);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 3); // kept in a reserved slot while Lua reads it
    const char* piece = lua_tolstring(L, 3, size);
    // An empty piece ends the chunk, so the first piece Lua reads is this one.
    if (reader->first && *size > 0) {
        reader->first = false;
        // Raised without a place, so that load says what loadstring says.
        if (IsBinaryChunk(piece, *size)) {
            lua_pushstring(L, kBinaryChunkMessage);
            lua_error(L);
        }
    }
    return piece;
}

int Load(lua_State* L)
{
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3); // the function, the name and one reserved slot
    SReader reader;
    return LoadResult(L, lua_load(L, &Reader, &reader, name));
}

} // namespace

void MakeChunkName(const char* text, size_t size, int charset, char (&name)[kChunkNameSize])
{
    // The first line, as Lua takes it from a C string.
    size_t line = 0;
    while (line < size && text[line] != '\n' && text[line] != '\r' && text[line] != '\0')
        ++line;
    // Whole characters up to Lua's length.
    const char* end = text + line;
    size_t kept = 0;
    while (kept < line) {
        size_t unit = MultibyteUnitLength(text + kept, end, charset);
        if (kept + unit > kChunkTextBytes)
            break;
        kept += unit;
    }
    bool cut = kept < size && text[kept] != '\0';
    std::strcpy(name, "=[string \"");
    size_t at = std::strlen(name);
    std::memcpy(name + at, text, kept);
    at += kept;
    const char* tail = cut ? "...\"]" : "\"]";
    std::strcpy(name + at, tail);
}

void ReplaceBuildingFunctions(lua_State* L)
{
    lua_getglobal(L, "string");
    lua_pushcfunction(L, &Rep);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);
    lua_getglobal(L, "table");
    lua_pushcfunction(L, &Concat);
    lua_setfield(L, -2, "concat");
    lua_pop(L, 1);
    lua_pushcfunction(L, &LoadString);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, &Load);
    lua_setglobal(L, "load");
}

} // namespace quorvel
