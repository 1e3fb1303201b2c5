// CScriptParser: the character-level tokenizer of scenario scripts. It walks a
// NUL-terminated byte string once and reports text runs, labels, tags, line tags,
// blank lines and malformed tags through virtual callbacks; it knows nothing about
// what tags mean. CQelParser overrides the callbacks to build blocks.
//
// Parse may be called again from inside a callback to insert a script fragment at
// that point (blank-line, line-head and line-end commands). All scan state lives
// in the Parse call itself, so a nested call never disturbs the outer scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvel {

class CScriptParser {
public:
    using Attributes = std::map<std::string, std::string>;
    using Arguments = std::vector<std::string>;

    // What an error the scan reports is about. The engine logs only the message;
    // a tool that explains the fault (the lint) reads the kind inside OnError.
    enum EParseError {
        PARSE_ERROR_NONE,             // not the scan's: a subclass reports it itself
        PARSE_ERROR_TAG_UNCLOSED,     // the text ends inside a tag
        PARSE_ERROR_TAG_INTERRUPTED,  // a '[' where a name was expected: the tag was never closed
        PARSE_ERROR_TAG_NAME_EMPTY,   // "[]" or "[ ]"
        PARSE_ERROR_ATTRIBUTE_EMPTY,  // an '=' without an attribute name before it
        PARSE_ERROR_VALUE_EMPTY,      // an '=' without a value after it
        PARSE_ERROR_QUOTE_UNCLOSED,   // a quoted value still open at the end of the text
        PARSE_ERROR_COMMENT_UNCLOSED, // a block comment still open at the end of the text
        PARSE_ERROR_RAW_UNCLOSED,     // a raw-content tag ([lua]) without its closing tag
        PARSE_ERROR_NESTING,          // inserted fragments nested too deep
        PARSE_ERROR_FRAGMENT_BUDGET,  // inserted fragments past their budget
    };

    // Fragments inserted from callbacks may insert fragments themselves; past this
    // depth the insertion is refused with a message instead of recursing forever.
    static constexpr int kMaxNesting = 8;
    // Fragments inserted during one scan may together be at most this many times
    // the size of the scanned text (plus a fixed allowance): a fragment that
    // inserts several copies of itself would otherwise multiply the work at every
    // level. Past the budget further insertions are refused with one message.
    static constexpr size_t kFragmentBudgetFactor = 16;
    static constexpr size_t kFragmentBudgetBase = 64u << 10;

    explicit CScriptParser(int charset = 0);
    virtual ~CScriptParser() = default;

    // Scans text up to its terminating NUL. Returns true when it failed (the
    // contract of this interface); it always returns false, as no failure is
    // possible: malformed input is reported through OnError.
    virtual bool Parse(const char* text);

    void SetCharset(int charset);
    int GetCharset() const { return m_charset; }
    // Current line (1-based while a scan runs, 0 otherwise).
    int32_t GetLine() const { return m_line; }
    // Inside a callback: the line on which the element being reported began (the
    // '[' of a tag, the opening quote of an unclosed value, the "/*" of a comment,
    // the first character of a text, label or line tag), where GetLine() is the
    // line the scan has reached when the element ends.
    int32_t GetElementLine() const { return m_elementLine; }
    // Inside OnError: what the error is about.
    EParseError GetErrorKind() const { return m_errorKind; }

    void SetLineTag(bool allowed, char prefix)
    {
        m_lineTagAllowed = allowed;
        m_lineTagPrefix = prefix;
    }
    bool IsLineTagAllowed() const { return m_lineTagAllowed; }
    char GetLineTagPrefix() const { return m_lineTagPrefix; }

    void AddRawTag(const std::string& name) { m_rawTags.insert(name); }
    void AddLineEndCommand(const std::string& fragment) { m_lineEndCommands.push_back(fragment); }
    void AddLineEndCommand(const std::string& lastChar, const std::string& fragment)
    {
        m_lastCharCommands[lastChar].push_back(fragment);
    }
    void ClearLineEndCommands()
    {
        m_lineEndCommands.clear();
        m_lastCharCommands.clear();
    }

    // The malformed-tag message in the parser's character set.
    const std::string& BadTagMessage() const { return m_badTag; }

protected:
    // position points at the first byte of the line's text.
    virtual void OnLineHead(const char* position) { (void)position; }
    virtual void OnText(const std::string& text) { (void)text; }
    // position points at the line feed; offset is its distance from the start of
    // the text being parsed.
    virtual void OnLineEnd(const char* position, size_t offset)
    {
        (void)position;
        (void)offset;
    }
    virtual void OnLabel(const std::string& name) { (void)name; }
    virtual void OnTag(const std::string& name, const Attributes& attributes)
    {
        (void)name;
        (void)attributes;
    }
    virtual void OnLineTag(const std::string& name, const Arguments& arguments)
    {
        (void)name;
        (void)arguments;
    }
    virtual void OnError(const std::string& message) { (void)message; }
    virtual void OnBlankLine() {}

    // Parses an inserted fragment from inside a callback. The fragment's own line
    // feeds are not lines of the file, so the line counter is restored afterwards.
    void ParseFragment(const std::string& fragment);

private:
    class CScan;
    friend class CScan;

    // Calls OnError with the kind and the line where the faulty element began.
    void ReportError(const std::string& message, EParseError kind, int32_t line);

    int m_charset = 0;
    int32_t m_line = 0;
    int32_t m_elementLine = 0;
    EParseError m_errorKind = PARSE_ERROR_NONE;
    int m_depth = 0;
    size_t m_fragmentBudget = 0;
    bool m_budgetReported = false;
    bool m_lineTagAllowed = true;
    char m_lineTagPrefix = 0;
    std::set<std::string> m_rawTags;
    std::vector<std::string> m_lineEndCommands;
    std::map<std::string, std::vector<std::string>> m_lastCharCommands;
    std::string m_badTag;
    // Per byte: 0 plain, 1 stops the run, 2.. multibyte lead (unit length). One
    // table for the text state and one for each part of a tag.
    enum ERunTable {
        RUN_TEXT,
        RUN_TAG_NAME,
        RUN_ATTR_NAME,
        RUN_BARE_VALUE,
        RUN_QUOTED_VALUE,
        RUN_RAW,
        RUN_TABLES
    };
    uint8_t m_class[256] = {};
    uint8_t m_runs[RUN_TABLES][256] = {};
};

// Converts one of the engine's own (UTF-8) messages into the game's character set,
// so that messages and script text can be joined and logged alike.
std::string EngineText(const char* utf8, int charset);

} // namespace quorvel
