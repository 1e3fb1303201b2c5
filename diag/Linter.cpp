/*
 * Lints a game folder in a fixed order. Run opens the folder, then loads the boot script, then the
 * listed macro files, then every script the folder lists. LoadReachedScripts then loads the
 * scripts those name, repeating until no new name appears. Run next runs the tag, target, asset
 * and Lua checks over each loaded script in load order. Finally it finishes the report so the
 * findings print sorted.
 */
#include "diag/Linter.h"

#include "diag/AssetChecker.h"
#include "diag/GameFiles.h"
#include "diag/LintContext.h"
#include "diag/LuaChecker.h"
#include "diag/ScriptSet.h"
#include "diag/TagChecker.h"
#include "diag/TargetChecker.h"

#include <vector>

namespace quorvel {

namespace {

// Loads every script the loaded ones name, until none names a new one, and lists
// the macro files macroadd adds. Scripts are appended while they are walked, so
// the walk reaches the new ones too.
void LoadReachedScripts(CScriptSet& scripts)
{
    std::vector<std::string> names;
    // The loop goes by index because Load appends to the vector, and the size is re-read on each
    // pass so that appended scripts are walked too. The reference stays valid across appends
    // because each SScript is held by a unique_ptr.
    for (size_t i = 0; i < scripts.Scripts().size(); ++i) {
        const SScript& script = *scripts.Scripts()[i];
        // A script that could not be read or that the store refused has no blocks to walk.
        if (!script.blocks)
            continue;
        for (const CScriptBlock& block : *script.blocks) {
            names.clear();
            CTargetChecker::CollectScriptNames(block, names);
            for (const std::string& name : names)
                scripts.Load(name);
            // Only a literal file value is listed. A non-literal one cannot be resolved here.
            if (block.kind == CScriptBlock::KIND_TAG && block.name == "macroadd" && IsLiteral(block.Get("file")))
                scripts.AddMacroFile(block.Get("file"));
        }
    }
}

} // namespace

CStatus CLinter::Run(const std::string& nativeFolder, CLintReport& report)
{
    CGameFiles files;
    if (CStatus opened = files.Open(nativeFolder); opened.Failed())
        return opened;
    CScriptSet scripts(files, report);
    // A failed boot script is reported at the line of BOOT in system.ini.
    if (!scripts.Load(files.BootScript()))
        report.Error("system.ini", files.SettingLine("BOOT"),
                     "the boot script " + files.ToDisplay(files.BootScript())
                         + " does not exist (system.ini BOOT, main.iet when it is not set)");
    // MacroFiles starts with macro.iet. A macro file that does not exist makes Load return null
    // without a finding.
    for (const std::string& file : scripts.MacroFiles())
        scripts.Load(file);
    for (const std::string& name : files.ListScripts())
        scripts.Load(name);
    LoadReachedScripts(scripts);

    SLintContext context{files, scripts, report};
    CTagChecker tags(context);
    CTargetChecker targets(context);
    CAssetChecker assets(context);
    CLuaChecker lua(context);
    // An index loop again: a script loaded during the checks, as IsMacro does, is appended and
    // checked in turn.
    for (size_t i = 0; i < scripts.Scripts().size(); ++i) {
        const SScript& script = *scripts.Scripts()[i];
        tags.Check(script);
        targets.Check(script);
        assets.Check(script);
        lua.Check(script);
    }
    report.Finish();
    return CStatus::Ok();
}

} // namespace quorvel
