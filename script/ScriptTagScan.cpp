// The tag part of the tokenizer: tags with their attributes, raw-content tags
// and line tags.
#include "script/ScriptScan.h"

#include <cstring>

namespace quorvel {

using namespace scan_detail;

// Scans one tag after its '['. Returns true when a '[' that broke this tag must be
// read again as the start of a new tag (m_p is then past that '[').
bool CScriptParser::CScan::Tag()
{
    // tagLine is read before any blank is skipped, so errors and OnTag report the line of the '['
    // even when the name or the attributes continue on later lines.
    const int32_t tagLine = m_parser.m_line; // the '[' was the byte before
    SkipBlanks();
    std::string name;
    for (;;) {
        AppendRun(name, RUN_TAG_NAME);
        unsigned char c = static_cast<unsigned char>(*m_p);
        // The name ends at a NUL, bracket, blank or line feed. A carriage return is dropped, and
        // any other byte the table stops at goes through Escape, so "\]" puts a literal bracket
        // into the name.
        if (c == 0 || c == '[' || c == ']' || c == ' ' || c == '\t' || c == '\n')
            break;
        if (c == '\r')
            ++m_p;
        else
            Escape(name);
    }
    // An empty name takes its error kind from the byte that stopped it: NUL gives TAG_UNCLOSED,
    // '[' gives TAG_INTERRUPTED, anything else gives TAG_NAME_EMPTY.
    if (name.empty()) {
        Error(*m_p == 0     ? PARSE_ERROR_TAG_UNCLOSED
              : *m_p == '[' ? PARSE_ERROR_TAG_INTERRUPTED
                            : PARSE_ERROR_TAG_NAME_EMPTY,
              tagLine);
        // Returning true past the '[' lets the caller start a new tag there, so "[[wait]" reports
        // one error and still delivers wait.
        if (*m_p == '[') {
            ++m_p;
            return true;
        }
        if (*m_p == ']')
            ++m_p;
        return false;
    }

    CScriptParser::Attributes attributes;
    // Each pass skips blanks and reads one attribute, so a tag may span several lines.
    for (;;) {
        SkipBlanks();
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == 0) {
            Error(PARSE_ERROR_TAG_UNCLOSED, tagLine);
            return false;
        }
        if (c == ']') {
            ++m_p;
            // Raw tags are recognised only at the closing bracket, so their own attributes are
            // kept and Raw adds "script" beside them.
            if (m_parser.m_rawTags.count(name)) {
                Raw(name, attributes, tagLine);
            } else {
                At(tagLine);
                m_parser.OnTag(name, attributes);
            }
            return false;
        }
        if (c == '[') {
            Error(PARSE_ERROR_TAG_INTERRUPTED, tagLine);
            ++m_p;
            return true;
        }

        std::string attr;
        // Carriage returns inside an attribute name are dropped rather than ending it.
        for (;;) {
            AppendRun(attr, RUN_ATTR_NAME);
            if (*m_p != '\r')
                break;
            ++m_p;
        }
        if (attr.empty()) {
            // Only '=' (or a stray carriage return before one) can get here: the
            // rest of the tag is thrown away.
            Error(PARSE_ERROR_ATTRIBUTE_EMPTY, tagLine);
            while (*m_p != 0) {
                if (*m_p == ']') {
                    ++m_p;
                    return false;
                }
                if (*m_p == '[') {
                    ++m_p;
                    return true;
                }
                TakeUnit(nullptr);
            }
            return false;
        }
        SkipBlanks();
        // A name without '=' gets an empty value, and it also empties an earlier value: "[x a=1
        // a]" leaves a as "".
        if (*m_p != '=') {
            attributes[attr].clear();
            continue;
        }
        ++m_p;
        SkipBlanks();
        c = static_cast<unsigned char>(*m_p);
        if (c == 0) {
            Error(PARSE_ERROR_TAG_UNCLOSED, tagLine);
            return false;
        }
        if (c == ']') {
            // "a=]": the tag is dropped together with its closing bracket.
            Error(PARSE_ERROR_VALUE_EMPTY, tagLine);
            ++m_p;
            return false;
        }
        std::string value;
        if (c == '"') {
            // The opening quote's line is kept so that an unclosed value is reported where it
            // began, not at the end of the text.
            const int32_t quoteLine = m_parser.m_line;
            ++m_p;
            for (;;) {
                AppendRun(value, RUN_QUOTED_VALUE);
                c = static_cast<unsigned char>(*m_p);
                if (c == 0) {
                    Error(PARSE_ERROR_QUOTE_UNCLOSED, quoteLine);
                    return false;
                }
                if (c == '"') {
                    ++m_p;
                    break;
                }
                // Carriage returns are dropped and line feeds kept, so a quoted value spanning
                // CRLF lines holds plain '\n' line ends.
                if (c == '\r') {
                    ++m_p;
                } else if (c == '\n') {
                    ++m_parser.m_line;
                    value += '\n';
                    ++m_p;
                } else {
                    Escape(value);
                }
            }
        } else {
            for (;;) {
                AppendRun(value, RUN_BARE_VALUE);
                c = static_cast<unsigned char>(*m_p);
                if (c == 0 || c == ']' || c == ' ' || c == '\t' || c == '\n')
                    break;
                if (c == '\r')
                    ++m_p;
                else
                    Escape(value);
            }
            if (value.empty()) {
                // Only a value made of dropped bytes ("\" + carriage return) is empty here.
                Error(PARSE_ERROR_VALUE_EMPTY, tagLine);
                if (*m_p == ']')
                    ++m_p;
                return false;
            }
        }
        // A repeated attribute name keeps only its last value.
        attributes[attr] = std::move(value);
    }
}

// Raw content: everything up to "[/name]" is kept byte for byte as the tag's
// "script" attribute.
void CScriptParser::CScan::Raw(const std::string& name, CScriptParser::Attributes& attributes, int32_t tagLine)
{
    // The closing tag is matched byte for byte with strncmp, so it must repeat the name exactly as
    // the opening tag wrote it.
    const std::string closing = "[/" + name + "]";
    std::string content;
    for (;;) {
        AppendRun(content, RUN_RAW);
        char c = *m_p;
        // At the end of the text the content is discarded and OnTag is never called, so the whole
        // rest of the file produces no tag.
        if (c == 0) {
            int cs = m_parser.m_charset;
            m_parser.ReportError(
                EngineText("[ERROR] [", cs) + name
                    + EngineText("] の閉じタグが見つからないため、ファイルの終わりまで無視されます。", cs),
                PARSE_ERROR_RAW_UNCLOSED, tagLine);
            return;
        }
        // A '[' that does not begin the closing tag falls through and is kept as content.
        if (c == '[' && std::strncmp(m_p, closing.c_str(), closing.size()) == 0) {
            m_p += closing.size();
            attributes["script"] = std::move(content);
            At(tagLine);
            m_parser.OnTag(name, attributes);
            return;
        }
        // Dropping carriage returns gives the raw content '\n' line ends only.
        if (c == '\r') {
            ++m_p;
            continue;
        }
        if (c == '\n')
            ++m_parser.m_line;
        content += c;
        ++m_p;
    }
}

void CScriptParser::CScan::LineTag()
{
    const int32_t line = m_parser.m_line;
    std::string name;
    for (;;) {
        // The name is every character up to a blank, line feed or NUL, multibyte characters whole,
        // with carriage returns dropped.
        char c = *m_p;
        if (c == 0 || c == ' ' || c == '\t' || c == '\n')
            break;
        if (c == '\r')
            ++m_p;
        else
            TakeUnit(&name);
    }
    if (name.empty()) {
        // A lone prefix: a line feed still ends the line; after a blank the rest of
        // the line is scanned as usual.
        if (*m_p == '\n') {
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
        }
        return;
    }
    CScriptParser::Arguments arguments;
    // A name followed directly by a line feed has no arguments; m_atLineStart is set so the next
    // line reports its OnLineHead.
    if (*m_p == '\n') {
        ++m_p;
        ++m_parser.m_line;
        m_atLineStart = true;
        At(line);
        m_parser.OnLineTag(name, arguments);
        return;
    }
    if (*m_p == 0) {
        At(line);
        m_parser.OnLineTag(name, arguments);
        return;
    }
    std::string current;
    // Arguments are split at commas; blanks before an argument are skipped, but blanks after it
    // are kept, so "a , b" gives "a " and "b".
    bool atArgumentStart = true;
    for (;;) {
        char c = *m_p;
        if (atArgumentStart && (c == ' ' || c == '\t')) {
            ++m_p;
            continue;
        }
        atArgumentStart = false;
        // At the end of the text an empty last argument is dropped, but at a line feed it is kept:
        // "x a," yields ["a"] at the end and ["a", ""] before a line feed, and "x " before a line
        // feed yields [""].
        if (c == 0) {
            if (!current.empty())
                arguments.push_back(current);
            At(line);
            m_parser.OnLineTag(name, arguments);
            return;
        }
        if (c == '\n') {
            arguments.push_back(current);
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
            At(line);
            m_parser.OnLineTag(name, arguments);
            return;
        }
        if (c == ',') {
            arguments.push_back(current);
            current.clear();
            ++m_p;
            atArgumentStart = true;
            continue;
        }
        if (c == '\r')
            ++m_p;
        else if (c == '\\')
            Escape(current);
        else
            TakeUnit(&current);
    }
}

} // namespace quorvel
