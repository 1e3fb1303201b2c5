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
    AddTag("jump", [this](const CScriptBlock& b, bool r) { return TagJump(b, r); });
    AddTag("call", [this](const CScriptBlock& b, bool r) { return TagCall(b, r); });
    AddTag("return", [this](const CScriptBlock& b, bool r) { return TagReturn(b, r); });
    AddTag("exit", [this](const CScriptBlock& b, bool r) { return TagExit(b, r); });
    AddTag("stop", [this](const CScriptBlock& b, bool r) { return TagStop(b, r); });
    AddTag("wait", [this](const CScriptBlock& b, bool r) { return TagWait(b, r); });
    AddTag("if", [this](const CScriptBlock& b, bool r) { return TagIf(b, r); });
    AddTag("elseif", [this](const CScriptBlock& b, bool r) { return TagElse(b, r); });
    AddTag("else", [this](const CScriptBlock& b, bool r) { return TagElse(b, r); });
    AddTag("/if", [this](const CScriptBlock& b, bool r) { return TagEndIf(b, r); });
    AddTag("loop", [this](const CScriptBlock& b, bool r) { return TagLoop(b, r); });
    AddTag("/loop", [this](const CScriptBlock& b, bool r) { return TagEndLoop(b, r); });
    AddTag("tag", [this](const CScriptBlock& b, bool r) { return TagTag(b, r); });
    AddTag("macroadd", [this](const CScriptBlock& b, bool r) { return TagMacroAdd(b, r); });
    AddTag("macrodel", [this](const CScriptBlock& b, bool r) { return TagMacroDel(b, r); });
    AddTag("file", [this](const CScriptBlock& b, bool r) { return TagFile(b, r); });
    AddTag("reset", [this](const CScriptBlock& b, bool r) { return TagReset(b, r); });
}

// jump and call share their message when the place does not exist.
static void LogPlaceNotFound(CMainScript& script, const CScriptBlock& block)
{
    script.Log(1, "%s(%d): [%s file=\"%s\" label=\"%s\"] 指定された場所は見つかりません。",
               script.GetCaret().file.c_str(), block.line, block.name.c_str(), block.Get("file").c_str(),
               block.Get("label").c_str());
}

bool CMainScript::TagJump(const CScriptBlock& block, bool)
{
    if (Goto(block.Get("file"), block.Get("label")))
        LogPlaceNotFound(*this, block);
    return false;
}

bool CMainScript::TagCall(const CScriptBlock& block, bool)
{
    if (CallStackFull(&block))
        return false;
    if (Call(block.Get("file"), block.Get("label")))
        LogPlaceNotFound(*this, block);
    return false;
}

bool CMainScript::TagReturn(const CScriptBlock&, bool)
{
    if (Return()) {
        SetState(STATE_QUIT);
        return true;
    }
    // Returning into a wait resumes that wait.
    return m_caret.state != STATE_RUNNING;
}

bool CMainScript::TagExit(const CScriptBlock&, bool)
{
    SetState(STATE_QUIT);
    return false;
}

bool CMainScript::TagStop(const CScriptBlock&, bool)
{
    StartReveal();
    // The stop comes first, so an out handler that is called returns to the stop
    // instead of being stopped itself.
    SetState(STATE_STOPPED);
    if (m_stopEndsAuto)
        SetAuto(false);
    return true;
}

bool CMainScript::TagWait(const CScriptBlock& block, bool)
{
    if (block.Has("scenario")) {
        const std::string& scenario = block.Get("scenario");
        if (scenario == "1") {
            m_waitReveal = true;
            if (m_message)
                m_message->ApplyTweens(false);
        } else if (scenario == "2") {
            m_waitOut = true;
        }
        SetState(STATE_STOPPED);
        return true;
    }
    StartReveal();
    int32_t time = static_cast<int32_t>(std::strtoul(block.Get("time").c_str(), nullptr, 10));
    if (!block.Get("time").empty() && (block.Get("time")[0] < '0' || block.Get("time")[0] > '9'))
        time = 0;
    m_caret.autoDeadline = static_cast<int32_t>(m_now + static_cast<uint32_t>(time));
    const std::string& input = block.Get("input");
    if (input == "1")
        SetState(STATE_CLICK_WAIT);
    else if (input == "2") {
        if (!IsSkipping())
            SetState(STATE_TIMED_WAIT);
    } else {
        SetState(STATE_TIMED_WAIT);
    }
    return true;
}

bool CMainScript::TagIf(const CScriptBlock& block, bool restoring)
{
    if (ConditionTrue(block.Get("estimate")))
        return false;
    const std::vector<CScriptBlock>* blocks = Blocks(m_caret.file);
    if (!blocks)
        return false;
    int32_t depth = 0;
    const uint32_t count = static_cast<uint32_t>(blocks->size());
    while (static_cast<uint32_t>(m_caret.index) < count) {
        const CScriptBlock& b = (*blocks)[static_cast<size_t>(m_caret.index)];
        ++m_caret.index;
        if (b.name == "if") {
            ++depth;
        } else if (depth == 0 && b.name == "else") {
            return false;
        } else if (depth == 0 && b.name == "elseif") {
            CScriptBlock copy = b;
            copy.name = "if";
            return Execute(copy, restoring);
        } else if (b.name == "/if") {
            if (depth == 0)
                return false;
            --depth;
        }
    }
    return false;
}

// Moves the caret past the block named `close` that matches at depth 0, counting
// nested `open` blocks; at the end of the file when there is none.
void CMainScript::SkipPastMatching(const char* open, const char* close)
{
    const std::vector<CScriptBlock>* blocks = Blocks(m_caret.file);
    if (!blocks)
        return;
    int32_t depth = 0;
    const uint32_t count = static_cast<uint32_t>(blocks->size());
    while (static_cast<uint32_t>(m_caret.index) < count) {
        const CScriptBlock& b = (*blocks)[static_cast<size_t>(m_caret.index)];
        ++m_caret.index;
        if (b.name == open) {
            ++depth;
        } else if (b.name == close) {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

bool CMainScript::TagElse(const CScriptBlock&, bool)
{
    // The taken branch ended: continue after the matching /if.
    SkipPastMatching("if", "/if");
    return false;
}

bool CMainScript::TagEndIf(const CScriptBlock&, bool)
{
    return false;
}

bool CMainScript::TagLoop(const CScriptBlock& block, bool)
{
    if (!ConditionTrue(block.Get("estimate")))
        SkipPastMatching("loop", "/loop");
    return false;
}

bool CMainScript::TagEndLoop(const CScriptBlock&, bool)
{
    const std::vector<CScriptBlock>* blocks = Blocks(m_caret.file);
    int32_t depth = 0;
    // The caret points past the /loop; start with the block before it.
    for (int32_t i = m_caret.index - 2; blocks && i >= 0 && static_cast<size_t>(i) < blocks->size(); --i) {
        const std::string& name = (*blocks)[static_cast<size_t>(i)].name;
        if (name == "/loop") {
            ++depth;
        } else if (name == "loop") {
            if (depth == 0) {
                m_caret.index = i;
                return false;
            }
            --depth;
        }
    }
    m_caret.index = -1;
    return false;
}

bool CMainScript::TagTag(const CScriptBlock& block, bool restoring)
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
        Log(1, "%s(%d): パラメータが不正です。", m_caret.file.c_str(), block.line);
        return false;
    }
    return Execute(built, restoring);
}

bool CMainScript::TagMacroAdd(const CScriptBlock& block, bool)
{
    const std::string& file = block.Get("file");
    for (const std::string& f : m_macroFiles)
        if (f == file)
            return false;
    m_macroFiles.push_back(file);
    return false;
}

bool CMainScript::TagMacroDel(const CScriptBlock& block, bool)
{
    const std::string& file = block.Get("file");
    for (auto it = m_macroFiles.begin(); it != m_macroFiles.end(); ++it) {
        if (*it == file) {
            m_macroFiles.erase(it);
            break;
        }
    }
    return false;
}

bool CMainScript::TagFile(const CScriptBlock& block, bool)
{
    if (block.Get("command") != "delete")
        return false;
    // The name may come from variables a web server filled, and this is the one tag
    // that destroys data: the name is relative to the game folder (which holds the
    // save folder unless the game is installed read-only), and the path authority
    // refuses, with a log line, one that leaves it.
    std::string path;
    if (CPathAuthority::Locate(block.Get("target"), CPathAuthority::ACCESS_DELETE, CPathAuthority::ROOT_GAME, path).Failed())
        return false;
    // The tag deletes silently: a file that is already gone is the usual case.
    CDisk::RemoveFile(path).Ignore();
    return false;
}

bool CMainScript::TagReset(const CScriptBlock&, bool)
{
    // The old picture is kept for the cross-fade before the layers are dropped.
    if (m_links.beforeReset)
        m_links.beforeReset();
    if (Initialize())
        Log(1, "[reset] 起動スクリプト %s を開けません。", m_caret.file.c_str());
    if (m_links.startResetFade && m_links.startResetFade()) {
        SetState(STATE_TRANSITION);
        return true;
    }
    if (m_links.flip)
        m_links.flip();
    return true;
}

} // namespace quorvel
