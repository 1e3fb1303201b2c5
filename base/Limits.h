// The limits on sizes that scripts and game data choose. Every size that input
// drives is listed here, with why it has the value it has, so that the engine's
// worst case can be read in one place. Game files are outside input too: their
// sizes and counts are checked against these before the engine spends memory or
// time on them. Past a limit the engine refuses the one operation with a level-1
// script-log message and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// --- Scripts -----------------------------------------------------------------------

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
// with tracing on must not fill the disk; the file ends with one line saying the
// log was cut, room for which is kept inside the cap, and later lines stay out.
constexpr uint64_t kDefaultLogFileBytes = uint64_t(256) << 20;

// --- Lua -------------------------------------------------------------------------

// Nested calls of the Lua pattern matcher (captures, optional and repeated items
// each nest one level). Lua 5.2 and later stop at the same depth; without it a long
// pattern of optional items would overflow the C stack.
constexpr int kMaxLuaPatternDepth = 200;

// Bytes the Lua state may pass its memory cap by while the full collection after a
// memory error runs. The collection itself allocates a little (the protected call's
// closure, a finalizer's stack); without room for it a state filled to the cap
// could never collect its garbage again.
constexpr size_t kLuaCollectReserve = size_t(4) << 20;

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

// Largest script file, checked against the file's size before it is read. The
// biggest real scenario scripts are a few megabytes; parsed, a script takes
// several times its bytes (a three-byte tag becomes a block of a few hundred), so
// the text cap sits well below the general text cap.
inline constexpr size_t kMaxScriptFileBytes = 16u * 1024 * 1024;

// Bytes of memory all scripts loaded in a run may take parsed, by the parser's
// estimate. Scripts stay loaded for the whole run, so a game of a few dozen
// megabytes of scenario fits with room; a script that would pass the budget
// (huge files, or files of millions of tiny tags) is refused with a message
// instead of taking the machine's memory.
inline constexpr size_t kScriptStoreBudgetBytes = 768u * 1024 * 1024;

// Largest image file (PNG, JPEG) read whole before decoding.
inline constexpr size_t kMaxImageFileBytes = 256u * 1024 * 1024;

// Largest compressed sound file (Ogg Vorbis) held in memory while it plays: hours
// of music at any common bit rate.
inline constexpr size_t kMaxSoundFileBytes = 256u * 1024 * 1024;

// Largest decoded sound kept whole in memory (a sound effect or voice decoded once
// when it starts): about 25 minutes of 48 kHz stereo 16-bit PCM. The length a file
// claims never sizes the buffer; it grows as samples are really decoded.
inline constexpr size_t kMaxDecodedSoundBytes = 256u * 1024 * 1024;

// Bytes by which a run may grow the save folder (game saves, screenshots and the
// files Lua writes there), settable with SAVE_WRITE_LIMIT_MB in [SYSTEM]. A save
// folder holds kilobytes to a few hundred megabytes of saves and screenshots in
// a lifetime; a script writing in a loop must not fill the player's disk. Only
// growth counts (a file replaced by one of the same size costs nothing), so the
// autosave at every click wait never runs the budget down.
inline constexpr uint64_t kDefaultSaveWriteBudgetBytes = uint64_t(1) << 30;

// Archive entries dropped from one index are each named in the log up to this
// count; the rest are summed up in one line, so a forged index of a million bad
// entries cannot flood the log.
inline constexpr size_t kMaxDroppedEntryReports = 16;

// --- Screen and images -------------------------------------------------------------

// Largest side of the game screen (WIDTH and HEIGHT in system.ini). The screen is
// a 32-bit frame buffer plus a few transition buffers of its size: 8192 x 8192 is
// 256 MiB each, twice the side of an 8K display, where a forged setting would
// otherwise ask for gigabytes before the first frame.
inline constexpr int32_t kMaxScreenDimension = 8192;

// Largest side of one decoded image, and the most pixels one may hold. A 32-bit
// image at the cap is 256 MiB, far above any layer, sprite sheet or rule image a
// game ships; the size a header declares is checked before any pixel memory is
// allocated, so a forged header or a tiny solid-colour file cannot claim more.
inline constexpr int32_t kMaxImageDimension = 8192;
inline constexpr int64_t kMaxImagePixels = int64_t(kMaxImageDimension) * kMaxImageDimension;

// Bytes of decoded images the screen's surface cache holds at once, in use and
// kept for reuse together (released ones are kept only within half the machine's
// memory as well). Released images are evicted least recently used first; an
// image that would pass the budget even then is not loaded and its layer stays
// empty. A full-HD layer is 8 MiB and a 4K one 32 MiB, so a scene of sixty
// full-HD layers or fifteen 4K ones fits, while a scene of huge images cannot
// grow memory without end.
inline constexpr int64_t kImageSurfaceBudgetBytes = int64_t(512) << 20;

// Symbolic links followed in one path when the disk layer walks it component by
// component (kernels without openat2): the kernel's own limit, so both ways fail
// the same paths, and a loop of links ends instead of spinning.
inline constexpr size_t kMaxLinksFollowed = 40;

// Chunks of one motion-JPEG (.mja) stream the player indexes (8 bytes each, 8 MiB
// at the cap): over four hours of 30 frames a second with alpha. The index is
// built once so that a loop or a jump never rescans the file; a stream of more
// chunks ends at the cap.
inline constexpr size_t kMaxMjaChunks = size_t(1) << 20;

// --- Text --------------------------------------------------------------------------

// Largest font size in pixels (size and rubysize of the font tag); larger sizes are
// held at it. Saved font properties and the glyph cache's keys hold a size in one
// byte, pre-rendered .rft fonts are built at 1 to 255, and a glyph this tall with
// its shadow and outline still fits one 512 x 512 glyph atlas page.
inline constexpr uint32_t kMaxFontSize = 255;

// Bytes of glyph atlas pages the process-wide glyph cache keeps before it evicts
// the least recently used pages (64 pages of 512 x 512 32-bit pixels).
inline constexpr size_t kGlyphCacheBudgetBytes = 64u * 1024 * 1024;

// --- Saves -------------------------------------------------------------------------

// Largest body of a save file read, checked against the file's size before any of
// it is read. Parsing costs several times the bytes (a read mark of four bytes is a
// tree node of about fifty), so a traded or damaged file must be refused before it
// is read, not after memory has gone.
// A game save holds the variables, the backlog and the scene's records: kilobytes
// to a few megabytes in real games, with room for variables near kMaxStringBytes.
inline constexpr size_t kMaxGameSaveBytes = 80u * 1024 * 1024;
// saveg.dat holds the read marks of every script and the "g." variables: a game of
// a million blocks, all read, needs about 4 MiB of marks; at the cap the marks
// cost about a hundred megabytes in memory.
inline constexpr size_t kMaxGlobalSaveBytes = 8u * 1024 * 1024;
// system.dat holds the "s." variables, the player's settings: kilobytes.
inline constexpr size_t kMaxSystemSaveBytes = 8u * 1024 * 1024;

// Movies. A frame larger than this a side is refused before any picture memory is
// taken (FFmpeg would allocate its own frames for it first).
inline constexpr int32_t kMaxMovieDimension = 8192;
// More streams than any real movie carries (video, a few audio languages,
// subtitles); a forged header with thousands would cost a context each.
inline constexpr uint32_t kMaxMovieStreams = 64;
// A declared duration past this (a day) is not a movie anyone plays in a game.
inline constexpr double kMaxMovieSeconds = 24.0 * 60 * 60;
// Decoded movie sound the player holds ahead of the mixer, in sample frames at
// the movie's rate: a few seconds, so files whose sound runs well ahead of their
// picture in the file still play without a gap.
inline constexpr size_t kMovieAudioAheadFrames = 8 * 48000;
// Compressed packets held while the other stream catches up, in bytes.
inline constexpr size_t kMoviePacketBudgetBytes = 64u * 1024 * 1024;

} // namespace quorvel
