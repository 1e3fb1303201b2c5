// The multibyte lead test shared by every scanner that looks for ASCII delimiters
// in game text: a lead byte and the bytes that follow it form one unit, so a trail
// byte equal to '[', ']', '\\' or '@' never acts as a delimiter.
#pragma once

#include <cstddef>

namespace quorvel {

enum ECharset : int {
    CHARSET_SHIFT_JIS = 0,
    CHARSET_EUC_JP = 1,
    CHARSET_UTF8 = 2,
};

// Returns true when c starts a multibyte character in the given character set and
// stores in *following how many bytes belong to it after c (0 for a lone UTF-8
// continuation byte, which counts as a lead with nothing after it).
inline bool IsMultibyteLead(unsigned char c, int charset, int* following)
{
    int n = 0;
    bool lead = false;
    switch (charset) {
    case CHARSET_SHIFT_JIS:
        lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        n = lead ? 1 : 0;
        break;
    case CHARSET_EUC_JP:
        lead = (c >= 0xA1 && c <= 0xF4) || c == 0x8E;
        n = lead ? 1 : 0;
        break;
    case CHARSET_UTF8:
        if (c & 0x80) {
            lead = true;
            int ones = 0;
            for (unsigned char m = 0x80; m != 0 && (c & m); m >>= 1)
                ++ones;
            n = ones - 1;
        }
        break;
    default:
        break;
    }
    if (following)
        *following = n;
    return lead;
}

// Length in bytes of the unit that starts at p, never running past end.
inline size_t MultibyteUnitLength(const char* p, const char* end, int charset)
{
    if (p >= end)
        return 0;
    int following = 0;
    IsMultibyteLead(static_cast<unsigned char>(*p), charset, &following);
    size_t len = 1 + static_cast<size_t>(following);
    size_t left = static_cast<size_t>(end - p);
    return len < left ? len : left;
}

// Length (2 to 4) of the complete UTF-8 multibyte sequence that starts at p: a lead
// byte followed by as many continuation bytes as it announces, all before end.
// 0 for anything else (ASCII, a stray continuation byte, a cut-off sequence).
inline size_t Utf8SequenceLength(const char* p, const char* end)
{
    if (p >= end)
        return 0;
    unsigned char c = static_cast<unsigned char>(*p);
    size_t need = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (need == 0 || static_cast<size_t>(end - p) <= need)
        return 0;
    for (size_t i = 1; i <= need; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 0;
    return need + 1;
}

// Length of the unit at p in a file path. Paths join folders of the Linux disk
// (UTF-8) with names from the game (Shift_JIS or UTF-8), so a complete UTF-8
// sequence is one unit and anything else follows the Shift_JIS rule. Neither
// kind hides a separator: UTF-8 sequences hold only bytes from 0x80 up, and a
// Shift_JIS character whose trail byte is '\\' is never valid UTF-8. With the
// Shift_JIS rule alone, a folder such as "ぁ" (E3 81 81) would swallow the
// separator after it.
inline size_t PathUnitLength(const char* p, const char* end)
{
    if (size_t n = Utf8SequenceLength(p, end))
        return n;
    return MultibyteUnitLength(p, end, CHARSET_SHIFT_JIS);
}

} // namespace quorvel
