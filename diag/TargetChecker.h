// CTargetChecker: the places a script moves to. jump and call, link and the
// handlers of the seton family (file and label, the file defaulting to the script
// that names it), the right-click menu script of rclick and the macro files of
// macroadd must name a script that exists, and a label that script has. Names the
// interpreter evaluates ('$') are left alone; a script found only by ignoring
// letter case is a warning.
#pragma once

#include "diag/LintContext.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class CTargetChecker {
public:
    explicit CTargetChecker(SLintContext& context) : m_context(context) {}

    void Check(const SScript& script);

    // The script names a tag block leads to, for loading every script the game
    // reaches before the checks run (literal names only).
    static void CollectScriptNames(const CScriptBlock& block, std::vector<std::string>& names);

private:
    // Makes the tag's text for a finding (only when there is one to report).
    using TagText = std::function<std::string()>;

    void CheckPlace(const SScript& script, size_t index);
    void CheckMenu(const SScript& script, size_t index);
    void CheckMacroFile(const SScript& script, size_t index);
    // The script a name loads, with a warning when only letter case finds it.
    const SScript* Target(const SScript& from, int32_t line, const TagText& text, const std::string& file);
    std::string Show(const std::string& gameText) const { return m_context.files.ToDisplay(gameText); }

    SLintContext& m_context;
};

} // namespace quorvel
