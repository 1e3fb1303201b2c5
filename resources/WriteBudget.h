// CWriteBudget: how much one run may grow the save folder. The save tag,
// screenshots and Lua's files all write there on the game's say-so, so a script
// that writes in a loop could otherwise fill the player's disk. Growth is what
// counts: bytes that make a file longer than it was when the writer took it up,
// or a new file's bytes; rewriting a file in place or replacing it with one of the
// same size costs nothing, so saving to the same slot again and again never runs
// the budget down. Past the budget a write fails, and the first refusal of a run
// says so in the script log (later ones are failures of their own callers).
//
// An engine service; main-thread only, like the interpreter and Lua that use it.
#pragma once

#include "base/Engine.h"
#include "base/Status.h"

#include <cstdint>
#include <string>

namespace quorvel {

class CWriteBudget : public IEngineService {
public:
    // The current engine's budget. Its limit is the "ini.SaveWriteLimitMb"
    // setting when that is set when the budget is first used, else the default.
    static CWriteBudget& Instance();

    void SetLimit(uint64_t bytes) { m_limit = bytes; }
    uint64_t GetLimit() const { return m_limit; }
    uint64_t GetUsed() const { return m_used; }

    // Takes growth bytes from the budget for a write of `name` (what the log line
    // shows). Fails, with the log line on the first refusal, when they do not fit;
    // nothing is taken then.
    CStatus Take(uint64_t growth, const std::string& name);

    // The growth of replacing the file at an engine path with newSize bytes: the
    // bytes past its present size, or all of them when there is no such file.
    static uint64_t GrowthOfReplacing(const std::string& enginePath, uint64_t newSize);

private:
    uint64_t m_limit = 0;
    uint64_t m_used = 0;
    bool m_reported = false;
};

} // namespace quorvel
