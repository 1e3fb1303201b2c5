// CLintReport: what the lint found in a game, one finding per fault at its file
// and line, and the two ways it is printed: "file:line: error: message" lines for
// people, and one JSON object per line for editors. File names and messages are
// UTF-8; findings are printed sorted by file and line, each once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

enum ELintSeverity {
    LINT_ERROR,   // the engine refuses or misses something when it gets there
    LINT_WARNING, // it works here, but is likely a mistake or breaks elsewhere
};

struct SLintFinding {
    std::string file; // relative to the game folder, '/'-separated, UTF-8
    int32_t line = 0; // 1-based; 0 for a fault of the whole file
    ELintSeverity severity = LINT_ERROR;
    std::string message; // UTF-8
};

class CLintReport {
public:
    void Add(const std::string& file, int32_t line, ELintSeverity severity, const std::string& message);
    void Error(const std::string& file, int32_t line, const std::string& message)
    {
        Add(file, line, LINT_ERROR, message);
    }
    void Warning(const std::string& file, int32_t line, const std::string& message)
    {
        Add(file, line, LINT_WARNING, message);
    }

    // Sorts by file and line (findings of one line keep the order they were found
    // in) and drops repeated ones.
    void Finish();

    const std::vector<SLintFinding>& Findings() const { return m_findings; }
    bool HasErrors() const;

    void WriteText(FILE* out) const;
    void WriteJson(FILE* out) const;

    // A JSON string literal of text, quotes included; bytes that are not UTF-8
    // become U+FFFD, so every line parses.
    static std::string JsonString(const std::string& text);

private:
    std::vector<SLintFinding> m_findings;
};

// The lint's message for a fault the engine also reports: the English text, then
// the engine's own message (UTF-8) in parentheses, so an author who has seen the
// engine's log knows the two are the same fault.
std::string WithEngineMessage(const std::string& english, const std::string& engineUtf8);

} // namespace quorvel
