// Where the game begins and begins again: the start place of -start (the boot
// script's setup first, then a jump), the restart of author mode (F5 reads the
// scripts again and goes back to the last label passed, F6 goes to a chosen
// label), the labels a script holds, and the errors handed to the window.
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "display/MainScreen.h"
#include "interpreter/MainScript.h"
#include "lua/QelLua.h"
#include "script/QelVariables.h"
#include "script/ScriptStore.h"

#include <algorithm>

namespace quorvel {

std::unique_ptr<CScriptStore> CMainScript::MakeScriptStore()
{
    auto store = std::make_unique<CScriptStore>();
    store->SetCharset(m_charset);
    store->SetChunkRunner(m_lua.get());
    // The store's lines go to the log as they always did; its errors (a NUL byte,
    // a Lua chunk that failed) are script errors the author sees too.
    store->SetLogger([this](int level, const std::string& text) {
        CScriptLog::Instance().Write(level, text);
        if (level == 1)
            ShowError(text);
    });
    return store;
}

void CMainScript::ShowError(const std::string& line)
{
    if (m_links.showError)
        m_links.showError(line, m_position.caret.file, m_executingLine);
}

void CMainScript::NotePassedLabel(const CScriptBlock& label)
{
    // A macro's label is no place to begin again: the macro runs for its caller.
    const std::string& file = m_position.caret.file;
    if (std::find(m_position.macroFiles.begin(), m_position.macroFiles.end(), file) != m_position.macroFiles.end())
        return;
    m_lastLabelFile = file;
    m_lastLabel = label.name;
}

std::vector<std::string> CMainScript::GetLabels(const std::string& file) const
{
    std::vector<std::pair<int32_t, std::string>> found;
    if (const CScriptStore::Labels* labels = m_store->FindLabels(file))
        for (const auto& [name, index] : *labels)
            found.emplace_back(index, name);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

CStatus CMainScript::StartAt(const std::string& file, const std::string& label)
{
    m_startPlace = SStartPlace();
    std::string target = file.empty() ? CDynamicVariables::Instance().GetString("ini.Boot") : file;
    const std::string name = !label.empty() && label[0] == '*' ? label.substr(1) : label;
    if (LoadScript(target)) {
        Log(1, "%s: the script to begin in cannot be opened; the game runs from the boot script.", target.c_str());
        return CStatus::Fail();
    }
    const int32_t index = m_store->FindLabel(target, name);
    if (index < 0) {
        Log(1, "%s: there is no label *%s to begin at; the game runs from the boot script.", target.c_str(),
            name.c_str());
        return CStatus::Fail();
    }
    m_startPlace.bootFile = m_position.caret.file;
    m_startPlace.file = target;
    m_startPlace.label = name;
    m_startPlace.index = index;
    m_startPlace.pending = true;
    return CStatus::Ok();
}

bool CMainScript::JumpEndsSetup(std::string file)
{
    if (file.empty() || !m_position.callStack.empty())
        return false;
    // A script that cannot be loaded is no place to leave for; the jump itself
    // reports it.
    return !LoadScript(file) && file != m_startPlace.bootFile;
}

bool CMainScript::GoToStartPlace()
{
    m_startPlace.pending = false;
    // The setup's wait is left as a jump out of it would leave it: a transition
    // shows its end, a movie stops, an entry closes.
    if (m_position.caret.state == STATE_TRANSITION)
        FinishTransition();
    else if (m_position.caret.state == STATE_VIDEO)
        StopMovie();
    ReleaseTextEntry();
    m_modes.waitReveal = m_modes.waitOut = false;
    m_position.deferred.clear();
    // The place begins the story: calls the setup left open return nowhere.
    m_position.callStack.clear();
    while (m_variables->ScopeCount() > 0)
        m_variables->PopScope();
    m_position.menuCalls = 0;
    m_modes.menuOpen = false;
    if (Goto(m_startPlace.file, m_startPlace.label).Failed()) {
        Log(1, "%s: the label *%s cannot be reached; the game goes on from the boot script.", m_startPlace.file.c_str(),
            m_startPlace.label.c_str());
        return false;
    }
    return true;
}

CStatus CMainScript::Restart(bool reload, const std::string& file, const std::string& label)
{
    // The place is taken before the reset; a label passed while the boot script
    // runs again must not replace it.
    const std::string targetFile = label.empty() ? m_lastLabelFile : file;
    const std::string targetLabel = label.empty() ? m_lastLabel : label;
    if (reload) {
        // The boot script is read into a store of its own first: when it cannot
        // be read (deleted, too large) the game goes on with the scripts it has.
        std::unique_ptr<CScriptStore> fresh = MakeScriptStore();
        std::string boot = CDynamicVariables::Instance().GetString("ini.Boot");
        if (fresh->Load(boot).Failed()) {
            Log(1, "%s: the boot script cannot be read again; the scripts stay as they were.", boot.c_str());
            return CStatus::Fail();
        }
        m_store = std::move(fresh);
    }
    // A running transition ends first: its end would resume a wait of the old game.
    if (m_position.caret.state == STATE_TRANSITION)
        FinishTransition();
    if (Initialize()) {
        Log(1, "%s: the boot script cannot be opened.", m_position.caret.file.c_str());
        return CStatus::Fail();
    }
    // The old picture goes at once (the reset tag fades it out instead).
    if (m_screen)
        m_screen->flip();
    if (!targetLabel.empty())
        StartAt(targetFile, targetLabel).Ignore(); // says itself that the place is gone
    return CStatus::Ok();
}

} // namespace quorvel
