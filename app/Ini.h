// CIni: the reader of system.ini. A small state machine turns the text into
// sections of key/value pairs; multibyte characters (Shift_JIS rule) are copied
// whole and never act as delimiters. Malformed text is never an error: the rules
// of the state machine alone decide what is stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorvel {

class CIni {
public:
    using Section = std::map<std::string, std::string>;

    // Replaces all content with what the text holds. Parsing also stops at a zero
    // byte; a UTF-8 byte-order mark at the start is skipped.
    void Parse(const char* text, size_t size);
    void Parse(const std::string& text) { Parse(text.data(), text.size()); }

    // Typed reads. A missing key gives the default; for integers and booleans an
    // empty value gives the default too (a present empty string stays empty).
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    std::string GetString(const std::string& section, const std::string& key) const
    {
        return GetString(section, key, std::string());
    }
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def) const;
    int32_t GetInt(const std::string& section, const std::string& key) const { return GetInt(section, key, 0); }
    bool GetBool(const std::string& section, const std::string& key, bool def) const;
    bool GetBool(const std::string& section, const std::string& key) const { return GetBool(section, key, false); }

    bool Has(const std::string& section, const std::string& key) const;
    const std::map<std::string, Section>& GetSections() const { return m_sections; }

    // Decimal prefix of a text: leading blanks and a sign accepted, conversion stops
    // at the first non-digit ("12px" is 12, "yes" is 0). Out-of-range values wrap
    // to 32 bits rather than overflowing.
    static int32_t ToInt(const std::string& text);

private:
    std::map<std::string, Section> m_sections;
    int m_charset = 0; // system.ini is always read with the Shift_JIS rule
};

} // namespace quorvel
