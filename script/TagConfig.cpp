/*
 * Turns settings text into a map of sections, each a map from key to value, and answers lookups on
 * that map. Parse walks the text once with a byte pointer and steps whole multibyte units of
 * m_charset, so a trail byte equal to '[', '=' or '\\' is never taken as syntax. Load reads a file
 * and hands its text to Parse. Get and Has only read the map.
 */
#include "script/TagConfig.h"

#include "base/Multibyte.h"
#include "base/Text.h"
#include "resources/PackFile.h"
#include "resources/WholeFile.h"

namespace quorvel {

namespace {

} // namespace

void CTagConfig::Parse(const std::string& input)
{
    // Parse replaces rather than merges, so calling it twice keeps only the second text's
    // sections.
    m_sections.clear();
    // The text ends at its first NUL, like every text the engine parses.
    const char* p = input.c_str();
    const char* end = p + std::char_traits<char>::length(p);
    p += Utf8BomLength(std::string_view(p, static_cast<size_t>(end - p)));

    std::string section;
    Section pairs;
    // Pairs read before the first header land under the empty name, so the empty-named section
    // always exists after Parse. A repeated header replaces the earlier section's pairs instead of
    // merging with them.
    auto storeSection = [&]() {
        m_sections[section] = pairs;
        pairs.clear();
    };
    auto copyUnit = [&](std::string& out) {
        size_t n = MultibyteUnitLength(p, end, m_charset);
        out.append(p, n);
        p += n;
    };

    while (p < end) {
        char c = *p;
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            ++p;
        } else if (c == ';') {
            // A comment runs up to the newline, which is left for the whitespace branch.
            while (p < end && *p != '\n')
                p += MultibyteUnitLength(p, end, m_charset);
        } else if (c == '[') {
            ++p;
            storeSection();
            section.clear();
            // A header with no closing ']' takes the rest of the text as its name.
            while (p < end && *p != ']') {
                if (*p == '\r') {
                    ++p;
                } else if (*p == '\\') {
                    ++p;
                    if (p < end)
                        copyUnit(section);
                } else {
                    copyUnit(section);
                }
            }
            if (p < end)
                ++p;
        } else {
            std::string key;
            std::string value;
            bool hasValue = false;
            // Key bytes run to the first unescaped '=', and a newline does not stop them, so a
            // line without '=' runs on into the following lines until an '=' appears.
            while (p < end && *p != '=') {
                if (*p == '\r') {
                    ++p;
                } else if (*p == '\\') {
                    ++p;
                    if (p < end)
                        copyUnit(key);
                } else {
                    copyUnit(key);
                }
            }
            if (p < end) {
                ++p;
                hasValue = true;
                // The value is taken raw up to the newline, with no escapes or comments, so
                // "a=b;c" gives the value "b;c".
                while (p < end && *p != '\n') {
                    if (*p == '\r')
                        ++p;
                    else
                        copyUnit(value);
                }
            }
            // When the text ends without a newline, the pair is stored only if its trimmed key is
            // non-empty, and a key with no '=' gets an empty value.
            if (p < end) {
                ++p;
                pairs[Trim(key)] = Trim(value);
            } else {
                std::string k = Trim(key);
                if (!k.empty())
                    pairs[k] = hasValue ? Trim(value) : std::string();
            }
        }
    }
    storeSection();
}

CStatus CTagConfig::Load(const std::string& name)
{
    m_sections.clear();
    CQelPackFile file;
    if (file.Open(name))
        return CStatus::Fail();
    std::string text;
    if (ReadWholeFile(file, text, kMaxTextFileBytes).Failed())
        return CStatus::Fail();
    Parse(text);
    return CStatus::Ok();
}

std::string CTagConfig::Get(const std::string& section, const std::string& key) const
{
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return std::string();
    auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

bool CTagConfig::Has(const std::string& section, const std::string& key) const
{
    auto s = m_sections.find(section);
    return s != m_sections.end() && s->second.count(key) != 0;
}

} // namespace quorvel
