// CScriptParser::CScan: the state of one scan over one text, shared by the files
// that implement the tokenizer (text and comments in ScriptParser.cpp, tags,
// raw content and line tags in ScriptTagScan.cpp). Internal to the tokenizer.
#pragma once

#include "script/ScriptParser.h"

#include <cstdint>
#include <string>

namespace quorvel {

namespace scan_detail {

constexpr uint8_t kPlain = 0;
constexpr uint8_t kSpecial = 1;

inline bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace scan_detail

// One scan over one text. Everything that changes while scanning lives here, so a
// fragment parsed from inside a callback gets its own scan and leaves this one
// untouched.
class CScriptParser::CScan {
public:
    CScan(CScriptParser& parser, const char* text) : m_parser(parser), m_begin(text), m_p(text) {}

    void Run();

private:
    bool IsLead(unsigned char c) const { return m_parser.m_class[c] >= 2; }

    // Length of the character at p: a multibyte unit is cut short at a NUL so that
    // no scan ever reads past the end of the text.
    size_t UnitLength(const char* p) const
    {
        uint8_t cls = m_parser.m_class[static_cast<unsigned char>(*p)];
        if (cls < 2)
            return 1;
        size_t n = 1;
        while (n < cls && p[n] != 0)
            ++n;
        return n;
    }

    // Steps over the character at m_p (never a NUL), appending it to out when
    // given. Line feeds are counted wherever the scan passes them, also as the
    // odd trail byte of a malformed multibyte character.
    void TakeUnit(std::string* out)
    {
        size_t n = UnitLength(m_p);
        for (size_t i = 0; i < n; ++i)
            if (m_p[i] == '\n')
                ++m_parser.m_line;
        if (out)
            out->append(m_p, n);
        m_p += n;
    }

    // Appends the longest run at m_p of bytes that the table does not stop at,
    // multibyte characters whole (their trail bytes are never looked at).
    void AppendRun(std::string& out, int table)
    {
        using namespace scan_detail;
        const uint8_t* t = m_parser.m_runs[table];
        const char* run = m_p;
        for (;;) {
            uint8_t k = t[static_cast<unsigned char>(*m_p)];
            if (k == kPlain) {
                ++m_p;
            } else if (k == kSpecial) {
                break;
            } else {
                size_t n = 1;
                while (n < k && m_p[n] != 0) {
                    if (m_p[n] == '\n')
                        ++m_parser.m_line;
                    ++n;
                }
                m_p += n;
            }
        }
        out.append(run, static_cast<size_t>(m_p - run));
    }

    void SkipBlanks()
    {
        while (scan_detail::IsBlank(static_cast<unsigned char>(*m_p))) {
            if (*m_p == '\n')
                ++m_parser.m_line;
            ++m_p;
        }
    }

    // A backslash escape at m_p (pointing at the backslash): the next single-byte
    // character is taken literally; before a multibyte character the backslash is
    // dropped; at the end of the text it escapes nothing.
    void Escape(std::string& out)
    {
        ++m_p;
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == 0 || IsLead(c))
            return;
        ++m_p;
        if (c == '\r')
            return;
        if (c == '\n')
            ++m_parser.m_line;
        out += static_cast<char>(c);
    }

    void BeginText()
    {
        if (m_atLineStart) {
            m_atLineStart = false;
            m_parser.OnLineHead(m_p);
        }
    }

    // A malformed tag: the tag (or value) that began on line is dropped.
    void Error(CScriptParser::EParseError kind, int32_t line) { m_parser.ReportError(m_parser.m_badTag, kind, line); }
    // Marks where the element about to be reported began (see GetElementLine).
    void At(int32_t line) { m_parser.m_elementLine = line; }

    void Text();
    void ReportText();
    void RunLineEndCommands();
    void Label();
    void LineComment();
    void BlockComment();
    bool Tag();
    void Raw(const std::string& name, CScriptParser::Attributes& attributes, int32_t tagLine);
    void LineTag();

    CScriptParser& m_parser;
    const char* m_begin;
    const char* m_p;
    bool m_atLineStart = true;
    std::string m_text;
    size_t m_lastChar = 0;
    int32_t m_textLine = 0; // where the text being collected began
};

} // namespace quorvel
