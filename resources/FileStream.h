// C streams on files under the game or save folder, for code built on stdio (Lua's
// io library hands its scripts such streams). The file is opened beneath its folder
// by the disk layer like every other file a game names, and a stream that writes
// counts what it adds to the save folder against the run's write budget.
#pragma once

#include <cstdio>
#include <string>

namespace quorvel {

// Whether mode is a C mode string the streams take: r, w or a, with an optional
// '+', and 'b' anywhere (ignored). *writes says whether it writes.
bool IsStreamMode(const char* mode, bool* writes = nullptr);

// Opens a stream on an engine path (already admitted by the path authority) with a
// C mode string. A stream that writes charges the bytes it writes past the file's
// length when it was opened (or past what it already charged) to CWriteBudget,
// whose log line names `name`; past the budget a write fails with EDQUOT and
// writes nothing. Truncation waits until that length is known, so a file written
// over with as many bytes costs nothing. Null with errno set on failure: EINVAL
// for a mode IsStreamMode refuses, otherwise as CDisk::OpenDescriptor.
FILE* OpenFileStream(const std::string& enginePath, const char* mode, const std::string& name);

} // namespace quorvel
