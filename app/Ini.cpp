/*
 * Parses INI text into sections of trimmed keys and trimmed values, and answers typed lookups from
 * them. Parse reads the bytes once with a state machine: ';' starts a comment, '[' a header, any
 * other character a key, which runs to '='. A value runs to the line feed. Pairs seen before any
 * header go to the section with the empty name.
 */
#include "app/Ini.h"

#include "base/Multibyte.h"
#include "base/Text.h"

namespace quorvel {

namespace {

enum EState {
    STATE_BETWEEN,
    STATE_COMMENT,
    STATE_SECTION,
    STATE_KEY,
    STATE_VALUE,
};

} // namespace

void CIni::Parse(const char* text, size_t size)
{
    m_sections.clear();
    std::string sectionName;
    Section pairs;
    std::string token;
    std::string key;
    EState state = STATE_BETWEEN;

    auto storePair = [&]() {
        std::string k = Trim(key);
        // A key repeated within a section overwrites its earlier value.
        pairs[k] = Trim(token);
        key.clear();
        token.clear();
    };

    const char* end = text + size;
    const char* p = text + Utf8BomLength(std::string_view(text, size));
    while (p < end && *p != '\0') {
        char c = *p;
        int following = 0;
        bool lead = IsMultibyteLead(static_cast<unsigned char>(c), m_charset, &following);
        // A lead byte takes the whole length its charset rule gives, so trail bytes that equal
        // '\\', '[' or '=' are copied as part of the character and never act as delimiters.
        size_t unit = lead ? MultibyteUnitLength(p, end, m_charset) : 1;
        // A character cut short by a zero byte ends the text there.
        for (size_t i = 1; i < unit; ++i)
            if (p[i] == '\0')
                unit = i;

        switch (state) {
        case STATE_BETWEEN:
            if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
                ++p;
            } else if (c == ';') {
                state = STATE_COMMENT;
                ++p;
            } else if (c == '[') {
                // A header closes the section collected so far; a name seen twice
                // keeps only its last occurrence.
                m_sections[sectionName] = std::move(pairs);
                pairs.clear();
                token.clear();
                state = STATE_SECTION;
                ++p;
            } else {
                token.clear();
                // p is not advanced, so the same character is read again as the first one of the
                // key.
                state = STATE_KEY;
            }
            break;
        case STATE_COMMENT:
            // A comment runs to the line feed, and multibyte units inside it are skipped whole.
            if (c == '\n')
                state = STATE_BETWEEN;
            p += unit;
            break;
        case STATE_SECTION:
        case STATE_KEY:
            if (lead) {
                token.append(p, unit);
                p += unit;
            } else if (c == '\r') {
                ++p;
            } else if (c == '\\') {
                if (p + 1 < end && p[1] != '\0') {
                    token += p[1];
                    p += 2;
                } else {
                    ++p;
                }
            } else if (state == STATE_SECTION && c == ']') {
                sectionName = token;
                token.clear();
                state = STATE_BETWEEN;
                ++p;
            } else if (state == STATE_KEY && c == '=') {
                key = token;
                token.clear();
                state = STATE_VALUE;
                ++p;
            } else {
                token += c;
                ++p;
            }
            break;
        case STATE_VALUE:
            if (lead) {
                token.append(p, unit);
                p += unit;
            } else if (c == '\r') {
                ++p;
            } else if (c == '\n') {
                storePair();
                state = STATE_BETWEEN;
                ++p;
            } else {
                token += c;
                ++p;
            }
            break;
        }
    }

    // End of text: a pending key is kept (with or without '=' and value) unless it
    // trims to nothing.
    if (state == STATE_KEY) {
        key = token;
        token.clear();
    }
    if (state == STATE_KEY || state == STATE_VALUE) {
        if (!Trim(key).empty())
            storePair();
    }
    // An unterminated header names the section its pairs would belong to.
    if (state == STATE_SECTION)
        sectionName = token;
    // Stores the last section. The empty-named section exists after every Parse, because the first
    // header or the end of text stores it.
    m_sections[sectionName] = std::move(pairs);
}

bool CIni::Has(const std::string& section, const std::string& key) const
{
    auto s = m_sections.find(section);
    return s != m_sections.end() && s->second.count(key) != 0;
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return def;
    auto k = s->second.find(key);
    return k == s->second.end() ? def : k->second;
}

int32_t CIni::ToInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulating in unsigned makes overflow wrap rather than be undefined: "4294967297" gives 1.
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Unsigned negation followed by the cast gives the two's-complement result: "-5" becomes
    // 4294967291, which reads back as -5.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t CIni::GetInt(const std::string& section, const std::string& key, int32_t def) const
{
    std::string v = GetString(section, key);
    // An empty value falls back to def, whether it was set empty or is missing.
    if (v.empty())
        return def;
    return ToInt(v);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool def) const
{
    std::string v = GetString(section, key);
    if (v.empty())
        return def;
    return ToInt(v) != 0;
}

} // namespace quorvel
