// Character-set conversion between the game's character sets and UTF-8/UTF-16,
// through the C library's iconv. Game text stays in the game's character set inside
// the engine; these are used where text leaves it (terminal, log file, window
// title, font names, file names on a Linux disk) or where a script asks for it.
#pragma once

#include "base/Status.h"

#include <string>

namespace quorvel {

// iconv names for the engine's character-set codes (0 Shift_JIS as CP932, 1 EUC-JP, 2 UTF-8).
const char* CharsetIconvName(int charset);

// Converts bytes between two iconv encodings. Fails on an unknown encoding or an
// invalid sequence; out then holds what was converted before it.
CStatus ConvertCharset(const std::string& in, const char* from, const char* to, std::string& out);

// Convenience forms; on failure they return the input unchanged.
std::string ToUtf8(const std::string& text, int charset);
std::string FromUtf8(const std::string& utf8, int charset);

} // namespace quorvel
