// The Lua standard library functions that touch files, bound to the engine's
// folders. Names given to io.open, io.lines, io.input, io.output, os.remove,
// os.rename, dofile, loadfile and require are outside input: they go through the
// path authority, reads to the game folder (then the save folder), writes and
// deletions to the save folder; other names are refused with a Lua error.
// Running programs and loading native libraries is removed.
#pragma once

struct lua_State;

namespace quorvel {

// Replaces the functions in a state whose standard libraries are open. Raises Lua
// errors only on memory failure (call it protected).
void RestrictFileAccess(lua_State* L);

} // namespace quorvel
