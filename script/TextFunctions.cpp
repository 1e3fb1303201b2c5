/*
 * Byte-level helpers: splitting with escapes, percent and Base64 encoding, SHA-1 and HMAC-SHA1
 * digests, a table-driven CRC-32 and a date-pattern filler. The functions keep no state except the
 * CRC table, which is built once on first use. HmacSha1 hashes twice through Sha1.
 */
#include "script/TextFunctions.h"

#include "base/Multibyte.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace quorvel {

std::vector<std::string> SplitEscaped(const std::string& source, const std::string& delimiter,
                                      const std::string& escapes)
{
    std::vector<std::string> items;
    std::string current;
    const size_t n = source.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        // Escapes are checked before the delimiter, so an escaped delimiter byte stays in the
        // item: with delimiter ',' and escape '\\', "a\\,b" gives the single item "a,b".
        if (!escapes.empty() && escapes.find(static_cast<char>(c)) != std::string::npos) {
            if (i + 1 < n)
                current += source[i + 1];
            i += 2;
            continue;
        }
        // An empty delimiter never splits, so the whole source becomes one item, or none when the
        // source is empty.
        if (!delimiter.empty() && source.compare(i, delimiter.size(), delimiter) == 0) {
            items.push_back(current);
            current.clear();
            i += delimiter.size();
            continue;
        }
        int following = 0;
        // A lead byte is copied together with its trail, so a trail byte that equals the delimiter
        // or an escape can neither split nor escape. A lead byte at the very end falls through and
        // is copied alone.
        if (IsMultibyteLead(c, CHARSET_SHIFT_JIS, &following) && i + 1 < n) {
            current.append(source, i, 2);
            i += 2;
            continue;
        }
        current += static_cast<char>(c);
        ++i;
    }
    // Splitting "a,,b," at ',' gives "a", "" and "b": the empty middle item is kept by the push
    // above, and the trailing empty one is dropped here.
    if (!current.empty())
        items.push_back(current);
    return items;
}

std::string UrlEncode(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                    || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, then the low one: byte 0x20 becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Base64Encode(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four output characters are needed for every started group of three bytes, so 5 bytes reserve
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte yields two characters and "=="; two leftover bytes yield three characters
    // and "=". For "M" (0x4D), v is 0x4D0000, giving "TQ==".
    if (rest) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2)
            v |= uint32_t(p[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

uint32_t Rol(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

} // namespace

std::string Sha1(const std::string& bytes)
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string msg = bytes;
    uint64_t bitLength = static_cast<uint64_t>(bytes.size()) * 8;
    // The message is padded with a 0x80 byte, then zeros until its length is 8 short of a multiple
    // of 64, then the bit length in big-endian order. An empty input becomes one block (0x80, 55
    // zeros, 8 length bytes), while a 56-byte input needs two.
    msg += static_cast<char>(0x80);
    while (msg.size() % 64 != 56)
        msg += '\0';
    for (int i = 7; i >= 0; --i)
        msg += static_cast<char>((bitLength >> (i * 8)) & 0xFF);
    for (size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* q = reinterpret_cast<const unsigned char*>(msg.data() + chunk + i * 4);
            w[i] = (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
        }
        // The 16 big-endian words of the block are expanded to the 80 words the rounds use.
        for (int i = 16; i < 80; ++i)
            w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // The 80 rounds run in four groups of 20, each group with its own mixing function and
        // constant.
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t temp = Rol(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rol(b, 30);
            b = a;
            a = temp;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string digest;
    // The five state words are written big-endian, giving the 20-byte digest.
    for (uint32_t v : h)
        for (int i = 3; i >= 0; --i)
            digest += static_cast<char>((v >> (i * 8)) & 0xFF);
    return digest;
}

std::string HmacSha1(const std::string& key, const std::string& message)
{
    // A key longer than the 64-byte block is first hashed down to 20 bytes, and every key is then
    // zero-padded to 64 bytes before the inner and outer pads are applied.
    std::string k = key.size() > 64 ? Sha1(key) : key;
    k.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5C);
    }
    return Sha1(outer + Sha1(inner + message));
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size)
{
    // The table is built once, on the first call. Each entry is its index run through eight
    // reflected shift-and-xor steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The inversion on entry and exit lets one call's result be passed back in as crc:
    // Crc32Update(Crc32(a), b) is the CRC of a followed by b, and crc 0 starts a fresh sum.
    crc = ~crc;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

// Replaces the first occurrence of `longToken`, or else of `shortToken`.
void ReplaceToken(std::string& text, const char* longToken, const char* shortToken, int value, int longDigits)
{
    char buffer[16];
    // Only the first match is replaced, and the long token wins, so "MM" with value 3 gives "03",
    // while a lone "M" gives "3".
    size_t pos = text.find(longToken);
    if (pos != std::string::npos) {
        std::snprintf(buffer, sizeof buffer, "%0*d", longDigits, value);
        text.replace(pos, std::strlen(longToken), buffer);
        return;
    }
    pos = text.find(shortToken);
    if (pos != std::string::npos) {
        std::snprintf(buffer, sizeof buffer, "%d", value);
        text.replace(pos, std::strlen(shortToken), buffer);
    }
}

} // namespace

std::string FormatFileTime(const std::string& format, const std::tm& time)
{
    std::string out = format;
    // tm_year counts from 1900. "yy" keeps the last two digits of the year, zero-padded.
    int year = time.tm_year + 1900;
    size_t pos = out.find("yyyy");
    if (pos != std::string::npos) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d", year);
        out.replace(pos, 4, buffer);
    } else if ((pos = out.find("yy")) != std::string::npos) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02d", year % 100);
        out.replace(pos, 2, buffer);
    }
    // Each pattern is matched case-sensitively, so "M" means month and "m" means minute. The
    // replaced digits contain no letters, so each later search only sees the format's own text.
    ReplaceToken(out, "MM", "M", time.tm_mon + 1, 2);
    ReplaceToken(out, "dd", "d", time.tm_mday, 2);
    ReplaceToken(out, "hh", "h", time.tm_hour, 2);
    ReplaceToken(out, "mm", "m", time.tm_min, 2);
    ReplaceToken(out, "ss", "s", time.tm_sec, 2);
    return out;
}

} // namespace quorvel
