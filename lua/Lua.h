// CLua: one Lua 5.1 state for the engine's scripts, with the standard libraries,
// protected entry points (run a chunk, call a global function) and the text of the
// last error.
//
// Lua reports errors with longjmp, which must never cross a C++ frame that still
// has objects to destroy. Every entry from the engine is therefore a protected call
// whose body holds only plain data, and every C function of ours does its C++ work
// in a frame that has ended before it raises an error (or never raises at all).
//
// Two guards keep a script from taking the engine down: an instruction count ends
// any one call from the engine after kInstructionBudget instructions (memory
// allocated counts too, so a loop whose work is inside library calls ends, and a
// call that still runs past kTimeBudgetMs ends as well), and the allocator refuses to grow the state past kMemoryLimit, which Lua reports as a
// memory error; after one, a full collection runs with a little room above the cap
// reserved for it, so the garbage the failed call left is given back and the state
// works again. Library functions whose work happens in C are bounded too: the
// pattern functions count their steps against the instruction budget, and
// string.rep and table.concat check the size of their result before building it.
// Chunks are loaded as source text only: a precompiled chunk can break the virtual
// machine's safety, so loadstring, load and the engine's own chunks refuse one.
// File names given to the io, os and package functions are outside
// input and go through the path authority: reads inside the game or save folder,
// writes and deletions inside the save folder only.
#pragma once

#include "base/Status.h"
#include "script/ScriptBlock.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;
struct lua_Debug;

namespace quorvel {

class CLua {
public:
    // Instructions one call from the engine may run (nested calls share it).
    static constexpr uint64_t kInstructionBudget = 100000000;
    // Milliseconds one call from the engine may take. The instruction count stops
    // every loop a script can write, but some work inside Lua itself is not
    // counted (storing many long strings that Lua 5.1's hash cannot tell apart
    // costs a compare with each of them); ten times what the instruction budget
    // takes on a slow machine stops that too, and no real call comes near it.
    static constexpr uint32_t kTimeBudgetMs = 10000;
    // Bytes the state may hold.
    static constexpr size_t kMemoryLimit = size_t(512) << 20;
    // Extra room while engine code runs inside a call from Lua, so that pushing
    // its results never fails over a C++ frame (engine values are bounded).
    static constexpr size_t kHostReserve = size_t(64) << 20;
    // Instructions between two looks at the budget.
    static constexpr int kHookStep = 1000;

    CLua();
    virtual ~CLua();
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // A smaller budget than kInstructionBudget, for fuzzing and tests, where a
    // budget's worth of work under the sanitizers would take minutes.
    void SetInstructionBudget(uint64_t instructions);
    // The same for the time budget.
    void SetTimeBudget(uint32_t milliseconds);

    // False when the state could not be created; every call then fails.
    bool IsOpen() const { return m_state != nullptr; }
    // Character set (0 Shift_JIS, 2 UTF-8) of the engine's own messages.
    void SetCharset(int charset);
    int GetCharset() const { return m_charset; }

    // Loads text as a chunk and runs it with no arguments. On failure the error
    // is in GetLastError().
    CStatus RunChunk(const std::string& text);
    // Calls the global function `name` with the object of PushSelf and, when
    // attributes are given, a table of them (string keys, string values). Results
    // are dropped. On failure the error is in GetLastError().
    CStatus CallFunction(const std::string& name, const CScriptBlock::Attributes* attributes);

    const std::string& GetLastError() const { return m_lastError; }
    void SetLastError(const std::string& text) { m_lastError = text; }

    lua_State* GetState() { return m_state; }
    // Bytes the state holds now.
    size_t GetMemoryUsed() const { return m_used; }

    // Charges work done inside a library function (pattern matching, building a
    // string) to the running call's instruction budget; past the budget it raises
    // the budget's Lua error, so call it only where a longjmp may leave.
    static void Charge(lua_State* L, uint64_t work);
    // Bytes the state of L may still allocate before its cap.
    static size_t MemoryLeft(lua_State* L);

    // Marks engine work running inside a call from Lua (see kHostReserve).
    void EnterHost() { ++m_hostDepth; }
    void LeaveHost()
    {
        if (m_hostDepth > 0)
            --m_hostDepth;
    }

protected:
    // Pushes the first argument of every function the engine calls.
    virtual void PushSelf(lua_State* L);
    // The engine's UTF-8 message in the game's character set.
    std::string Text(const char* utf8) const;

private:
    static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);
    static void CountHook(lua_State* L, lua_Debug* ar);
    // Ends the running call over its budget (raises; see CountHook).
    static void StopOverBudget(lua_State* L, CLua* self);
    // True (and the stop marked as one for time) when the outermost call has run
    // past the time budget.
    static bool OverTime(CLua* self);
    static uint64_t NowMs();
    static int CallBody(lua_State* L);
    static int OpenBody(lua_State* L);
    void OpenLibraries();
    // Starts and ends one protected call; the outermost one arms the guards.
    void BeginCall();
    CStatus EndCall(int status);

    lua_State* m_state = nullptr;
    int m_charset = 0;
    std::string m_lastError;
    std::string m_budgetMessage;
    size_t m_used = 0;
    int m_hostDepth = 0;
    bool m_collecting = false; // the collection after a memory error may pass the cap
    bool m_capReached = false; // an allocation was refused during the current call
    int m_callDepth = 0;
    int m_callBody = -2;    // registry reference of CallBody (LUA_NOREF until opened)
    int m_nameKey = -2;     // registry reference of the last function name called
    std::string m_nameText; // that name; m_nameKept says the registry holds it
    bool m_nameKept = false;
    uint64_t m_instructions = 0;
    uint64_t m_instructionBudget = kInstructionBudget;
    uint32_t m_timeBudgetMs = kTimeBudgetMs;
    uint64_t m_callStartMs = 0; // when the outermost call began (monotonic clock)
    bool m_overTime = false;    // the stop was for time, not instructions
    std::string m_timeMessage;
    bool m_overBudget = false;
};

} // namespace quorvel
