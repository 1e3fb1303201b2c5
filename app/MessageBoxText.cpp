#include "app/MessageBoxText.h"

#include "base/Multibyte.h"

#include <algorithm>

namespace quorvel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Characters that may not start a line: closing brackets, stops and commas, small
// kana, the long-vowel and iteration marks, and their Latin counterparts.
bool IsNoLineStart(char32_t c)
{
    static const std::u32string kChars = U"、。，．・：；？！ー―‐～…‥」』）］｝〕〉》】〙〗”’ぁぃぅぇぉっゃゅょゎゕゖ"
                                         U"ァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ々ゝゞヽヾ"
                                         U"ｧｨｩｪｫｬｭｮｯｰ｡｣､･,.:;!?)]}%";
    return kChars.find(c) != std::u32string::npos;
}

// Characters that may not end a line: opening brackets.
bool IsNoLineEnd(char32_t c)
{
    static const std::u32string kChars = U"「『（［｛〔〈《【〘〖“‘｢([{";
    return kChars.find(c) != std::u32string::npos;
}

} // namespace

std::u32string DecodeUtf8(const std::string& utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            out.push_back(c);
            ++p;
            continue;
        }
        size_t n = Utf8SequenceLength(p, end);
        if (n == 0) {
            out.push_back(kReplacement);
            ++p;
            continue;
        }
        char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (size_t i = 1; i < n; ++i)
            v = (v << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
        // Overlong forms and surrogates are no characters.
        bool bad = (n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF);
        out.push_back(bad ? kReplacement : v);
        p += n;
    }
    return out;
}

bool IsEastAsianWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF)
           || (c >= 0x20000 && c <= 0x3FFFF);
}

bool IsLineBreakAllowed(char32_t a, char32_t b)
{
    if (b == U' ')
        return false;
    if (a == U' ')
        return true;
    if (IsNoLineStart(b) || IsNoLineEnd(a))
        return false;
    return IsEastAsianWide(a) || IsEastAsianWide(b);
}

std::vector<std::u32string> WrapText(const std::u32string& text, int32_t maxWidth,
                                     const std::function<int32_t(char32_t)>& advance)
{
    std::vector<std::u32string> lines;
    auto measure = [&](const std::u32string& s) {
        int32_t w = 0;
        for (char32_t c : s)
            w += advance(c);
        return w;
    };
    auto emit = [&](std::u32string line) {
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        lines.push_back(std::move(line));
    };

    std::u32string line;
    int32_t width = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        char32_t c = i < text.size() ? text[i] : U'\n';
        if (c == U'\r')
            continue;
        if (c == U'\n') {
            emit(std::move(line));
            line.clear();
            width = 0;
            continue;
        }
        if (c == U'\t')
            c = U' ';
        int32_t a = advance(c);
        // A space may hang past the edge; anything else that overflows moves the
        // text after the last break opportunity to a new line.
        while (c != U' ' && !line.empty() && width + a > maxWidth) {
            size_t cut = 0;
            for (size_t k = line.size(); k > 0 && cut == 0; --k)
                if (IsLineBreakAllowed(line[k - 1], k < line.size() ? line[k] : c))
                    cut = k;
            if (cut == 0)
                cut = line.size(); // one word wider than the line: cut where it overflows
            emit(line.substr(0, cut));
            line.erase(0, cut);
            width = measure(line);
        }
        line.push_back(c);
        width += a;
    }
    // The loop's final line feed closed the last line; text that ended with its
    // own line feed keeps the empty line after it.
    return lines;
}

} // namespace quorvel
