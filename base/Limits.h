// The limits on sizes that scripts and game data choose. Every size that input
// drives is listed here, with why it has the value it has, so that the engine's
// worst case can be read in one place. Past a limit the engine refuses the one
// operation with a level-1 script-log message and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Calls nested at once (the call tag, macros, handlers that call, the right-click
// menu). Real scenarios nest a few dozen deep; a script that calls itself without
// returning would otherwise grow the call stack until memory runs out.
constexpr size_t kMaxCallDepth = 4096;

// Call levels the script log indents by; deeper lines are indented like this
// level, so a deep call stack cannot make every log line kilobytes long.
constexpr size_t kMaxLogIndentLevels = 32;

// Dotted parts of a layer id ("a.b.c" has three). Layer trees a few levels deep
// are the norm; the cap keeps every walk of the tree short.
constexpr size_t kMaxLayerIdParts = 256;

// Bytes of one string value built by a script (concatenation, the var tag's
// string functions). Far above any text a game shows, low enough that a script
// doubling a string in a loop stops long before memory runs out.
constexpr size_t kMaxStringBytes = size_t(64) << 20;

// Bytes the script log file may grow to (settable for tests). A runaway script
// with tracing on must not fill the disk; past the cap one line says the log was
// cut and later lines stay out of the file.
constexpr uint64_t kDefaultLogFileBytes = uint64_t(256) << 20;

} // namespace quorvel
