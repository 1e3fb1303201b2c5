/*
 * Converts text between the engine's character-set codes and UTF-8 through iconv, streaming the
 * input through a fixed buffer. ToUtf8 and FromUtf8 skip conversion when the set is already UTF-8,
 * and return their input when conversion fails.
 */
#include "base/Charset.h"

#include "base/Multibyte.h"

#include <cerrno>
#include <iconv.h>

namespace quorvel {

const char* CharsetIconvName(int charset)
{
    switch (charset) {
    case CHARSET_EUC_JP:
        return "EUC-JP";
    case CHARSET_UTF8:
        return "UTF-8";
    default:
        // Any code other than EUC-JP or UTF-8, unknown ones included, is treated as Shift_JIS.
        return "CP932";
    }
}

CStatus ConvertCharset(const std::string& in, const char* from, const char* to, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return CStatus::Fail(std::string("no conversion from ") + from + " to " + to);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    bool failed = false;
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // E2BIG only means the 1024-byte buffer filled, so its bytes are appended and the loop
        // goes on; any other error stops with the converted prefix kept in out.
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            failed = true;
            break;
        }
    }
    if (!failed) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // Null input flushes the converter's shift state, adding any closing bytes a stateful
        // encoding needs; empty input reaches here too and yields Ok.
        iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
    }
    iconv_close(cd);
    if (failed)
        return CStatus::Fail(std::string("invalid ") + from + " sequence");
    return CStatus::Ok();
}

std::string ToUtf8(const std::string& text, int charset)
{
    if (charset == CHARSET_UTF8)
        return text;
    std::string out;
    if (ConvertCharset(text, CharsetIconvName(charset), "UTF-8", out).Failed())
        return text;
    return out;
}

std::string FromUtf8(const std::string& utf8, int charset)
{
    if (charset == CHARSET_UTF8)
        return utf8;
    std::string out;
    if (ConvertCharset(utf8, "UTF-8", CharsetIconvName(charset), out).Failed())
        return utf8;
    return out;
}

} // namespace quorvel
