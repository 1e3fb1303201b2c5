// The part of Lua's file functions that turns a script's file name into an open
// file: the path authority's admission and the candidate folders, then the file
// layer's streams (resources/FileStream.h: opened beneath their folder, writes
// counted against the run's budget), and chunk files read whole (text only). The Lua-facing functions
// in LuaFiles.cpp are built on these.
#pragma once

#include "resources/PathAuthority.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct lua_State;

namespace quorvel {

class CLua;

namespace luafiles {

// Lua raises errors with longjmp, which must not pass a C++ frame with objects to
// destroy. The text of a message and the bytes of a chunk are therefore built in
// these two buffers of static storage (the state runs on the engine's thread only)
// and handed to Lua from frames that hold nothing; a chunk's bytes are let go as
// soon as Lua has compiled them.
extern std::string s_message;
extern std::string s_chunk;
// Set with s_message when the name itself was refused (it leaves the folders, or
// a link on its way leads out of them): the function raises an error then, while
// a file that is simply missing or unreadable gives the usual nil and message.
extern bool s_refused;

CLua* Owner(lua_State* L);
// The character set of the engine's messages.
int Charset(lua_State* L);
bool IsName(lua_State* L, int index);
// An argument as text (a number is turned into its text in place).
std::string ArgumentText(lua_State* L, int index);

// A failure of the disk layer into s_message; a name whose way leads out of its
// folder (the disk layer has logged it) is a refusal.
void SetSystemError(lua_State* L, const char* function, const std::string& name, int error);
// The files a name may mean: for reading, the game folder and then the save
// folder; for writing and deleting, the save folder only. True, with the refusal
// in s_message, when the path authority refuses the name (it logs why).
bool Candidates(lua_State* L, const std::string& name, CPathAuthority::EAccess access, const char* function,
                std::vector<std::string>& paths);
// Opens a file for reading: the first of the candidates that exists. Null with
// the reason in s_message when none opens.
FILE* OpenForReading(lua_State* L, const std::string& name, const char* function);
// Opens a stream for a script's io function with a C mode string. Null with the
// reason in s_message.
FILE* OpenStream(lua_State* L, const std::string& name, const char* mode, const char* function);
// Reads a chunk file whole into s_chunk; true with the reason in s_message. A
// precompiled chunk is refused here.
bool ReadChunk(lua_State* L, const std::string& name, const char* function);

} // namespace luafiles

} // namespace quorvel
