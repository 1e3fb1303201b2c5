// The command line: one byte string split into switches ("/" or "-" followed by a
// key, with an optional value) and positional values (keys "0", "1", ...). The
// resulting map is stored as "ApplicationArguments".
#pragma once

#include <map>
#include <string>

namespace quorvel {

using CommandLineMap = std::map<std::string, std::string>;

// Splits a raw command line. A space is the only separator; values may be quoted
// with '"' or '\'' (a quote never closed runs to the end).
CommandLineMap ParseCommandLine(const std::string& text);

// Joins the arguments a Linux shell split back into one command line that
// ParseCommandLine reads the same way. Arguments with spaces or quotes, empty ones,
// and paths that begin with '/' (which would otherwise read as switches) are
// quoted, and so is a lone "-"; a '/' word without a further '/' that names nothing on disk ("/s",
// "/p", "/c:1234") stays a switch. Starts at argv[1].
std::string JoinArguments(int argc, const char* const* argv);

} // namespace quorvel
