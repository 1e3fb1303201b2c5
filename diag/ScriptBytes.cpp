/*
 * Checks each line of a script against the game's character set. CheckScriptBytes skips a leading
 * UTF-8 BOM, warning about it in a Shift_JIS game. It then splits the bytes at line feeds and
 * classifies each line with Utf8Kind and IsShiftJisText. Faulty lines are noted one by one up to
 * kMaxByteNotes; the rest are counted in one closing note. The Shift_JIS tables are built once, on
 * first use, in a function-local static.
 */
#include "diag/ScriptBytes.h"

#include "base/Multibyte.h"
#include "base/Text.h"

#include <cstdint>

namespace quorvel {

namespace {

// Per byte of Shift_JIS (CP932): 1 a character of one byte (ASCII, half-width
// katakana), 2 the lead byte of a two-byte character, 0 neither; and which bytes
// may trail a lead.
struct SShiftJisTables {
    uint8_t unit[256] = {};
    bool trail[256] = {};
    SShiftJisTables()
    {
        for (int c = 0; c < 256; ++c) {
            // For example, 0x41 and 0xB1 give 1, 0x82 and 0xE0 give 2 (leads), and 0x80, 0xA0 and
            // 0xFD give 0.
            unit[c] = c < 0x80 || (c >= 0xA1 && c <= 0xDF)                   ? 1
                      : (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2
                                                                             : 0;
            trail[c] = c >= 0x40 && c <= 0xFC && c != 0x7F;
        }
    }
};

// Whether [p, end) is Shift_JIS (CP932) text.
bool IsShiftJisText(const char* p, const char* end)
{
    static const SShiftJisTables tables;
    while (p < end) {
        const uint8_t unit = tables.unit[static_cast<unsigned char>(*p)];
        if (unit == 1) {
            ++p;
        } else if (unit == 2 && end - p >= 2 && tables.trail[static_cast<unsigned char>(p[1])]) {
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int Utf8Kind(const char* p, const char* end)
{
    // Starts at 1, so an empty or ASCII-only range gives 1.
    int kind = 1;
    while (p < end) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        const size_t n = Utf8SequenceLength(p, end);
        // One invalid sequence decides the whole range is not UTF-8.
        if (n == 0)
            return 0;
        kind = 2;
        p += n;
    }
    return kind;
}

void CheckScriptBytes(const std::string& bytes, int charset, std::vector<SParseNote>& notes)
{
    const bool utf8Game = charset == CHARSET_UTF8;
    // In a UTF-8 game a BOM is skipped without a note.
    size_t start = Utf8BomLength(bytes);
    if (start && !utf8Game)
        notes.push_back({1, LINT_WARNING,
                         "the file begins with a UTF-8 byte-order mark, but the game is Shift_JIS: the file was most "
                         "likely saved as UTF-8 (ファイルの先頭に UTF-8 の BOM があります。このゲームは Shift_JIS "
                         "ですが、このファイルは UTF-8 で保存されているようです。)"});
    size_t reported = 0;
    size_t more = 0;
    int32_t firstMore = 0;
    int32_t line = 1;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const char* p = bytes.data() + start;
        const char* e = bytes.data() + end;
        const char* fault = nullptr;
        const int kind = Utf8Kind(p, e);
        // In a Shift_JIS game, valid UTF-8 with non-ASCII is reported first, even when its bytes
        // also pass as Shift_JIS. Only after that is Shift_JIS validity tested. A '\r' stays in
        // the line and is ASCII.
        if (utf8Game && kind == 0)
            fault = IsShiftJisText(p, e) ? "this line is Shift_JIS text, but the game's scripts are UTF-8 (system.ini "
                                           "CHARSET): it shows garbled"
                                         : "this line holds bytes that are not UTF-8 text, the game's character set "
                                           "(system.ini CHARSET)";
        else if (!utf8Game && kind == 2)
            fault = "this line is UTF-8 text, but the game's scripts are Shift_JIS (system.ini CHARSET is not "
                    "utf-8): it shows garbled";
        else if (!utf8Game && !IsShiftJisText(p, e))
            fault = "this line holds bytes that are not Shift_JIS text, the game's character set";
        if (fault) {
            // The first kMaxByteNotes faulty lines get their own notes. After that only the count
            // grows, and firstMore keeps the first line not noted.
            if (reported < kMaxByteNotes) {
                notes.push_back({line, LINT_ERROR, fault});
                ++reported;
            } else if (more++ == 0) {
                firstMore = line;
            }
        }
        if (end == bytes.size())
            break;
        start = end + 1;
        ++line;
    }
    // The summary stands at the first line that was not noted on its own.
    if (more > 0)
        notes.push_back({firstMore, LINT_ERROR,
                         std::to_string(more)
                             + " more lines of this file, from this one on, are not text of the game's character set"});
}

} // namespace quorvel
