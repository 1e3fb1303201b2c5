// Small byte-string helpers shared by the settings readers and the tools: trimming
// of blanks, the UTF-8 byte-order mark, ASCII-only letter case (game text is Shift_JIS or UTF-8, so case
// changes never touch bytes from 0x80 up) and text made safe for a terminal.
#pragma once

#include "base/Multibyte.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel {

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text without leading and trailing spaces, tabs, carriage returns and line feeds.
inline std::string Trim(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLower(std::string s)
{
    for (char& c : s)
        c = AsciiLower(c);
    return s;
}

inline std::string AsciiUpper(std::string s)
{
    for (char& c : s)
        c = AsciiUpper(c);
    return s;
}

// Byte-wise comparison of n bytes that ignores the case of ASCII letters only
// (names on a desktop that did not tell letter case apart).
inline bool EqualAsciiNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

inline bool EqualAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && EqualAsciiNoCase(a.data(), b.data(), a.size());
}

// The length of the UTF-8 byte-order mark (EF BB BF) a text starts with, 0 when it
// has none. Editors on the desktop add one to files saved as UTF-8; the readers of
// scripts and settings skip it, or it would become part of the first line.
inline size_t Utf8BomLength(std::string_view s)
{
    return s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// Text for the terminal: names taken from files, archives or folders may hold any
// bytes, and a control byte (ESC, a C1 control, a byte outside UTF-8) would reach
// the terminal as a command. Those bytes are shown as \xNN; whole UTF-8
// characters stay as they are.
inline std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : Utf8SequenceLength(text.data() + i, end);
        bool valid = c >= 0x20 && c != 0x7F && length > 0;
        // U+0080 to U+009F are the C1 controls.
        if (valid && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            valid = false;
        if (valid) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
        ++i;
    }
    return out;
}

} // namespace quorvel
