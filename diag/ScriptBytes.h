// The check of a script's bytes against the game's character set (system.ini
// CHARSET): a script saved in the other character set reads as garbled text and
// mangled names in the engine, which cannot tell. A line with bytes that are not
// text of the game's set is reported, and in a Shift_JIS game so is a line that is
// plainly UTF-8 text (Japanese in UTF-8 can be valid Shift_JIS byte by byte, so
// validity alone would miss it), as is a UTF-8 byte-order mark.
#pragma once

#include "diag/LintParser.h"

#include <string>
#include <vector>

namespace quorvel {

// Adds a note for each line of bytes (the whole file, as read) that does not fit
// charset (0 Shift_JIS, 2 UTF-8); after kMaxByteNotes lines one note counts the rest.
// 0 when [p, end) is not UTF-8 text, 1 when it is ASCII only, 2 when it is UTF-8
// text with at least one character beyond ASCII.
int Utf8Kind(const char* p, const char* end);

void CheckScriptBytes(const std::string& bytes, int charset, std::vector<SParseNote>& notes);

inline constexpr size_t kMaxByteNotes = 20;

} // namespace quorvel
