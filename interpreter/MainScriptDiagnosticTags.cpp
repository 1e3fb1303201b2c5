// Diagnostic tags of the interpreter: the tags that talk to the desktop around
// the game. statusbar has no status bar to reach on this platform; it is
// accepted and does nothing, so games written for one run on unchanged.
#include "interpreter/MainScript.h"

namespace quorvel {

void CMainScript::RegisterDiagnosticTags()
{
    AddTag("statusbar", &CMainScript::TagStatusbar);
}

ETagFlow CMainScript::TagStatusbar(const CScriptBlock&, bool)
{
    return ETagFlow::Continue;
}

} // namespace quorvel
