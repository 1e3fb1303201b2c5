// The Lua standard library functions that touch files, bound to the engine's
// folders. Names given to io.open, io.lines, io.input, io.output, os.remove,
// os.rename, dofile, loadfile and require are outside input: they go through the
// path authority and are opened by the disk layer beneath their folder, reads in
// the game folder (then the save folder), writes and deletions in the save folder;
// other names are refused with a Lua error. What a script writes into the save
// folder counts against the run's budget for it. Chunk files must be text. The
// player's terminal is out of reach: the default input is always at its end and
// io.stdin is gone. Running programs and loading native libraries is removed.
#pragma once

struct lua_State;

namespace quorvel {

// Replaces the functions in a state whose standard libraries are open. Raises Lua
// errors only on memory failure (call it protected).
void RestrictFileAccess(lua_State* L);

} // namespace quorvel
