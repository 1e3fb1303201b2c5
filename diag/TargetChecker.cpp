#include "diag/TargetChecker.h"

namespace quorvel {

namespace {

const char kPlaceNotFound[] = "指定された場所は見つかりません。";

bool MovesTo(const CScriptBlock& block)
{
    if (block.name == "jump" || block.name == "call")
        return true;
    // A handler moves only when it names a place (CMainScript::RunHandler).
    return IsHandlerSetter(block.name) && (block.Has("file") || block.Has("label"));
}

} // namespace

void CTargetChecker::CollectScriptNames(const CScriptBlock& block, std::vector<std::string>& names)
{
    if (block.kind != CScriptBlock::KIND_TAG)
        return;
    const bool named = MovesTo(block) || block.name == "rclick" || block.name == "macroadd";
    const std::string& file = block.Get("file");
    if (named && !file.empty() && IsLiteral(file))
        names.push_back(file);
}

void CTargetChecker::Check(const SScript& script)
{
    if (!script.blocks)
        return;
    const auto& blocks = *script.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CScriptBlock& block = blocks[i];
        if (block.kind != CScriptBlock::KIND_TAG)
            continue;
        if (MovesTo(block))
            CheckPlace(script, i);
        else if (block.name == "rclick" && block.Has("file"))
            CheckMenu(script, i);
        else if (block.name == "macroadd")
            CheckMacroFile(script, i);
    }
}

const SScript* CTargetChecker::Target(const SScript& from, int32_t line, const std::string& text,
                                      const std::string& file)
{
    if (file.empty())
        return &from;
    const CGameFiles::SFound* found = &m_context.files.Find(file);
    if (!found->Exists())
        found = &m_context.files.Find(file + ".iet");
    const SScript* target = m_context.scripts.Load(file);
    if (target && found->where == CGameFiles::WHERE_LOOSE_NO_CASE)
        m_context.report.Warning(from.display, line,
                                 text + "finds " + found->display
                                     + " only by ignoring letter case: that works on a desktop disk, but not inside "
                                       "an archive or on Linux");
    return target;
}

void CTargetChecker::CheckPlace(const SScript& script, size_t index)
{
    const CScriptBlock& block = (*script.blocks)[index];
    const std::string& file = block.Get("file");
    const std::string& label = block.Get("label");
    if (!IsLiteral(file) || !IsLiteral(label))
        return;
    const int32_t line = script.StartLine(index);
    const std::string text = "[" + Show(block.name) + (block.Has("file") ? " file=" + Show(file) : "")
                             + (block.Has("label") ? " label=" + Show(label) : "") + "] ";
    const SScript* target = Target(script, line, text, file);
    if (!target) {
        m_context.report.Error(script.display, line,
                               WithEngineMessage(text + "leads nowhere: there is no script " + Show(file)
                                                     + (file.size() > 4 && file.substr(file.size() - 4) == ".iet"
                                                            ? std::string()
                                                            : " (nor " + Show(file) + ".iet)"),
                                                 kPlaceNotFound));
    } else if (!label.empty() && m_context.scripts.FindLabel(*target, label) < 0) {
        m_context.report.Error(
            script.display, line,
            WithEngineMessage(text + "leads nowhere: " + target->display + " has no label *" + Show(label),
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
    const std::string text = "[rclick file=" + Show(file) + "] ";
    const SScript* menu = file.empty() ? nullptr : Target(script, line, text, file);
    if (!menu) {
        m_context.report.Error(script.display, line,
                               WithEngineMessage(text + "names no script: a right click cannot open the menu",
                                                 "右クリックメニューのスクリプトを開けません。"));
    } else if (m_context.scripts.FindLabel(*menu, "leave") < 0) {
        m_context.report.Warning(script.display, line,
                                 WithEngineMessage(text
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
    const std::string text = "[macroadd file=" + Show(file) + "] ";
    if (!Target(script, line, text, file))
        m_context.report.Warning(script.display, line,
                                 text + "names no script: no macro is found in it, and unknown tags stay unknown");
}

} // namespace quorvel
