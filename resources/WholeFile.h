// ReadWholeFile: the one way the engine reads a file (or an archive entry) whole
// into memory. The size a file reports is only a claim: an archive index or a font
// table can state any length. The buffer therefore starts with at most a modest
// first chunk and grows only as bytes actually arrive, so a lying size costs no
// more memory than the bytes that are really there.
#pragma once

#include "base/Limits.h"
#include "base/Status.h"
#include "resources/File.h"

#include <cstddef>
#include <string>

namespace quorvel {

// Reads from the file's current position to its end into out. Fails when the
// file is not open, or it holds more than maxBytes bytes (logged at level 1 with
// the file's name; out is then empty).
CStatus ReadWholeFile(CFile& file, std::string& out, size_t maxBytes = kMaxWholeFileBytes);

} // namespace quorvel
