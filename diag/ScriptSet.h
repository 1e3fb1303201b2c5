// CScriptSet: the game's scripts, each loaded once through the engine's script
// store (CScriptStore: the byte-order mark, NUL bytes, the memory budget, the
// parser, the label index) with the lint's parser listening in, and its [lua]
// blocks compiled instead of run. A script is known by the file it is, so the
// names "a", "a.iet" and "A.iet" of one file load it once; it is reported under
// its name relative to the game folder. The macro files (macro.iet and those
// added with macroadd) are listed here too, since a tag that names no built-in tag
// is a macro only if one of them has a label of its name.
#pragma once

#include "diag/GameFiles.h"
#include "diag/LintParser.h"
#include "diag/LintReport.h"
#include "diag/LuaSyntax.h"
#include "script/ScriptStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

struct SScript {
    std::string identity; // the file (see CGameFiles::SFound)
    std::string display;  // the name findings give
    const CScriptStore::Blocks* blocks = nullptr;
    SParsedScript parsed;
    std::vector<SLuaSyntax> lua; // one per [lua] block, in block order

    // The line on which a block began.
    int32_t StartLine(size_t block) const;
};

class CScriptSet {
public:
    CScriptSet(CGameFiles& files, CLintReport& report);

    // Loads the script a name leads to as the engine's LoadScript does (the name,
    // then the name with ".iet"), or finds it loaded. Null when neither name is a
    // file or the file could not be read (which is reported).
    SScript* Load(const std::string& name);

    // Every script loaded, in the order they were.
    const std::vector<std::unique_ptr<SScript>>& Scripts() const { return m_scripts; }
    // The block index of a label in a script, or -1.
    int32_t FindLabel(const SScript& script, const std::string& label) const;
    const CScriptStore::Labels* Labels(const SScript& script) const;

    // Appends a macro file (by name, as macroadd gives it) unless it is listed.
    void AddMacroFile(const std::string& name);
    const std::vector<std::string>& MacroFiles() const { return m_macroFiles; }
    // Whether a tag of this name calls a macro: a macro file that loads has a
    // label of that name.
    bool IsMacro(const std::string& name);
    bool IsMacroFile(const SScript& script);

private:
    void OnStoreMessage(int level, const std::string& text);

    CGameFiles& m_files;
    CLintReport& m_report;
    CScriptStore m_store;
    CLuaSyntax m_lua;
    SScript* m_loading = nullptr;
    std::vector<std::unique_ptr<SScript>> m_scripts;
    std::unordered_map<std::string, SScript*> m_byIdentity;
    std::unordered_map<std::string, SScript*> m_byName;
    std::vector<std::string> m_macroFiles;
    std::unordered_map<std::string, bool> m_isMacro; // answers of IsMacro for the macro files listed now
};

} // namespace quorvel
