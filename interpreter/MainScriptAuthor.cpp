// Where the game begins: the start place of -start (the boot script's setup
// first, then a jump there).
#include "base/DynamicVariables.h"
#include "interpreter/MainScript.h"
#include "script/QelVariables.h"
#include "script/ScriptStore.h"

namespace quorvel {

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
        Log(1, "%s: the label *%s cannot be reached; the game goes on from the boot script.",
            m_startPlace.file.c_str(), m_startPlace.label.c_str());
        return false;
    }
    return true;
}

} // namespace quorvel
