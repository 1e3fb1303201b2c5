// Byte-string functions of the var tag's library that need no interpreter state:
// the split rule, URL and Base64 encoding, HMAC-SHA1, CRC-32 and the file-time
// format. Everything works on bytes; Shift_JIS lead bytes are stepped over whole
// where the split rule says so.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace quorvel {

// Splits `source` at every occurrence of `delimiter`. A byte that is one of the
// `escapes` makes the next byte literal (a trailing escape is dropped); a
// Shift_JIS lead byte takes its trail byte along. Empty items between delimiters
// are kept; a trailing empty item is not.
std::vector<std::string> SplitEscaped(const std::string& source, const std::string& delimiter,
                                      const std::string& escapes);

// Unreserved bytes (A-Z a-z 0-9 - . _ ~) stay; every other byte becomes %XX.
std::string UrlEncode(const std::string& bytes);

std::string Base64Encode(const std::string& bytes);

// The 20-byte SHA-1 digest.
std::string Sha1(const std::string& bytes);
// HMAC-SHA1 (RFC 2104) as raw 20 bytes.
std::string HmacSha1(const std::string& key, const std::string& message);

// Standard reflected CRC-32 (polynomial 0x04C11DB7), updated over more data.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);
inline uint32_t Crc32(const void* data, size_t size)
{
    return Crc32Update(0, data, size);
}

// Writes a local time into a format: the first "yyyy" (or else "yy"), "MM"/"M",
// "dd"/"d", "hh"/"h", "mm"/"m" and "ss"/"s" are replaced by its parts.
std::string FormatFileTime(const std::string& format, const std::tm& time);

} // namespace quorvel
