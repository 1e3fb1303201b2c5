// ILuaHost: what the Lua object asks of the interpreter it serves. The interpreter
// implements it, so the Lua module needs nothing from the modules above it.
// Strings are in the game's character set.
#pragma once

#include "script/ScriptBlock.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class ILuaHost {
public:
    enum EHook {
        HOOK_ENTER_FRAME,
        HOOK_CLICK_WAIT_IN,
        HOOK_CLICK_WAIT_OUT
    };
    enum EInputTest {
        INPUT_PUSH,
        INPUT_DOWN,
        INPUT_DOWN_EDGE,
        INPUT_UP_EDGE,
        INPUT_DECIDE
    };
    // One place of the script: file and index of the next block.
    using Place = std::pair<std::string, int32_t>;

    virtual ~ILuaHost() = default;

    // A line for the script log (text in the game's character set).
    virtual void LuaLog(int level, const std::string& text) = 0;
    // Runs one tag at once through the dispatcher; the result is not used.
    virtual void LuaExecuteTag(const std::string& name, const CScriptBlock::Attributes& attributes) = 0;
    virtual std::string LuaEvaluate(const std::string& expression) = 0;
    virtual int32_t LuaGetState() = 0;
    // Sets the state directly, with none of the interpreter's own side effects.
    virtual void LuaSetState(int32_t state) = 0;
    // The call stack from the bottom, then the current place.
    virtual std::vector<Place> LuaGetStack() = 0;
    // Moves the current place; a null part stays as it is.
    virtual void LuaSetPlace(const std::string* file, const int32_t* index) = 0;
    // A block of a loaded file, or null.
    virtual const CScriptBlock* LuaGetBlock(const std::string& file, int32_t index) = 0;
    virtual void LuaSetHook(EHook hook, const std::string& function) = 0;
    virtual bool LuaTestInput(EInputTest test, int32_t code) = 0;
    virtual void LuaMousePoint(int32_t& x, int32_t& y) = 0;
    // Milliseconds of the frame clock.
    virtual uint32_t LuaNow() = 0;
    // 0..65535 from the script's random source.
    virtual int32_t LuaRandom() = 0;
};

} // namespace quorvel
