// CQelParser: the tokenizer used for every script file. It turns the tokenizer's
// callbacks into CScriptBlock records, drops tags that lack a required attribute,
// turns line tags into tags through the tag configuration (tag.ini), inserts the
// configured fragments at blank lines, line heads and line ends, and applies the
// preprocessor directives (tags whose name begins with '&'). One parser is made
// per file, so directives hold for the rest of the file they stand in.
#pragma once

#include "script/ScriptBlock.h"
#include "script/ScriptParser.h"
#include "script/TagConfig.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CQelParser : public CScriptParser {
public:
    // Reads "tag.ini" through the file layer; a missing file leaves the tag
    // configuration absent.
    explicit CQelParser(int charset = 0);
    // Uses the given tag configuration text instead of the file; a null pointer
    // means "no tag configuration".
    CQelParser(int charset, const std::string* tagConfig);

    std::vector<CScriptBlock>& Blocks() { return m_blocks; }
    std::vector<CScriptBlock> TakeBlocks() { return std::move(m_blocks); }

    // Bytes of memory the blocks may take (an estimate counted as they are made).
    // A text of tiny tags costs far more parsed than as bytes, so the parse is
    // bounded by what it builds: past the budget every block is dropped and
    // OverBudget says so.
    void SetMemoryBudget(size_t bytes) { m_budget = bytes; }
    bool OverBudget() const { return m_overBudget; }
    size_t EstimatedBytes() const { return m_estimate; }
    // The memory one block takes, by the same estimate.
    static size_t EstimateBlockBytes(const CScriptBlock& block);
    bool HasTagConfig() const { return m_tagConfig != nullptr; }
    // The tag configuration line tags are read with, or null when there is none.
    const CTagConfig* GetTagConfig() const { return m_tagConfig.get(); }

    // The attribute names a tag must carry (empty for tags without a rule).
    static const std::vector<std::string>& RequiredAttributes(const std::string& tag);

protected:
    void OnLineHead(const char* position) override;
    void OnText(const std::string& text) override;
    void OnLineEnd(const char* position, size_t offset) override;
    void OnLabel(const std::string& name) override;
    void OnTag(const std::string& name, const Attributes& attributes) override;
    void OnLineTag(const std::string& name, const Arguments& arguments) override;
    void OnError(const std::string& message) override;
    void OnBlankLine() override;

private:
    void Init();
    void ApplyDirective(const std::string& name, const Attributes& attributes);
    // Keeps block unless the budget is spent.
    void Append(CScriptBlock&& block);

    std::vector<CScriptBlock> m_blocks;
    size_t m_budget = SIZE_MAX;
    size_t m_estimate = 0;
    bool m_overBudget = false;
    std::unique_ptr<CTagConfig> m_tagConfig;
    std::string m_blankLine;
    std::string m_lineHead;
    std::string m_lineEnd;
};

} // namespace quorvel
