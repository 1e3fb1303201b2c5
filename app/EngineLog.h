// The engine's own messages to the script log. They are written in UTF-8 in the
// source and converted to the game's character set, so they mix with script
// messages, which the log turns back into UTF-8 on output. Errors reach standard
// error through the log's error echo, which the program turns on unless -quiet.
#pragma once

#include <string>

namespace quorvel {

// level: 0 debug print, 1 error, 2 warning, 3 trace.
void LogEngine(int level, const std::string& utf8);
// A message around a text that is already in the game's character set (a file
// name from system.ini, a script name).
void LogEngineGame(int level, const std::string& beforeUtf8, const std::string& gameText, const std::string& afterUtf8);

} // namespace quorvel
