// CScriptStore: the scripts loaded during one run of the engine. Each file is
// parsed once into a vector of blocks plus a label index and kept for the whole
// run; jumps use the index and never scan again. The interpreter loads scripts
// through Load (its LoadScript step) and reads blocks and labels from here.
//
// [lua] blocks are run once at load through an IScriptChunkRunner supplied by the
// Lua bridge. Without a runner a chunk is kept in its block and reported as not
// run, so nothing written in a script disappears unnoticed.
#pragma once

#include "base/Limits.h"
#include "base/Status.h"
#include "script/QelParser.h"
#include "script/ScriptBlock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

class IScriptChunkRunner {
public:
    virtual ~IScriptChunkRunner() = default;
    // Runs one chunk of Lua source; a failure's reason is the error text.
    virtual CStatus RunChunk(const std::string& chunk, const std::string& file, int32_t line) = 0;
};

class CScriptStore {
public:
    using Blocks = std::vector<CScriptBlock>;
    using Labels = std::unordered_map<std::string, int32_t>;
    // Receives finished script-log lines (level, text); the interpreter routes
    // them through its own log so that its level filter applies.
    using Logger = std::function<void(int, const std::string&)>;
    // Makes the parser a script is read with, for its character set.
    using ParserMaker = std::function<std::unique_ptr<CQelParser>(int charset)>;

    CScriptStore();

    // 0 Shift_JIS or 2 UTF-8: the character set scripts are parsed with.
    void SetCharset(int charset) { m_charset = charset; }
    int GetCharset() const { return m_charset; }
    void SetChunkRunner(IScriptChunkRunner* runner) { m_runner = runner; }
    void SetLogger(Logger logger) { m_logger = std::move(logger); }
    // The engine reads every script with a CQelParser of its own; a tool that looks
    // at more than the blocks (the lint) gives a subclass that keeps what it needs
    // while it parses. Unset, the store makes the plain parser.
    void SetParserMaker(ParserMaker maker) { m_parserMaker = std::move(maker); }

    // Loads a script unless it is already loaded. Tries name, then name + ".iet",
    // and rewrites name to the form that was found.
    CStatus Load(std::string& name);
    // Parses text as the script name (used by Load, and by tools and tests that
    // have the bytes already). Replaces nothing: a loaded name stays as it was.
    // A UTF-8 byte-order mark at the start is skipped; in a Shift_JIS game it is
    // also reported, as the sign of a file saved in the wrong character set.
    CStatus LoadText(const std::string& name, const std::string& text);

    // Bytes of memory the parsed scripts may take together (kScriptStoreBudgetBytes
    // unless set); a script that would pass it is refused with a line in the log.
    void SetMemoryBudget(size_t bytes) { m_budget = bytes; }
    size_t HeldBytes() const { return m_heldBytes; }

    bool Has(const std::string& name) const { return m_scripts.count(name) != 0; }
    // The blocks of a loaded script, or null.
    const Blocks* Find(const std::string& name) const;
    // The block index of a label, or -1 when the file or label is unknown.
    int32_t FindLabel(const std::string& file, const std::string& label) const;
    const Labels* FindLabels(const std::string& file) const;

private:
    void RunChunks(const std::string& name, Blocks& blocks);
    // text without its NUL bytes, reported in one level-1 line naming the first.
    std::string WithoutNulBytes(const std::string& name, std::string_view text);
    void Log(int level, const std::string& text);

    int m_charset = 0;
    IScriptChunkRunner* m_runner = nullptr;
    Logger m_logger;
    ParserMaker m_parserMaker;
    size_t m_budget = kScriptStoreBudgetBytes;
    size_t m_heldBytes = 0; // estimated, of every script loaded
    std::unordered_map<std::string, Blocks> m_scripts;
    std::unordered_map<std::string, Labels> m_labels;
};

} // namespace quorvel
