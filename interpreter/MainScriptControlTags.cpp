// Control-flow and macro tags of the interpreter: jump, call, return, exit, stop,
// wait, if/elseif/else, loop, tag, macroadd/macrodel, file and reset. Branches and
// loops scan the flat block vector of the current file by block name; there is no
// precomputed jump table.
#include "base/DynamicVariables.h"
#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
#include "resources/Disk.h"
#include "resources/FileName.h"
#include "resources/PathAuthority.h"
#include "script/QelVariables.h"
#include "script/TextFunctions.h"

#include <cstdlib>

namespace quorvel {

void CMainScript::RegisterControlTags()
{
    AddTag("jump", &CMainScript::TagJump);
    AddTag("call", &CMainScript::TagCall);
    AddTag("return", &CMainScript::TagReturn);
    AddTag("exit", &CMainScript::TagExit);
    AddTag("stop", &CMainScript::TagStop);
    AddTag("wait", &CMainScript::TagWait);
    AddTag("if", &CMainScript::TagIf);
    AddTag("elseif", &CMainScript::TagElse);
    AddTag("else", &CMainScript::TagElse);
    AddTag("/if", &CMainScript::TagEndIf);
    AddTag("loop", &CMainScript::TagLoop);
    AddTag("/loop", &CMainScript::TagEndLoop);
    AddTag("tag", &CMainScript::TagTag);
    AddTag("macroadd", &CMainScript::TagMacroAdd);
    AddTag("macrodel", &CMainScript::TagMacroDel);
    AddTag("file", &CMainScript::TagFile);
    AddTag("reset", &CMainScript::TagReset);
}

// jump and call share their message when the place does not exist.
static void LogPlaceNotFound(CMainScript& script, const CScriptBlock& block)
{
    script.Log(1, "%s(%d): [%s file=\"%s\" label=\"%s\"] 指定された場所は見つかりません。",
               script.GetCaret().file.c_str(), block.line, block.name.c_str(), block.Get("file").c_str(),
               block.Get("label").c_str());
}

ETagFlow CMainScript::TagJump(const CScriptBlock& block, bool)
{
    if (m_startPlace.pending && JumpEndsSetup(block.Get("file")) && GoToStartPlace())
        return ETagFlow::Continue;
    if (Goto(block.Get("file"), block.Get("label")).Failed())
        LogPlaceNotFound(*this, block);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagCall(const CScriptBlock& block, bool)
{
    if (CallStackFull(&block))
        return ETagFlow::Continue;
    if (Call(block.Get("file"), block.Get("label")).Failed())
        LogPlaceNotFound(*this, block);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagReturn(const CScriptBlock&, bool)
{
    if (Return().Failed()) {
        SetState(STATE_QUIT);
        return ETagFlow::StopFrame;
    }
    // Returning into a wait resumes that wait.
    return m_position.caret.state != STATE_RUNNING ? ETagFlow::StopFrame : ETagFlow::Continue;
}

ETagFlow CMainScript::TagExit(const CScriptBlock&, bool)
{
    SetState(STATE_QUIT);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagStop(const CScriptBlock&, bool)
{
    StartReveal();
    // The stop comes first, so an out handler that is called returns to the stop
    // instead of being stopped itself.
    SetState(STATE_STOPPED);
    if (m_modes.stopEndsAuto)
        SetAuto(false);
    return ETagFlow::StopFrame;
}

ETagFlow CMainScript::TagWait(const CScriptBlock& block, bool)
{
    if (block.Has("scenario")) {
        const std::string& scenario = block.Get("scenario");
        if (scenario == "1") {
            m_modes.waitReveal = true;
            if (m_message)
                m_message->ApplyTweens(false);
        } else if (scenario == "2") {
            m_modes.waitOut = true;
        }
        SetState(STATE_STOPPED);
        return ETagFlow::StopFrame;
    }
    StartReveal();
    int32_t time = static_cast<int32_t>(std::strtoul(block.Get("time").c_str(), nullptr, 10));
    if (!block.Get("time").empty() && (block.Get("time")[0] < '0' || block.Get("time")[0] > '9'))
        time = 0;
    m_position.caret.autoDeadline = static_cast<int32_t>(m_now + static_cast<uint32_t>(time));
    const std::string& input = block.Get("input");
    if (input == "1")
        SetState(STATE_CLICK_WAIT);
    else if (input == "2") {
        if (!IsSkipping())
            SetState(STATE_TIMED_WAIT);
    } else {
        SetState(STATE_TIMED_WAIT);
    }
    return ETagFlow::StopFrame;
}

ETagFlow CMainScript::TagIf(const CScriptBlock& block, bool restoring)
{
    if (ConditionTrue(block.Get("estimate")))
        return ETagFlow::Continue;
    const std::vector<CScriptBlock>* blocks = Blocks(m_position.caret.file);
    if (!blocks)
        return ETagFlow::Continue;
    int32_t depth = 0;
    const uint32_t count = static_cast<uint32_t>(blocks->size());
    while (static_cast<uint32_t>(m_position.caret.index) < count) {
        const CScriptBlock& b = (*blocks)[static_cast<size_t>(m_position.caret.index)];
        ++m_position.caret.index;
        if (b.name == "if") {
            ++depth;
        } else if (depth == 0 && b.name == "else") {
            return ETagFlow::Continue;
        } else if (depth == 0 && b.name == "elseif") {
            CScriptBlock copy = b;
            copy.name = "if";
            return Execute(copy, restoring);
        } else if (b.name == "/if") {
            if (depth == 0)
                return ETagFlow::Continue;
            --depth;
        }
    }
    return ETagFlow::Continue;
}

// Moves the caret past the block named `close` that matches at depth 0, counting
// nested `open` blocks; at the end of the file when there is none.
void CMainScript::SkipPastMatching(const char* open, const char* close)
{
    const std::vector<CScriptBlock>* blocks = Blocks(m_position.caret.file);
    if (!blocks)
        return;
    int32_t depth = 0;
    const uint32_t count = static_cast<uint32_t>(blocks->size());
    while (static_cast<uint32_t>(m_position.caret.index) < count) {
        const CScriptBlock& b = (*blocks)[static_cast<size_t>(m_position.caret.index)];
        ++m_position.caret.index;
        if (b.name == open) {
            ++depth;
        } else if (b.name == close) {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

ETagFlow CMainScript::TagElse(const CScriptBlock&, bool)
{
    // The taken branch ended: continue after the matching /if.
    SkipPastMatching("if", "/if");
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndIf(const CScriptBlock&, bool)
{
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagLoop(const CScriptBlock& block, bool)
{
    if (!ConditionTrue(block.Get("estimate")))
        SkipPastMatching("loop", "/loop");
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagEndLoop(const CScriptBlock&, bool)
{
    const std::vector<CScriptBlock>* blocks = Blocks(m_position.caret.file);
    int32_t depth = 0;
    // The caret points past the /loop; start with the block before it.
    for (int32_t i = m_position.caret.index - 2; blocks && i >= 0 && static_cast<size_t>(i) < blocks->size(); --i) {
        const std::string& name = (*blocks)[static_cast<size_t>(i)].name;
        if (name == "/loop") {
            ++depth;
        } else if (name == "loop") {
            if (depth == 0) {
                m_position.caret.index = i;
                return ETagFlow::Continue;
            }
            --depth;
        }
    }
    m_position.caret.index = -1;
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagTag(const CScriptBlock& block, bool restoring)
{
    std::vector<std::string> items = SplitEscaped(block.Get("data"), ",", "\\");
    CScriptBlock built;
    built.line = block.line;
    bool ok = !items.empty();
    if (ok && !items[0].empty() && items[0][0] == '*') {
        ok = items.size() == 2;
        built.kind = CScriptBlock::KIND_LABEL;
        if (ok)
            built.name = items[1];
    } else if (ok && !items[0].empty() && items[0][0] == '\\') {
        ok = items.size() == 2;
        built.kind = CScriptBlock::KIND_TEXT;
        if (ok)
            built.name = items[1];
    } else if (ok) {
        ok = items.size() % 2 == 1;
        built.kind = CScriptBlock::KIND_TAG;
        built.name = items[0];
        for (size_t i = 1; ok && i + 1 < items.size(); i += 2)
            built.attributes[items[i]] = items[i + 1];
    }
    if (!ok) {
        Log(1, "%s(%d): パラメータが不正です。", m_position.caret.file.c_str(), block.line);
        return ETagFlow::Continue;
    }
    return Execute(built, restoring);
}

ETagFlow CMainScript::TagMacroAdd(const CScriptBlock& block, bool)
{
    const std::string& file = block.Get("file");
    for (const std::string& f : m_position.macroFiles)
        if (f == file)
            return ETagFlow::Continue;
    m_position.macroFiles.push_back(file);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagMacroDel(const CScriptBlock& block, bool)
{
    const std::string& file = block.Get("file");
    for (auto it = m_position.macroFiles.begin(); it != m_position.macroFiles.end(); ++it) {
        if (*it == file) {
            m_position.macroFiles.erase(it);
            break;
        }
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagFile(const CScriptBlock& block, bool)
{
    if (block.Get("command") != "delete")
        return ETagFlow::Continue;
    // The name may come from variables a web server filled, and this is the one tag
    // that destroys data: the name is relative to the game folder (which holds the
    // save folder unless the game is installed read-only), and the path authority
    // refuses, with a log line, one that leaves it.
    std::string path;
    if (CPathAuthority::Locate(block.Get("target"), CPathAuthority::ACCESS_DELETE, CPathAuthority::ROOT_GAME, path)
            .Failed())
        return ETagFlow::Continue;
    // The tag deletes silently: a file that is already gone is the usual case.
    CDisk::RemoveFile(path).Ignore();
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagReset(const CScriptBlock&, bool)
{
    // The old picture stays on the displayed page while Initialize drops the
    // layers (only the pending page is emptied); a 1000 ms cross-fade then shows
    // the new one.
    if (Initialize())
        Log(1, "[reset] 起動スクリプト %s を開けません。", m_position.caret.file.c_str());
    if (StartCrossFade(1000)) {
        SetState(STATE_TRANSITION);
        return ETagFlow::StopFrame;
    }
    return ETagFlow::StopFrame;
}

} // namespace quorvel
