// The generated reference of system.ini (docs/system-ini.md): every key of the
// table in app/SystemIniKeys.h with its section, type, default and meaning, and
// the rules by which values are read. quorvel-reference writes it with
// --ini-markdown; `make docs` regenerates the committed file.
#pragma once

#include <ostream>

namespace quorvel {

void WriteSystemIniMarkdown(std::ostream& out);

} // namespace quorvel
