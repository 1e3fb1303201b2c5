/*
 * Scans script text byte by byte and reports what it finds through the parser's virtual callbacks:
 * text, labels, tags, line ends, blank lines and errors. CScan holds the position and the pending
 * text for one Parse call. Run dispatches each byte, with different meanings at line start; Text
 * gathers text using byte-class tables that SetCharset builds for the character set. Inserted
 * fragments go back through ParseFragment into a nested Parse. Nested parses share the line
 * counter, a nesting limit, and a byte budget set by the outermost call.
 */
#include "script/ScriptParser.h"

#include "base/Charset.h"
#include "base/Multibyte.h"
#include "script/ScriptScan.h"

#include <cstring>
#include <unordered_map>

namespace quorvel {

using namespace scan_detail;

std::string EngineText(const char* utf8, int charset)
{
    // UTF-8 messages are returned unchanged; other sets are converted with FromUtf8 and cached per
    // thread.
    if (charset == CHARSET_UTF8)
        return utf8;
    // Messages are few and fixed, so each conversion is made once per character set.
    thread_local std::unordered_map<std::string, std::string> cache[3];
    // A charset outside 0 to 2 shares slot 0's cache.
    auto& byText = cache[charset >= 0 && charset < 3 ? charset : 0];
    auto it = byText.find(utf8);
    if (it == byText.end())
        it = byText.emplace(utf8, FromUtf8(utf8, charset)).first;
    return it->second;
}

void CScriptParser::CScan::Run()
{
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == 0)
            return;
        // A multibyte lead byte always starts text, even at line start, so it is never taken as a
        // label, comment or line-tag prefix.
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
            // A line feed reached while m_atLineStart is still set means the line held only
            // blanks, so it counts as a blank line.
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
        // A configured prefix character opens a line tag only as the first non-blank byte of a
        // line.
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
            At(m_parser.m_line);
            m_parser.OnTag("@", {});
            continue;
        }
        // ';' and '//' comment out the rest of the line wherever Run sees them, not only at line
        // start.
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
        // With line tags enabled and no prefix, any other first byte of a line starts a line tag.
        // Such a line becomes text only through a leading backslash or multibyte character.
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
        At(m_textLine);
        m_parser.OnText(m_text);
        m_text.clear();
    }
    m_lastChar = 0;
}

void CScriptParser::CScan::RunLineEndCommands()
{
    if (m_parser.m_lineEndCommands.empty() && m_parser.m_lastCharCommands.empty())
        return;
    // m_lastChar is the offset of the last gathered character, so last is that whole character,
    // multibyte or not; for "abc" it is "c". A match in m_lastCharCommands takes the place of the
    // general list.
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
    m_textLine = m_parser.m_line;
    const uint8_t* cls = m_parser.m_class;
    for (;;) {
        const char* run = m_p;
        const char* last = nullptr;
        for (;;) {
            // k is kPlain for a one-byte character and kSpecial for a stop byte. For a lead byte
            // it is 1 plus its trail count.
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
                // Longer characters are copied byte by byte. A line feed inside one still advances
                // the line count, and stopping at 0 keeps a truncated character from reading past
                // the end.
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
            // last points at the start of the run's final character, so m_lastChar gets its offset
            // in m_text.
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
            // Only an escape that added bytes becomes the last character; one that added nothing
            // keeps the previous one.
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
            At(m_parser.m_line);
            m_parser.OnTag("@", {});
            // Text after '@' on the same line takes the current line number.
            m_textLine = m_parser.m_line;
            break;
        case '\n': {
            const char* position = m_p;
            size_t offset = static_cast<size_t>(m_p - m_begin);
            ++m_p;
            ++m_parser.m_line;
            m_atLineStart = true;
            // Line-end commands run only after a line that gathered text. They run after its text
            // block and before OnLineEnd, so their blocks follow the text they belong to.
            if (!m_text.empty()) {
                At(m_textLine);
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
    const int32_t line = m_parser.m_line;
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
    // A '*' with nothing after it on the line yields no label.
    if (!name.empty()) {
        At(line);
        m_parser.OnLabel(name);
    }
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
    const int32_t line = m_parser.m_line;
    m_p += 2;
    for (;;) {
        if (*m_p == 0) {
            m_parser.ReportError(
                EngineText("[ERROR] コメント /* が閉じられていないため、ファイルの終わりまで無視されます。",
                           m_parser.m_charset),
                PARSE_ERROR_COMMENT_UNCLOSED, line);
            return;
        }
        if (m_p[0] == '*' && m_p[1] == '/') {
            m_p += 2;
            return;
        }
        TakeUnit(nullptr);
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
        // A lead byte gets 1 plus its trail count, so the lead of a two-byte character gets 2: the
        // k tested in Text.
        if (IsMultibyteLead(static_cast<unsigned char>(c), charset, &following) && following > 0)
            m_class[c] = static_cast<uint8_t>(1 + following);
        else
            m_class[c] = kPlain;
    }
    // These six text-state stops override any multibyte class, so a delimiter is never taken as a
    // lead.
    for (unsigned char c : {'\0', '\n', '\r', '@', '[', '\\'})
        m_class[c] = kSpecial;
    static const char* const stops[RUN_TABLES] = {
        "\n\r@[\\",    // text
        "[] \t\n\r\\", // tag name
        "=[] \t\n\r",  // attribute name
        "] \t\n\r\\",  // bare value
        "\"\r\n\\",    // quoted value
        "[\r\n",       // raw content
    };
    // Each run table copies the class table, turns the text stops back to plain, then marks only
    // its own stops and the terminator as special.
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
    // The nesting check comes before any state changes, so a refused parse leaves the line counter
    // and budget untouched.
    if (m_depth >= kMaxNesting) {
        ReportError(EngineText("[ERROR] 挿入コマンドの入れ子が深すぎるため、無視されます。", m_charset),
                    PARSE_ERROR_NESTING, m_line);
        return false;
    }
    bool outermost = m_depth == 0;
    if (outermost) {
        m_line = 1;
        // Only the outermost call sets the line counter and the fragment budget. The budget is a
        // base plus a factor of the top text's length; nested parses spend it through
        // ParseFragment.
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

void CScriptParser::ReportError(const std::string& message, EParseError kind, int32_t line)
{
    // The line and kind are visible to OnError only during the call; afterwards the kind returns
    // to PARSE_ERROR_NONE.
    m_elementLine = line;
    m_errorKind = kind;
    OnError(message);
    m_errorKind = PARSE_ERROR_NONE;
}

void CScriptParser::ParseFragment(const std::string& fragment)
{
    if (fragment.empty())
        return;
    // Fragments parsed outside any Parse cost nothing. Nested ones subtract their length: a budget
    // of 100 allows a 60-byte fragment, then refuses a 50-byte one, and only the first refusal is
    // reported.
    if (m_depth > 0) {
        if (fragment.size() > m_fragmentBudget) {
            if (!m_budgetReported)
                ReportError(EngineText("[ERROR] 挿入コマンドが多すぎるため、以降の挿入は無視されます。", m_charset),
                            PARSE_ERROR_FRAGMENT_BUDGET, m_line);
            m_budgetReported = true;
            return;
        }
        m_fragmentBudget -= fragment.size();
    }
    // Saving and restoring the line keeps a fragment's own line feeds from shifting the line
    // numbers of the text around it.
    int32_t line = m_line;
    Parse(fragment.c_str());
    m_line = line;
}

} // namespace quorvel
