// CLintParser: the engine's script parser (CQelParser) with the lint listening in.
// The blocks it makes are the engine's, byte for byte; beside them it keeps, in an
// SParsedScript, what the blocks do not say: the line on which each block began
// (a block records the line where it ended), every error the parser reported with
// what it is about and where the faulty element began, and the line tags it read.
#pragma once

#include "diag/LintReport.h"
#include "script/QelParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// A fault found while parsing, at the line where the faulty element began.
struct SParseNote {
    int32_t line = 0;
    ELintSeverity severity = LINT_ERROR;
    std::string message; // UTF-8
};

// A line the parser read as a line tag.
struct SLineTag {
    std::string name;
    int32_t line = 0;
    size_t arguments = 0;
    bool configured = true; // tag.ini names an attribute for every argument
    bool tagIni = true;     // the game has a tag.ini
    int32_t block = -1;     // the block it became, or -1 when it was dropped
};

struct SParsedScript {
    std::vector<int32_t> startLines; // one per block
    std::vector<SParseNote> notes;
    std::vector<SLineTag> lineTags;
};

class CLintParser : public CQelParser {
public:
    // Reads tag.ini through the file layer, as the engine's parser does.
    CLintParser(int charset, SParsedScript& sink);

protected:
    void OnText(const std::string& text) override;
    void OnLabel(const std::string& name) override;
    void OnTag(const std::string& name, const Attributes& attributes) override;
    void OnLineTag(const std::string& name, const Arguments& arguments) override;
    void OnError(const std::string& message) override;

private:
    // Gives every block made since the last call the line where it began.
    void NoteStartLines(int32_t line);
    void Note(int32_t line, const std::string& english, const std::string& engineMessage);
    // Notes, in the lint's words, why the parser refused a tag.
    void ExplainTagError(int32_t line, const std::string& name, const Attributes& attributes,
                         const std::string& message);

    SParsedScript& m_sink;
    // Errors the parser is about to report that this class has already noted in
    // its own words.
    int m_explained = 0;
    // The tag the parser is handling, while it does.
    const std::string* m_tagName = nullptr;
    const Attributes* m_tagAttributes = nullptr;
};

} // namespace quorvel
