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

} // namespace quorvel
