/*
 * Converts keyboard text into the game's character set and edits it one character at a time.
 * LastCharacterStart and RemoveLastCharacter walk the string forwards using the unit-length rule
 * of the character set. TypedTextToCharset steps through the UTF-8 one sequence at a time. It
 * passes ASCII straight through and converts every other character on its own.
 */
#include "text/TypedText.h"

#include "base/Charset.h"
#include "base/Multibyte.h"

namespace quorvel {

size_t LastCharacterStart(const std::string& text, int charset)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* last = end;
    for (const char* p = begin; p < end;) {
        last = p;
        p += MultibyteUnitLength(p, end, charset);
    }
    return static_cast<size_t>(last - begin);
}

bool RemoveLastCharacter(std::string& text, int charset)
{
    if (text.empty())
        return true;
    text.resize(LastCharacterStart(text, charset));
    return false;
}

std::string TypedTextToCharset(const std::string& utf8, int charset)
{
    std::string out;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            // Only printable ASCII is kept; tab, newline and DEL all fall outside this range and
            // are dropped.
            if (c >= 0x20 && c != 0x7F)
                out += static_cast<char>(c);
            ++p;
            continue;
        }
        const size_t length = Utf8SequenceLength(p, end);
        if (length == 0) {
            ++p; // a stray or cut-off byte
            continue;
        }
        const std::string character(p, length);
        p += length;
        // A UTF-8 game takes the whole sequence unchanged, with no conversion.
        if (charset == CHARSET_UTF8) {
            out += character;
            continue;
        }
        std::string converted;
        // Each character is converted alone; for example, a 3-byte UTF-8 character bound for
        // Shift_JIS is handed over as those 3 bytes only.
        if (ConvertCharset(character, "UTF-8", CharsetIconvName(charset), converted).Succeeded() && !converted.empty())
            out += converted;
    }
    return out;
}

} // namespace quorvel
