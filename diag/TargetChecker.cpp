/*
 * Checks where tags send the script. TargetOf sorts each block by its tag name, and by attributes
 * for handlers. Check then sends jump, call and handler targets to CheckPlace, rclick files to
 * CheckMenu and macroadd files to CheckMacroFile. Each of these skips evaluated names and builds
 * the tag's text lazily, only when there is a finding. Each one resolves the file through Target.
 * There, an empty name is the script itself, existence comes from loading the script, and a file
 * lookup is used only to warn when the name matches only by ignoring letter case.
 * CollectScriptNames uses the same TargetOf sorting, so the scripts it gathers are the ones these
 * checks will look up.
 */
#include "diag/TargetChecker.h"

namespace quorvel {

namespace {

// The engine's message for a place it cannot find. It is used for both a missing script and a
// missing label.
const char kPlaceNotFound[] = "指定された場所は見つかりません。";

// What a tag names a script for, told from its name alone (every block passes).
enum ETarget {
    TARGET_NONE,
    TARGET_PLACE,   // jump, call
    TARGET_HANDLER, // link and the seton family: a place only when it names one
    TARGET_MENU,    // rclick
    TARGET_MACROS,  // macroadd
};

ETarget TargetOf(const CScriptBlock& block)
{
    if (block.kind != CScriptBlock::KIND_TAG)
        return TARGET_NONE;
    const std::string& name = block.name;
    // The first letter only narrows the comparison. An empty name falls through to the default.
    switch (name.empty() ? 0 : name[0]) {
    case 'j':
    case 'c':
        // Only the exact names count, so "calllua" is no target.
        return name == "jump" || name == "call" ? TARGET_PLACE : TARGET_NONE;
    case 'l':
    case 's':
        // A handler moves only when it names a place (CMainScript::RunHandler).
        return IsHandlerSetter(name) && (block.Has("file") || block.Has("label")) ? TARGET_HANDLER : TARGET_NONE;
    case 'r':
        return name == "rclick" ? TARGET_MENU : TARGET_NONE;
    case 'm':
        return name == "macroadd" ? TARGET_MACROS : TARGET_NONE;
    default:
        return TARGET_NONE;
    }
}

} // namespace

void CTargetChecker::CollectScriptNames(const CScriptBlock& block, std::vector<std::string>& names)
{
    if (TargetOf(block) == TARGET_NONE)
        return;
    // An empty file means the script that names it, which is already loaded, so it is not
    // collected.
    const std::string& file = block.Get("file");
    if (!file.empty() && IsLiteral(file))
        names.push_back(file);
}

void CTargetChecker::Check(const SScript& script)
{
    if (!script.blocks)
        return;
    const auto& blocks = *script.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        switch (TargetOf(blocks[i])) {
        case TARGET_PLACE:
        case TARGET_HANDLER:
            CheckPlace(script, i);
            break;
        case TARGET_MENU:
            // An rclick without a file attribute is not checked.
            if (blocks[i].Has("file"))
                CheckMenu(script, i);
            break;
        case TARGET_MACROS:
            CheckMacroFile(script, i);
            break;
        case TARGET_NONE:
            break;
        }
    }
}

const SScript* CTargetChecker::Target(const SScript& from, int32_t line, const TagText& text, const std::string& file)
{
    // An empty name means the script that holds the tag, so only its labels are looked for.
    if (file.empty())
        return &from;
    // The name as given is tried first, then with ".iet" added. The second lookup is only
    // consulted when the first finds nothing.
    const CGameFiles::SFound* found = &m_context.files.Find(file);
    if (!found->Exists())
        found = &m_context.files.Find(file + ".iet");
    // Whether the target exists is decided by loading it. The file lookup above only decides the
    // letter case warning.
    const SScript* target = m_context.scripts.Load(file);
    if (target && found->where == CGameFiles::WHERE_LOOSE_NO_CASE)
        m_context.report.Warning(from.display, line,
                                 text() + "finds " + found->display
                                     + " only by ignoring letter case: that works on a desktop disk, but not inside "
                                       "an archive or on Linux");
    return target;
}

void CTargetChecker::CheckPlace(const SScript& script, size_t index)
{
    const CScriptBlock& block = (*script.blocks)[index];
    const std::string& file = block.Get("file");
    const std::string& label = block.Get("label");
    // If either name is evaluated by the interpreter, the target cannot be known, so nothing is
    // checked.
    if (!IsLiteral(file) || !IsLiteral(label))
        return;
    const int32_t line = script.StartLine(index);
    // The tag as findings show it, made only for a finding.
    const TagText text = [&] {
        return "[" + Show(block.name) + (block.Has("file") ? " file=" + Show(file) : "")
               + (block.Has("label") ? " label=" + Show(label) : "") + "] ";
    };
    const SScript* target = Target(script, line, text, file);
    if (!target) {
        // True only when the name already ends in ".iet" and has something before it. For example,
        // "a.iet" (5 characters) drops the "nor" hint, while ".iet" alone (4 characters) keeps it.
        const bool named = file.size() > 4 && file.compare(file.size() - 4, 4, ".iet") == 0;
        m_context.report.Error(script.display, line,
                               WithEngineMessage(text() + "leads nowhere: there is no script " + Show(file)
                                                     + (named ? std::string() : " (nor " + Show(file) + ".iet)"),
                                                 kPlaceNotFound));
    } else if (!label.empty() && m_context.scripts.FindLabel(*target, label) < 0) {
        m_context.report.Error(
            script.display, line,
            WithEngineMessage(text() + "leads nowhere: " + target->display + " has no label *" + Show(label),
                              kPlaceNotFound));
    }
}

void CTargetChecker::CheckMenu(const SScript& script, size_t index)
{
    const CScriptBlock& block = (*script.blocks)[index];
    const std::string& file = block.Get("file");
    if (!IsLiteral(file))
        return;
    const int32_t line = script.StartLine(index);
    const TagText text = [&] { return "[rclick file=" + Show(file) + "] "; };
    // Unlike CheckPlace, an empty file is not the current script here. It is always reported as
    // naming no script.
    const SScript* menu = file.empty() ? nullptr : Target(script, line, text, file);
    if (!menu) {
        m_context.report.Error(script.display, line,
                               WithEngineMessage(text() + "names no script: a right click cannot open the menu",
                                                 "右クリックメニューのスクリプトを開けません。"));
    } else if (m_context.scripts.FindLabel(*menu, "leave") < 0) {
        m_context.report.Warning(script.display, line,
                                 WithEngineMessage(text()
                                                       + "names a menu without the label *leave, where a right "
                                                         "click inside the menu goes to close it",
                                                   "ラベル leave が見つかりません。"));
    }
}

void CTargetChecker::CheckMacroFile(const SScript& script, size_t index)
{
    const CScriptBlock& block = (*script.blocks)[index];
    const std::string& file = block.Get("file");
    if (!IsLiteral(file))
        return;
    const int32_t line = script.StartLine(index);
    const TagText text = [&] { return "[macroadd file=" + Show(file) + "] "; };
    // Only a warning. An empty name returns the current script from Target and is never reported.
    if (!Target(script, line, text, file))
        m_context.report.Warning(script.display, line,
                                 text() + "names no script: no macro is found in it, and unknown tags stay unknown");
}

} // namespace quorvel
