/*
 * Checks a script's Lua. Check pairs each [lua] tag block with the compile answer the script store
 * left in script.lua, in block order. It reports a chunk that does not compile at its line in the
 * script. CheckLoads resolves each file a chunk loads among loose files, reporting refused,
 * missing and case-only matches. CheckFile compiles each such file once, by identity, and recurses
 * into that file's own loads.
 */
#include "diag/LuaChecker.h"

#include "base/Limits.h"

#include <algorithm>

namespace quorvel {

void CLuaChecker::Check(const SScript& script)
{
    if (!script.blocks)
        return;
    // The store compiled the [lua] blocks in block order, one answer each.
    size_t chunk = 0;
    // The loop also stops once the stored answers run out, so a block without an answer is not
    // paired.
    for (size_t i = 0; i < script.blocks->size() && chunk < script.lua.size(); ++i) {
        const CScriptBlock& block = (*script.blocks)[i];
        if (block.kind != CScriptBlock::KIND_TAG || block.name != "lua")
            continue;
        const SLuaSyntax& syntax = script.lua[chunk++];
        // The chunk begins right after the opening tag, on its line.
        const int32_t first = script.StartLine(i);
        if (!syntax.ok)
            m_context.report.Error(script.display, first + std::max<int32_t>(syntax.line, 1) - 1,
                                   "this Lua chunk does not compile: " + m_context.files.ToDisplay(syntax.message));
        CheckLoads(script.display, first, syntax.loads);
    }
}

void CLuaChecker::CheckLoads(const std::string& display, int32_t first, const std::vector<SLuaLoad>& loads)
{
    for (const SLuaLoad& load : loads) {
        const int32_t line = first + load.line - 1;
        const CGameFiles::SFound& found = m_context.files.FindLoose(load.fileName);
        const std::string shown = m_context.files.ToDisplay(load.call);
        // A refused path is tested before existence, so it never gets the "no file" message as
        // well.
        if (found.where == CGameFiles::WHERE_REFUSED) {
            m_context.report.Error(display, line,
                                   shown + " names a file outside the game folder, which Lua may not read");
            continue;
        }
        if (!found.Exists()) {
            m_context.report.Error(display, line,
                                   shown + " finds no file " + m_context.files.ToDisplay(load.fileName)
                                       + " in the game folder (Lua reads its files from loose files only)");
            continue;
        }
        if (found.where == CGameFiles::WHERE_LOOSE_NO_CASE)
            m_context.report.Warning(display, line,
                                     shown + " finds " + found.display
                                         + " only by ignoring letter case: that works on a case-insensitive disk, "
                                           "but breaks on a case-sensitive one");
        // A file found only by ignoring case is still compiled after the warning.
        CheckFile(found);
    }
}

void CLuaChecker::CheckFile(const CGameFiles::SFound& found)
{
    // An identity already inserted returns at once. This stops a file from being read twice and
    // ends the recursion when files load each other.
    if (!m_checked.insert(found.identity).second)
        return;
    std::string source;
    if (CStatus read = m_context.files.Read(found, source, kMaxTextFileBytes); read.Failed()) {
        m_context.report.Error(found.display, 0, "the Lua file " + read.Reason());
        return;
    }
    const SLuaSyntax syntax = m_syntax.Check(source);
    if (!syntax.ok)
        m_context.report.Error(found.display, std::max<int32_t>(syntax.line, 1),
                               "this Lua file does not compile: " + m_context.files.ToDisplay(syntax.message));
    CheckLoads(found.display, 1, syntax.loads);
}

} // namespace quorvel
