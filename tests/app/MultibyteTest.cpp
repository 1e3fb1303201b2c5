/*
 * Checks how bytes are classed per charset, that a character's length is cut at the text's end,
 * that Shift_JIS survives a trip through UTF-8, and that the shared variable store reads missing
 * keys as empty. The store is a single instance, so its test clears it first and destroys it
 * after.
 */
#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Multibyte.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Multibyte, LeadBytesPerCharset)
{
    struct Case {
        unsigned char byte;
        int charset;
        bool lead;
        int following;
    };
    const Case cases[] = {
        {0x41, CHARSET_SHIFT_JIS, false, 0}, {0x81, CHARSET_SHIFT_JIS, true, 1}, {0x9F, CHARSET_SHIFT_JIS, true, 1},
        {0xA0, CHARSET_SHIFT_JIS, false, 0}, {0xE0, CHARSET_SHIFT_JIS, true, 1}, {0xFC, CHARSET_SHIFT_JIS, true, 1},
        {0xFD, CHARSET_SHIFT_JIS, false, 0}, {0x8E, CHARSET_EUC_JP, true, 1},    {0xA1, CHARSET_EUC_JP, true, 1},
        {0xF5, CHARSET_EUC_JP, false, 0},    {0x7F, CHARSET_UTF8, false, 0},     {0x80, CHARSET_UTF8, true, 0},
        {0xC3, CHARSET_UTF8, true, 1},       {0xE3, CHARSET_UTF8, true, 2},      {0xF0, CHARSET_UTF8, true, 3},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows the call writes the count even when the byte is no lead, where 0 is
        // expected.
        int following = -1;
        EXPECT_EQ(IsMultibyteLead(c.byte, c.charset, &following), c.lead) << int(c.byte) << " cs " << c.charset;
        EXPECT_EQ(following, c.following) << int(c.byte) << " cs " << c.charset;
    }
}

TEST(Multibyte, UnitNeverRunsPastEnd)
{
    // 0x82 wants one trail byte but the end is one past it, so the length stops at 1; F0 wants
    // three, yet only two are given.
    const char text[] = "\x82";
    EXPECT_EQ(MultibyteUnitLength(text, text + 1, CHARSET_SHIFT_JIS), 1u);
    const char utf[] = "\xF0\x9F";
    EXPECT_EQ(MultibyteUnitLength(utf, utf + 2, CHARSET_UTF8), 2u);
}

TEST(Charset, ShiftJisRoundTrip)
{
    const std::string sjis = "\x82\xA0\x95\x5C"; // あ表 (表's trail byte is '\')
    std::string utf8 = ToUtf8(sjis, CHARSET_SHIFT_JIS);
    EXPECT_EQ(utf8, "\xE3\x81\x82\xE8\xA1\xA8");
    EXPECT_EQ(FromUtf8(utf8, CHARSET_SHIFT_JIS), sjis);
}

TEST(DynamicVariables, MissingKeysReadAsEmptyAndWritesReplaceType)
{
    CDynamicVariables& dv = CDynamicVariables::Instance();
    dv.Clear();
    EXPECT_FALSE(dv.GetBool("x"));
    EXPECT_EQ(dv.GetInt("x"), 0);
    EXPECT_EQ(dv.GetString("x"), "");
    EXPECT_TRUE(dv.GetMap("x").empty());
    dv.SetInt("x", 5);
    EXPECT_EQ(dv.GetInt("x"), 5);
    // Writing a string over the int 5 must replace it, not fail on the type.
    dv.SetString("x", "abc");
    EXPECT_EQ(dv.GetString("x"), "abc");
    CDynamicVariables::Destroy();
}
