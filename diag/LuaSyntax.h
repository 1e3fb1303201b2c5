// CLuaSyntax: compiles Lua source without running any of it, in a Lua state of
// its own with no library opened, to find the chunks the engine's Lua state would
// refuse to load. It is also the script store's chunk runner while the lint loads
// scripts: each [lua] block is compiled as the engine would run it, and the answer
// kept for the lint to report at the block's lines.
#pragma once

#include "script/ScriptStore.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace quorvel {

// A file a chunk loads by a literal name: dofile("x.lua"), loadfile("x.lua") or
// require("mod"), the last as the file the engine's module search finds in the
// game folder ("mod.lua"; dots become folders).
struct SLuaLoad {
    int32_t line = 0;     // counted from the chunk's first line (1)
    std::string call;     // as written: dofile("x.lua")
    std::string fileName; // the file it names
};

struct SLuaSyntax {
    bool ok = true;
    int32_t line = 0;    // of the error, counted from the chunk's first line (1)
    std::string message; // Lua's text without the chunk name and line
    std::vector<SLuaLoad> loads;
};

// The files a chunk loads by literal names (comments and other strings skipped).
std::vector<SLuaLoad> FindLuaLoads(const std::string& source);

class CLuaSyntax : public IScriptChunkRunner {
public:
    CLuaSyntax();
    ~CLuaSyntax() override;
    CLuaSyntax(const CLuaSyntax&) = delete;
    CLuaSyntax& operator=(const CLuaSyntax&) = delete;

    // Compiles source (nothing of it runs) and finds the files it loads.
    SLuaSyntax Check(const std::string& source);

    // Where the answers for the [lua] blocks of the script being loaded go, one
    // per block in block order.
    void SetSink(std::vector<SLuaSyntax>* sink) { m_sink = sink; }
    // Compiles the chunk, keeps the answer and reports success: what is wrong is
    // the lint's to say, at the right lines.
    CStatus RunChunk(const std::string& chunk, const std::string& file, int32_t line) override;

private:
    lua_State* m_state = nullptr;
    std::vector<SLuaSyntax>* m_sink = nullptr;
};

} // namespace quorvel
