// What every check of the lint works with: the game's files, its scripts and the
// report; and the small facts about tags the checks share (which tags set a
// handler, which values are literal).
#pragma once

#include "diag/GameFiles.h"
#include "diag/LintReport.h"
#include "diag/ScriptSet.h"

#include <string>

namespace quorvel {

struct SLintContext {
    CGameFiles& files;
    CScriptSet& scripts;
    CLintReport& report;
};

// A value the interpreter evaluates ('$' makes it an expression) is not known
// before the game runs, so the lint leaves names holding one alone.
inline bool IsLiteral(const std::string& value)
{
    return value.find('$') == std::string::npos;
}

// The tags whose block the interpreter keeps as a handler and runs later: it goes
// to its file and label (file defaults to the script that set it) and runs the tag
// its handler attribute names. These are link and the seton family.
bool IsHandlerSetter(const std::string& tag);

// Built-in tags a handler attribute may name (a saved game holding a handler
// naming any other built-in tag is refused when loaded); any macro may be named.
bool IsHandlerTag(const std::string& tag);

} // namespace quorvel
