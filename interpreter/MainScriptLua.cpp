// The Lua bridge on the interpreter's side: the lua and calllua tags, the three
// hook functions, and the host the Lua object calls back into.
#include "interpreter/MainScript.h"
#include "lua/QelLua.h"
#include "platform/Input.h"
#include "script/QelVariables.h"
#include "script/ScriptStore.h"

namespace quorvel {

void CMainScript::RegisterLuaTags()
{
    // The chunk already ran when its file was loaded.
    AddTag("lua", &CMainScript::TagLua);
    AddTag("calllua", &CMainScript::TagCalllua);
}

ETagFlow CMainScript::TagLua(const CScriptBlock&, bool)
{
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagCalllua(const CScriptBlock& block, bool)
{
    // The copy keeps the file the calllua tag was read from, so the error line names that file
    // even if the function moved the caret elsewhere.
    std::string file = m_position.caret.file; // the function may move the caret
    static const std::string kFunction = "function";
    // The Lua function receives the tag's whole attribute map, "function" included, as its
    // argument table.
    if (m_lua->CallFunction(block.Get(kFunction), &block.attributes).Failed())
        Log(1, "%s(%d): [Lua] %s", file.c_str(), block.line, m_lua->GetLastError().c_str());
    return ETagFlow::Continue;
}

void CMainScript::CallLuaHook(std::string& function, const char* event)
{
    if (function.empty())
        return;
    // The hook runs through a copy because `function` refers to the stored hook, which the Lua
    // code may replace through LuaSetHook while it runs.
    std::string name = function;
    if (m_lua->CallFunction(name, nullptr).Failed()) {
        // Cleared, so a failing hook is reported once and not every frame.
        Log(1, "[Lua] %s -> %s(): %s", event, name.c_str(), m_lua->GetLastError().c_str());
        function.clear();
    }
}

void CMainScript::LuaLog(int level, const std::string& text)
{
    Log(level, "%s", text.c_str());
}

void CMainScript::LuaExecuteTag(const std::string& name, const CScriptBlock::Attributes& attributes)
{
    // The block takes the line of the tag now executing, so log lines about a tag Lua issued point
    // at the script line that called into Lua.
    CScriptBlock block(CScriptBlock::KIND_TAG, m_executingLine, name);
    block.attributes = attributes;
    Execute(std::move(block), false);
}

std::string CMainScript::LuaEvaluate(const std::string& expression)
{
    return m_variables->Evaluate(expression);
}

void CMainScript::LuaSetState(int32_t state)
{
    // The state is written directly; the state it replaces is kept in previousState.
    m_position.caret.previousState = m_position.caret.state;
    m_position.caret.state = state;
}

std::vector<ILuaHost::Place> CMainScript::LuaGetStack()
{
    // The result lists the callStack entries in their stored order, then the current caret last:
    // one call deep gives two places.
    std::vector<Place> stack;
    stack.reserve(m_position.callStack.size() + 1);
    for (const CCaret& caret : m_position.callStack)
        stack.emplace_back(caret.file, caret.index);
    stack.emplace_back(m_position.caret.file, m_position.caret.index);
    return stack;
}

void CMainScript::LuaSetPlace(const std::string* file, const int32_t* index)
{
    if (file) {
        // The file is loaded now, so that the next frame finds its blocks.
        std::string name = *file;
        // LoadScript reports failure with a true result. On failure neither the file nor the index
        // changes. On success the caret takes the name as LoadScript leaves it.
        if (LoadScript(name)) {
            Log(1, "%s(%d): Lua: setScriptStack: %s を読み込めません。", m_position.caret.file.c_str(), m_executingLine,
                file->c_str());
            return;
        }
        m_position.caret.file = name;
    }
    // The index is stored without a range check; LuaGetBlock returns null for an index outside the
    // file.
    if (index)
        m_position.caret.index = *index;
}

const CScriptBlock* CMainScript::LuaGetBlock(const std::string& file, int32_t index)
{
    const std::vector<CScriptBlock>* blocks = Blocks(file);
    if (!blocks || index < 0 || static_cast<size_t>(index) >= blocks->size())
        return nullptr;
    return &(*blocks)[static_cast<size_t>(index)];
}

void CMainScript::LuaSetHook(EHook hook, const std::string& function)
{
    switch (hook) {
    case HOOK_ENTER_FRAME:
        m_luaHooks.enterFrame = function;
        break;
    case HOOK_CLICK_WAIT_IN:
        m_luaHooks.clickWaitIn = function;
        break;
    case HOOK_CLICK_WAIT_OUT:
        m_luaHooks.clickWaitOut = function;
        break;
    }
}

bool CMainScript::LuaTestInput(EInputTest test, int32_t code)
{
    if (!m_input)
        return false;
    switch (test) {
    case INPUT_PUSH:
        return m_input->IsPush(code);
    case INPUT_DOWN:
        return m_input->IsDown(code);
    case INPUT_DOWN_EDGE:
        return m_input->IsDownEdge(code);
    case INPUT_UP_EDGE:
        return m_input->IsUpEdge(code);
    case INPUT_DECIDE:
        return m_input->IsDecide(code);
    }
    // A test value outside the switch reads as false.
    return false;
}

void CMainScript::LuaMousePoint(int32_t& x, int32_t& y)
{
    // Without an input device the point reads 0,0.
    x = y = 0;
    if (!m_input)
        return;
    CPoint point = m_input->GetGamePosition();
    x = point.getX();
    y = point.getY();
}

} // namespace quorvel
