/*
 * Tests CIni, which parses INI text into sections of key/value strings, and StoreIniSettings,
 * which copies known system keys from a parsed CIni into the CDynamicVariables singleton under
 * "ini." names. The parse tests cover trimming, escapes, duplicates, comment lines, unterminated
 * keys, zero bytes and Shift_JIS trail bytes. ToInt and the typed getters turn stored strings into
 * numbers or defaults. The fixture resets the singleton after each test so values from one Store
 * call never reach the next.
 */
#include "app/Ini.h"
#include "app/Startup.h"
#include "base/DynamicVariables.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Ini, StateMachine)
{
    CIni ini;
    // Mixes CR LF and LF endings; the checks below show keys and values trimmed of spaces, ';'
    // after a value kept as text, backslash escaping '=' and ']', and a repeated key keeping its
    // last value.
    ini.Parse("top=1\r\n"
              "[SYSTEM]\r\nBOOT=first.iet\r\n"
              "; comment [NOT]=x\r\n"
              "[WINDOW]\r\n  WIDTH =  1024  \r\nTITLE=value ; note\r\nA\\=B=c\r\nHEIGHT=1\r\nHEIGHT=2\r\n"
              "[SYSTEM]\r\nCHARSET=utf-8\r\n"
              "[X\\]Y]\r\nk=v\r\n"
              "[LAST]\nnoequals\nWIDTH=1024\n");
    // Keys before any section header are stored under the empty section name.
    EXPECT_EQ(ini.GetString("", "top"), "1");
    // A section given twice keeps only its last occurrence.
    EXPECT_FALSE(ini.Has("SYSTEM", "BOOT"));
    EXPECT_EQ(ini.GetString("SYSTEM", "CHARSET"), "utf-8");
    EXPECT_EQ(ini.GetString("WINDOW", "WIDTH"), "1024");
    EXPECT_EQ(ini.GetString("WINDOW", "TITLE"), "value ; note");
    EXPECT_EQ(ini.GetString("WINDOW", "A=B"), "c");
    EXPECT_EQ(ini.GetInt("WINDOW", "HEIGHT"), 2);
    EXPECT_EQ(ini.GetString("X]Y", "k"), "v");
    // A key line without '=' runs into the next line's key.
    EXPECT_FALSE(ini.Has("LAST", "WIDTH"));
    EXPECT_EQ(ini.GetString("LAST", "noequals\nWIDTH"), "1024");
    EXPECT_FALSE(ini.Has("", "; comment [NOT]"));
}

TEST(Ini, EndOfTextAndZeroByteAndMultibyte)
{
    CIni ini;
    // A pending key at the end is kept with or without a value.
    ini.Parse("[S]\nK=v");
    EXPECT_EQ(ini.GetString("S", "K"), "v");
    ini.Parse("[S]\nLONE");
    EXPECT_TRUE(ini.Has("S", "LONE"));
    ini.Parse("[S]\n  \t ");
    // Whitespace-only text after a header adds no key, yet the section itself exists, so at() does
    // not throw.
    EXPECT_EQ(ini.GetSections().at("S").size(), 0u);
    // Parsing stops at a zero byte.
    const char withZero[] = "[S]\nA=1\n\0B=2\n";
    // The length is passed so the bytes after the zero reach Parse; parsing still ends there.
    ini.Parse(withZero, sizeof withZero - 1);
    EXPECT_TRUE(ini.Has("S", "A"));
    EXPECT_FALSE(ini.Has("S", "B"));
    // Shift_JIS characters whose trail byte is '=' , ']' or '\\' stay whole.
    ini.Parse("[\x83\x5D]\n\x95\x5C\x83\x3D=\x83\x5C\n");
    EXPECT_EQ(ini.GetString("\x83\x5D", "\x95\x5C\x83\x3D"), "\x83\x5C");
    // Parsing replaces all content.
    ini.Parse("");
    EXPECT_FALSE(ini.Has("\x83\x5D", "\x95\x5C\x83\x3D"));
}

TEST(Ini, ValueConversion)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // A leading sign and digits are read after leading spaces, and trailing text is ignored; no
    // digits gives 0. 4294967297 is 2^32 + 1, so the result 1 shows the value wrapping at 32 bits.
    const Case cases[] = {{"12", 12},  {"12px", 12}, {"  -7", -7}, {"+3", 3},        {"yes", 0},
                          {"true", 0}, {"", 0},      {"-", 0},     {"4294967297", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CIni::ToInt(c.text), c.value) << c.text;

    CIni ini;
    ini.Parse("[W]\nEMPTY=\nWORD=true\nTWO=2\nZERO=0\n");
    // An empty value makes GetInt and GetBool return their defaults, while GetString returns the
    // empty string; GetBool reads through the integer, so "true" is 0 and gives false.
    EXPECT_EQ(ini.GetInt("W", "EMPTY", 800), 800);
    EXPECT_EQ(ini.GetString("W", "EMPTY", "def"), "");
    EXPECT_EQ(ini.GetString("W", "MISSING", "def"), "def");
    EXPECT_FALSE(ini.GetBool("W", "WORD", true));
    EXPECT_TRUE(ini.GetBool("W", "TWO", false));
    EXPECT_FALSE(ini.GetBool("W", "ZERO", true));
    EXPECT_TRUE(ini.GetBool("W", "EMPTY", true));
}

class SystemIniTest : public ::testing::Test {
protected:
    void TearDown() override { CDynamicVariables::Destroy(); }
    CDynamicVariables& Store(const char* text)
    {
        CIni ini;
        ini.Parse(text);
        StoreIniSettings(ini);
        return CDynamicVariables::Instance();
    }
};

TEST_F(SystemIniTest, DefaultsWhenEmptyOrGarbled)
{
    // In the third text WIDTH has no '=', so it absorbs the HEIGHT line and the default height of
    // 600 remains.
    for (const char* text : {"", "\x01\xFF\xFE garbage [[[ ==== \x81", "[WINDOW]\nWIDTH\nHEIGHT=720\n"}) {
        CDynamicVariables& v = Store(text);
        EXPECT_EQ(v.GetString("ini.Boot"), "main.iet");
        EXPECT_EQ(v.GetString("ini.SavePath"), "");
        EXPECT_EQ(v.GetString("ini.Charset"), "Shift_JIS");
        EXPECT_EQ(v.GetInt("ini.Width"), 800);
        EXPECT_EQ(v.GetInt("ini.Height"), 600) << text;
        EXPECT_EQ(v.GetInt("ini.Fps"), 60);
        EXPECT_FALSE(v.GetBool("ini.Frameless"));
        EXPECT_FALSE(v.GetBool("ini.ScreenSaver"));
        EXPECT_FALSE(v.GetBool("ini.ForceSoftwareRender"));
    }
}

TEST_F(SystemIniTest, KeysAndOverridePass)
{
    // An empty BOOT replaces the default, an empty WIDTH keeps 800, RESIZABLE=2 counts as true,
    // and WINDOWS values are applied after WINDOW ones.
    CDynamicVariables& v = Store("[SYSTEM]\nBOOT=\nCHARSET=UTF-8\nSAVEPATH=save\n"
                                 "[WINDOW]\nWIDTH=\nHEIGHT=720\nFRAMELESS=true\nRESIZABLE=2\nSCREEN_SAVER=1\n"
                                 "SCREEN_SAVER_TITLE=t\nFIXED_ASPECT_RATIO=1\n"
                                 "[WINDOWS]\nHEIGHT=480\nSAVEPATH=\nSCREEN_SAVER=0\nFIXED_ASPECT_RATIO=\n");
    EXPECT_EQ(v.GetString("ini.Boot"), "");
    EXPECT_EQ(v.GetInt("ini.Width"), 800);
    EXPECT_EQ(v.GetInt("ini.Height"), 480);
    EXPECT_FALSE(v.GetBool("ini.Frameless"));
    EXPECT_TRUE(v.GetBool("ini.Resizable"));
    // An empty string in WINDOWS replaces; an empty boolean keeps the earlier value.
    EXPECT_EQ(v.GetString("ini.SavePath"), "");
    EXPECT_TRUE(v.GetBool("ini.FixedAspectRatio"));
    // SCREEN_SAVER has no override.
    EXPECT_TRUE(v.GetBool("ini.ScreenSaver"));
    EXPECT_EQ(v.GetString("ini.ScreenSaverTitle"), "t");
    // "UTF-8" maps to 2, while "utf8" and "Shift_JIS" both map to 0.
    EXPECT_EQ(CharsetFromSetting(v.GetString("ini.Charset")), 2);
    EXPECT_EQ(CharsetFromSetting("utf8"), 0);
    EXPECT_EQ(CharsetFromSetting("Shift_JIS"), 0);
}
