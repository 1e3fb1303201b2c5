// CTagConfig: the parsed tag configuration (tag.ini). It is a file in the engine's
// settings-file format: "[section]" headers, "key=value" lines, ';' comments,
// backslash escapes in section names and keys, values trimmed of blanks. Each
// section names a line tag; its keys "0", "1", ... name the attributes that
// receive the line tag's positional arguments.
#pragma once

#include "base/Status.h"

#include <map>
#include <string>

namespace quorvel {

class CTagConfig {
public:
    using Section = std::map<std::string, std::string>;

    explicit CTagConfig(int charset = 0) : m_charset(charset) {}

    // Replaces all content with the parsed text (which ends at its first NUL; a
    // UTF-8 byte-order mark at its start is skipped).
    void Parse(const std::string& text);
    // Opens name through the game's file layer and parses it; fails when the file
    // cannot be opened (the content is then left empty).
    CStatus Load(const std::string& name);

    // The value, or "" when the section or key is missing.
    std::string Get(const std::string& section, const std::string& key) const;
    bool Has(const std::string& section, const std::string& key) const;

    const std::map<std::string, Section>& Sections() const { return m_sections; }

private:
    int m_charset;
    std::map<std::string, Section> m_sections;
};

} // namespace quorvel
