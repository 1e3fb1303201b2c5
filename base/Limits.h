// Named limits on what outside input may make the engine hold or do. Game files
// are outside input: their sizes and counts are checked against these before the
// engine spends memory or time on them, so a broken or hostile file costs a log
// line, not the process.
#pragma once

#include <cstddef>

namespace quorvel {

// --- Files and archives ------------------------------------------------------------

// A whole-file read starts with a buffer of at most this many bytes and grows it as
// bytes actually arrive, so a size that a file (or an archive entry) only claims
// never decides an allocation up front.
inline constexpr size_t kWholeFileFirstChunk = 64 * 1024;

// Largest file read whole when the caller names no tighter limit; far above any
// script, settings file or image a game ships, and far below what would strain
// the machine.
inline constexpr size_t kMaxWholeFileBytes = 512u * 1024 * 1024;

// Largest text file read whole: scripts, system.ini, tag.ini, font descriptions.
// The biggest real scenario scripts are a few megabytes.
inline constexpr size_t kMaxTextFileBytes = 64u * 1024 * 1024;

// Largest image file (PNG, JPEG) read whole before decoding.
inline constexpr size_t kMaxImageFileBytes = 256u * 1024 * 1024;

// Archive entries dropped from one index are each named in the log up to this
// count; the rest are summed up in one line, so a forged index of a million bad
// entries cannot flood the log.
inline constexpr size_t kMaxDroppedEntryReports = 16;

// --- Text --------------------------------------------------------------------------

// Bytes of glyph atlas pages the process-wide glyph cache keeps before it evicts
// the least recently used pages (64 pages of 512 x 512 32-bit pixels).
inline constexpr size_t kGlyphCacheBudgetBytes = 64u * 1024 * 1024;

} // namespace quorvel
