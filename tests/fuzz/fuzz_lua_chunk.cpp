// Fuzz target for Lua chunks as a [lua] block gives them to the engine's Lua state:
// the bytes are the chunk (source text or anything else, a precompiled chunk
// among them), run with the instruction budget and the memory cap on, then a call
// of a global function as calllua makes one. Errors are expected; only crashes,
// hangs and sanitizer reports count.
#include "lua/QelLua.h"

#include <cstdint>
#include <string>

using namespace quorvel;

namespace {

// A host that answers every question plainly and runs nothing.
class CQuietHost : public ILuaHost {
public:
    void LuaLog(int, const std::string&) override {}
    void LuaExecuteTag(const std::string&, const CScriptBlock::Attributes&) override {}
    std::string LuaEvaluate(const std::string& expression) override { return expression; }
    int32_t LuaGetState() override { return 0; }
    void LuaSetState(int32_t) override {}
    std::vector<Place> LuaGetStack() override { return {{"main.iet", 1}}; }
    void LuaSetPlace(const std::string*, const int32_t*) override {}
    const CScriptBlock* LuaGetBlock(const std::string&, int32_t) override { return nullptr; }
    void LuaSetHook(EHook, const std::string&) override {}
    bool LuaTestInput(EInputTest, int32_t) override { return false; }
    void LuaMousePoint(int32_t& x, int32_t& y) override { x = y = 0; }
    uint32_t LuaNow() override { return 0; }
    int32_t LuaRandom() override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQuietHost host;
    CQelLua lua(host);
    // An odd length makes it a Shift_JIS game, so chunk names are cut both ways.
    lua.SetCharset(size % 2 ? 0 : 2);
    // A hundredth of the engine's budget: the same stops are reached, in a time
    // that suits a fuzzer under the sanitizers.
    lua.SetInstructionBudget(CLua::kInstructionBudget / 100);
    std::string chunk(reinterpret_cast<const char*>(data), size);
    lua.RunChunk(chunk, "main.iet", 1).Ignore();
    CScriptBlock::Attributes attributes{{"function", "main"}, {"v", "1"}};
    lua.CallFunction("main", &attributes).Ignore();
    return 0;
}
