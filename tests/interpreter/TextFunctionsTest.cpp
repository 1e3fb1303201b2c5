/*
 * Checks the script's text helpers against fixed answers: splitting a string on a delimiter while
 * honouring escape characters, URL and Base64 encoding, SHA-1 and HMAC-SHA1 digests, CRC-32
 * computed in one pass or in pieces, and formatting a broken-down time with a pattern of letter
 * tokens. Each test feeds literal inputs and compares the exact output, so a change in padding,
 * escaping or token handling shows up as a string mismatch.
 */
#include "script/TextFunctions.h"

#include <gtest/gtest.h>

using namespace quorvel;

// The cases show that an empty item between two delimiters is kept while a trailing delimiter adds
// none, that an escaped delimiter stays inside its item, that a doubled escape gives one literal
// escape, that a lone escape at the end is dropped, that a multi-character delimiter works with no
// escapes, and that an empty source gives no items.
TEST(TextFunctions, SplitRule)
{
    struct Case {
        const char* source;
        const char* delimiter;
        const char* escapes;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a,,b", ",", "\\", {"a", "", "b"}},
        {"a,b,", ",", "\\", {"a", "b"}},
        {"a\\,b,c", ",", "\\", {"a,b", "c"}},
        {"a\\\\,b", ",", "\\", {"a\\", "b"}},
        {"ab\\", ",", "\\", {"ab"}},
        {"x::y", "::", "", {"x", "y"}},
        {"\x95\x5C,\x82\x2C", ",", "\\", {"\x95\x5C", "\x82\x2C"}}, // trail bytes are never escapes or delimiters
        {"", ",", "\\", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitEscaped(c.source, c.delimiter, c.escapes), c.items) << c.source;
}

TEST(TextFunctions, Encodings)
{
    // A space becomes %20 and & becomes %26, while the unreserved characters on the next line pass
    // through unchanged.
    EXPECT_EQ(UrlEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(UrlEncode("AZaz09-._~"), "AZaz09-._~");
    // Each byte of a multibyte sequence is escaped on its own, as uppercase hex.
    EXPECT_EQ(UrlEncode("\xE3\x81\x82"), "%E3%81%82");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    // Padding follows the input length: three bytes give four characters with no '=', two bytes
    // give one '=', and one byte gives two.
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode(""), "");
}

TEST(TextFunctions, HmacSha1KnownAnswers)
{
    // RFC 2202 test cases 1, 2 and 6 (a key longer than one block is hashed first).
    EXPECT_EQ(Base64Encode(HmacSha1(std::string(20, '\x0b'), "Hi There")), "thcxhlUFcmTii8C2+zeMjvFGvgA=");
    EXPECT_EQ(Base64Encode(HmacSha1("Jefe", "what do ya want for nothing?")), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    EXPECT_EQ(Base64Encode(HmacSha1(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
    EXPECT_EQ(Base64Encode(Sha1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

TEST(TextFunctions, Crc32AndFileTime)
{
    // No bytes at all give a CRC of zero.
    EXPECT_EQ(Crc32("", 0), 0u);
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    // Crc32Update continues from the CRC of "12345", so feeding "6789" afterwards must equal one
    // pass over all nine bytes.
    uint32_t split = Crc32Update(Crc32("12345", 5), "6789", 4);
    EXPECT_EQ(split, 0xCBF43926u);

    // tm_year counts years from 1900 and tm_mon counts from zero, so the expected strings show
    // tm_mon 0 as month 01.
    std::tm t{};
    t.tm_year = 2011 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 8;
    t.tm_hour = 22;
    t.tm_min = 5;
    t.tm_sec = 4;
    EXPECT_EQ(FormatFileTime("yyyy/MM/dd hh:mm:ss", t), "2011/01/08 22:05:04");
    // Single-letter tokens print without zero padding, and yy prints the last two digits of the
    // year.
    EXPECT_EQ(FormatFileTime("yy-M-d h:m:s", t), "11-1-8 22:5:4");
    // Only the first yyyy is replaced, and the second stays as literal text.
    EXPECT_EQ(FormatFileTime("yyyy yyyy", t), "2011 yyyy");
}
