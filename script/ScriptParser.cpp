#include "script/ScriptParser.h"

#include "app/Charset.h"
#include "app/Multibyte.h"

#include <cstring>
#include <unordered_map>

namespace quorvel {

namespace {

constexpr uint8_t kPlain = 0;
constexpr uint8_t kSpecial = 1;

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string EngineText(const char* utf8, int charset)
{
    if (charset == CHARSET_UTF8)
        return utf8;
    // Messages are few and fixed, so each conversion is made once per character set.
    thread_local std::unordered_map<std::string, std::string> cache[3];
    auto& byText = cache[charset >= 0 && charset < 3 ? charset : 0];
    auto it = byText.find(utf8);
    if (it == byText.end())
        it = byText.emplace(utf8, FromUtf8(utf8, charset)).first;
    return it->second;
}

// One scan over one text. Everything that changes while scanning lives here, so a
// fragment parsed from inside a callback gets its own scan and leaves this one
// untouched.
class CScriptParser::CScan {
public:
    CScan(CScriptParser& parser, const char* text)
        : m_parser(parser), m_begin(text), m_p(text)
    {
    }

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
        while (IsBlank(static_cast<unsigned char>(*m_p))) {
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

    void Error() { m_parser.OnError(m_parser.m_badTag); }

    void Text();
    void ReportText();
    void RunLineEndCommands();
    void Label();
    void LineComment();
    void BlockComment();
    bool Tag();
    void Raw(const std::string& name, CScriptParser::Attributes& attributes);
    void LineTag();

    CScriptParser& m_parser;
    const char* m_begin;
    const char* m_p;
    bool m_atLineStart = true;
    std::string m_text;
    size_t m_lastChar = 0;
};

void CScriptParser::CScan::Run()
{
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == 0)
            return;
        if (IsLead(c)) {
            BeginText();
            Text();
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
        case '\r':
            ++m_p;
            continue;
        case '\n':
            if (m_atLineStart)
                m_parser.OnBlankLine();
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
            continue;
        case '\\':
            // The backslash only takes away the line-start meanings of the next
            // byte; in the text state '[', '@' and line feed still act.
            BeginText();
            ++m_p;
            Text();
            continue;
        default:
            break;
        }
        if (m_atLineStart && m_parser.m_lineTagAllowed && m_parser.m_lineTagPrefix != 0
            && c == static_cast<unsigned char>(m_parser.m_lineTagPrefix)) {
            m_atLineStart = false;
            ++m_p;
            LineTag();
            continue;
        }
        if (c == '@') {
            m_atLineStart = false;
            ++m_p;
            m_parser.OnTag("@", {});
            continue;
        }
        if (c == ';' || (c == '/' && m_p[1] == '/')) {
            LineComment();
            continue;
        }
        if (c == '/' && m_p[1] == '*') {
            BlockComment();
            continue;
        }
        if (c == '*') {
            m_atLineStart = false;
            ++m_p;
            Label();
            continue;
        }
        if (c == '[') {
            m_atLineStart = false;
            ++m_p;
            while (Tag()) {
            }
            continue;
        }
        if (m_atLineStart && m_parser.m_lineTagAllowed && m_parser.m_lineTagPrefix == 0) {
            m_atLineStart = false;
            LineTag();
            continue;
        }
        BeginText();
        Text();
    }
}

void CScriptParser::CScan::ReportText()
{
    if (!m_text.empty()) {
        m_parser.OnText(m_text);
        m_text.clear();
    }
    m_lastChar = 0;
}

void CScriptParser::CScan::RunLineEndCommands()
{
    if (m_parser.m_lineEndCommands.empty() && m_parser.m_lastCharCommands.empty())
        return;
    std::string last = m_text.substr(m_lastChar);
    // The lists are copied: a fragment may hold a directive that changes them.
    std::vector<std::string> fragments;
    auto it = m_parser.m_lastCharCommands.find(last);
    if (it != m_parser.m_lastCharCommands.end())
        fragments = it->second;
    else
        fragments = m_parser.m_lineEndCommands;
    for (const std::string& fragment : fragments)
        m_parser.ParseFragment(fragment);
}

// Collects text up to a line feed, '@' or '['. Runs of ordinary bytes and whole
// multibyte characters are appended in one piece; only the delimiters, carriage
// returns and backslashes stop the inner loop.
void CScriptParser::CScan::Text()
{
    m_text.clear();
    m_lastChar = 0;
    const uint8_t* cls = m_parser.m_class;
    for (;;) {
        const char* run = m_p;
        const char* last = nullptr;
        for (;;) {
            uint8_t k = cls[static_cast<unsigned char>(*m_p)];
            if (k == kPlain) {
                last = m_p++;
            } else if (k == kSpecial) {
                break;
            } else if (k == 2 && static_cast<unsigned char>(m_p[1]) > '\n') {
                // The common two-byte character whose trail is neither the
                // terminator nor a line feed.
                last = m_p;
                m_p += 2;
            } else {
                last = m_p;
                size_t n = 1;
                while (n < k && m_p[n] != 0) {
                    if (m_p[n] == '\n')
                        ++m_parser.m_line;
                    ++n;
                }
                m_p += n;
            }
        }
        if (m_p != run) {
            size_t base = m_text.size();
            m_text.append(run, static_cast<size_t>(m_p - run));
            m_lastChar = base + static_cast<size_t>(last - run);
        }
        switch (*m_p) {
        case 0:
            // End of text: the pending run is reported without line-end handling.
            ReportText();
            return;
        case '\r':
            ++m_p;
            break;
        case '\\': {
            size_t before = m_text.size();
            Escape(m_text);
            if (m_text.size() != before)
                m_lastChar = before;
            break;
        }
        case '[':
            ReportText();
            ++m_p;
            while (Tag()) {
            }
            return;
        case '@':
            ReportText();
            ++m_p;
            m_parser.OnTag("@", {});
            break;
        case '\n': {
            const char* position = m_p;
            size_t offset = static_cast<size_t>(m_p - m_begin);
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
            if (!m_text.empty()) {
                m_parser.OnText(m_text);
                RunLineEndCommands();
            }
            m_text.clear();
            m_lastChar = 0;
            m_parser.OnLineEnd(position, offset);
            return;
        }
        default:
            // Not reachable: only the bytes above are special in the text state.
            ++m_p;
            break;
        }
    }
}

void CScriptParser::CScan::Label()
{
    std::string name;
    for (;;) {
        char c = *m_p;
        if (c == 0)
            break;
        if (c == '\n') {
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
            break;
        }
        if (c == '\r') {
            ++m_p;
            continue;
        }
        TakeUnit(&name);
    }
    if (!name.empty())
        m_parser.OnLabel(name);
}

void CScriptParser::CScan::LineComment()
{
    while (*m_p != 0) {
        if (*m_p == '\n') {
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
            return;
        }
        TakeUnit(nullptr);
    }
}

void CScriptParser::CScan::BlockComment()
{
    m_p += 2;
    for (;;) {
        if (*m_p == 0) {
            m_parser.OnError(EngineText(
                "[ERROR] コメント /* が閉じられていないため、ファイルの終わりまで無視されます。", m_parser.m_charset));
            return;
        }
        if (m_p[0] == '*' && m_p[1] == '/') {
            m_p += 2;
            return;
        }
        TakeUnit(nullptr);
    }
}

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

CScriptParser::CScriptParser(int charset)
{
    SetCharset(charset);
}

void CScriptParser::SetCharset(int charset)
{
    m_charset = charset;
    for (int c = 0; c < 256; ++c) {
        int following = 0;
        if (IsMultibyteLead(static_cast<unsigned char>(c), charset, &following) && following > 0)
            m_class[c] = static_cast<uint8_t>(1 + following);
        else
            m_class[c] = kPlain;
    }
    for (unsigned char c : {'\0', '\n', '\r', '@', '[', '\\'})
        m_class[c] = kSpecial;
    static const char* const stops[RUN_TABLES] = {
        "\n\r@[\\",      // text
        "[] \t\n\r\\",    // tag name
        "=[] \t\n\r",     // attribute name
        "] \t\n\r\\",     // bare value
        "\"\r\n\\",       // quoted value
        "[\r\n",          // raw content
    };
    for (int t = 0; t < RUN_TABLES; ++t) {
        std::memcpy(m_runs[t], m_class, sizeof m_class);
        for (int c = 0; c < 256; ++c)
            if (m_runs[t][c] == kSpecial)
                m_runs[t][c] = kPlain;
        m_runs[t][0] = kSpecial;
        for (const char* p = stops[t]; *p; ++p)
            m_runs[t][static_cast<unsigned char>(*p)] = kSpecial;
    }
    m_badTag = EngineText("不正なタグです。", charset);
}

bool CScriptParser::Parse(const char* text)
{
    if (!text)
        return false;
    if (m_depth >= kMaxNesting) {
        OnError(EngineText("[ERROR] 挿入コマンドの入れ子が深すぎるため、無視されます。", m_charset));
        return false;
    }
    bool outermost = m_depth == 0;
    if (outermost) {
        m_line = 1;
        m_fragmentBudget = kFragmentBudgetBase + kFragmentBudgetFactor * std::strlen(text);
        m_budgetReported = false;
    }
    ++m_depth;
    CScan(*this, text).Run();
    --m_depth;
    if (outermost)
        m_line = 0;
    return false;
}

void CScriptParser::ParseFragment(const std::string& fragment)
{
    if (fragment.empty())
        return;
    if (m_depth > 0) {
        if (fragment.size() > m_fragmentBudget) {
            if (!m_budgetReported)
                OnError(EngineText("[ERROR] 挿入コマンドが多すぎるため、以降の挿入は無視されます。", m_charset));
            m_budgetReported = true;
            return;
        }
        m_fragmentBudget -= fragment.size();
    }
    int32_t line = m_line;
    Parse(fragment.c_str());
    m_line = line;
}

} // namespace quorvel
