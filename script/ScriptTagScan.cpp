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
    SkipBlanks();
    std::string name;
    for (;;) {
        AppendRun(name, RUN_TAG_NAME);
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == 0 || c == '[' || c == ']' || c == ' ' || c == '\t' || c == '\n')
            break;
        if (c == '\r')
            ++m_p;
        else
            Escape(name);
    }
    if (name.empty()) {
        Error();
        if (*m_p == '[') {
            ++m_p;
            return true;
        }
        if (*m_p == ']')
            ++m_p;
        return false;
    }

    CScriptParser::Attributes attributes;
    for (;;) {
        SkipBlanks();
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == 0) {
            Error();
            return false;
        }
        if (c == ']') {
            ++m_p;
            if (m_parser.m_rawTags.count(name))
                Raw(name, attributes);
            else
                m_parser.OnTag(name, attributes);
            return false;
        }
        if (c == '[') {
            Error();
            ++m_p;
            return true;
        }

        std::string attr;
        for (;;) {
            AppendRun(attr, RUN_ATTR_NAME);
            if (*m_p != '\r')
                break;
            ++m_p;
        }
        if (attr.empty()) {
            // Only '=' (or a stray carriage return before one) can get here: the
            // rest of the tag is thrown away.
            Error();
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
        if (*m_p != '=') {
            attributes[attr].clear();
            continue;
        }
        ++m_p;
        SkipBlanks();
        c = static_cast<unsigned char>(*m_p);
        if (c == 0) {
            Error();
            return false;
        }
        if (c == ']') {
            // "a=]": the tag is dropped together with its closing bracket.
            Error();
            ++m_p;
            return false;
        }
        std::string value;
        if (c == '"') {
            ++m_p;
            for (;;) {
                AppendRun(value, RUN_QUOTED_VALUE);
                c = static_cast<unsigned char>(*m_p);
                if (c == 0) {
                    Error();
                    return false;
                }
                if (c == '"') {
                    ++m_p;
                    break;
                }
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
                Error();
                if (*m_p == ']')
                    ++m_p;
                return false;
            }
        }
        attributes[attr] = std::move(value);
    }
}

// Raw content: everything up to "[/name]" is kept byte for byte as the tag's
// "script" attribute.
void CScriptParser::CScan::Raw(const std::string& name, CScriptParser::Attributes& attributes)
{
    const std::string closing = "[/" + name + "]";
    std::string content;
    for (;;) {
        AppendRun(content, RUN_RAW);
        char c = *m_p;
        if (c == 0) {
            int cs = m_parser.m_charset;
            m_parser.OnError(EngineText("[ERROR] [", cs) + name
                             + EngineText("] の閉じタグが見つからないため、ファイルの終わりまで無視されます。", cs));
            return;
        }
        if (c == '[' && std::strncmp(m_p, closing.c_str(), closing.size()) == 0) {
            m_p += closing.size();
            attributes["script"] = std::move(content);
            m_parser.OnTag(name, attributes);
            return;
        }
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
    std::string name;
    for (;;) {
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
    if (*m_p == '\n') {
        ++m_p;
        ++m_parser.m_line;
        m_atLineStart = true;
        m_parser.OnLineTag(name, arguments);
        return;
    }
    if (*m_p == 0) {
        m_parser.OnLineTag(name, arguments);
        return;
    }
    std::string current;
    bool atArgumentStart = true;
    for (;;) {
        char c = *m_p;
        if (atArgumentStart && (c == ' ' || c == '\t')) {
            ++m_p;
            continue;
        }
        atArgumentStart = false;
        if (c == 0) {
            if (!current.empty())
                arguments.push_back(current);
            m_parser.OnLineTag(name, arguments);
            return;
        }
        if (c == '\n') {
            arguments.push_back(current);
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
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
