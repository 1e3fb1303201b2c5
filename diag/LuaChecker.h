// CLuaChecker: the Lua of a game. Each [lua] block was compiled when its script
// was loaded (CLuaSyntax as the store's chunk runner); a chunk that does not
// compile is reported at the line of the error inside it. The files chunks load
// by a literal name (dofile, loadfile, require) must be in the game folder, where
// the engine's Lua looks for them first, and are compiled too, as are the files
// those load in turn.
#pragma once

#include "diag/LintContext.h"
#include "diag/LuaSyntax.h"

#include <set>
#include <string>
#include <vector>

namespace quorvel {

class CLuaChecker {
public:
    explicit CLuaChecker(SLintContext& context) : m_context(context) {}

    void Check(const SScript& script);

private:
    // The loads of a chunk whose first line is line `first` of the file `display`.
    void CheckLoads(const std::string& display, int32_t first, const std::vector<SLuaLoad>& loads);
    void CheckFile(const CGameFiles::SFound& found);

    SLintContext& m_context;
    CLuaSyntax m_syntax;
    std::set<std::string> m_checked; // Lua files, by identity
};

} // namespace quorvel
