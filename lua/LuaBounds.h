// Replacements for the Lua library functions that do unbounded work inside C,
// where the instruction count never looks: the pattern functions (string.find,
// string.match, string.gmatch, string.gsub) count their steps against the call's
// instruction budget and bound their recursion; string.rep and table.concat size
// their result against the memory cap before building it; loadstring and load take
// source text only. Each keeps the behaviour of Lua 5.1 otherwise.
#pragma once

#include <cstddef>

struct lua_State;

namespace quorvel {

// The error of a chunk refused for being precompiled.
inline constexpr const char* kBinaryChunkMessage = "binary chunks are not loaded: Lua here takes source text only";

// True when Lua would read the bytes as a precompiled chunk: Lua decides on the
// first byte alone (the escape that starts its signature).
inline bool IsBinaryChunk(const char* text, size_t size)
{
    return size > 0 && text[0] == '\x1b';
}

// The name Lua gives a chunk loaded from text, made here so that the text is cut
// between characters of the game's character set and not inside one (Lua cuts at
// a byte count, which can split a character). The result is "=[string \"...\"]",
// shown by Lua as it stands.
constexpr size_t kChunkNameSize = 64;
void MakeChunkName(const char* text, size_t size, int charset, char (&name)[kChunkNameSize]);

// Registers the pattern functions over the string library's (LuaPatterns.cpp).
// Raises Lua errors only on memory failure (call it protected).
void ReplacePatternFunctions(lua_State* L);
// Registers string.rep, table.concat, loadstring and load over the library's.
void ReplaceBuildingFunctions(lua_State* L);

} // namespace quorvel
