/*
 * Runs scripts of var tags in a harness that serves main.iet and any data files, then reads the
 * variables back as strings. An array result is stored as name.0, name.1 and so on, with name.size
 * holding the count. The tests check that data takes precedence over system, the results of the
 * string, hash, file, random and font functions, and that a call with bad input leaves its
 * variable as it was and logs a message.
 */
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;
using quorvel::test::CScriptHarness;

TEST(VarTag, AssignmentAndFunctions)
{
    CScriptHarness h({
        {"main.iet",
         "[var name=f.a data=abc][var name=f.b data=$1+2][var name=f.c data=x system=length source=abcd]"
         "[var name=f.p system=find string=c source=abcd][var name=f.q system=find string=z source=abcd]"
         "[var name=f.s system=substr source=abcdef position=2 length=3]"
         "[var name=f.t data=keep][var name=f.t system=substr source=abcdef position=4 length=3]"
         "[var name=f.arr system=explode source=\"a\\\\,b,c\"][var name=f.joined system=implode source=f.arr "
         "delimiter=-]"
         "[var name=f.e system=explode source=\"a,,b\"][var name=f.f system=explode source=\"a,b,\"]"
         "[var name=f.u system=url_encode source=\"a b&c\"][var name=f.b64 system=base64_encode source=abc]"
         "[var name=f.h system=hmac_sha1_base64 key=0123456789012345678 message=m]"
         "[var name=f.h2 system=hmac_sha1_base64 key=01234567890123456789 message=m]"
         "[var name=f.os system=os][var name=f.len system=length source=あい]"
         "[var name=f.crc system=file_crc file=empty.bin][var name=f.crc2 system=file_crc file=empty.bin zerox=1 "
         "caps=1]"
         "[var name=f.crc3 system=file_crc file=check.txt caps=1][var name=f.crc4 system=file_crc file=missing.bin]"
         "[var name=f.ex system=file_exist file=check.txt][var name=f.nx system=file_exist file=nope.txt]"
         "[var name=f.arr2 system=array][var name=f.v system=var_exist target=f.a][var name=f.w system=var_exist "
         "target=f.zz]"
         "[var name=f.tm system=file_update_time file=nope.txt noexist=none]"
         "[var name=f.utf system=to_utf8 source=abc]"},
        {"empty.bin", ""},
        {"check.txt", "123456789"},
    });
    h.Run();
    EXPECT_EQ(h.Var("f.a"), "abc");
    EXPECT_EQ(h.Var("f.b"), "3");
    EXPECT_EQ(h.Var("f.c"), "x"); // data wins over system
    // Positions are zero-based: c is at 2 in abcd, and a missing string gives -1.
    EXPECT_EQ(h.Var("f.p"), "2");
    EXPECT_EQ(h.Var("f.q"), "-1");
    EXPECT_EQ(h.Var("f.s"), "cde");
    // Position 4 plus length 3 is 7, past the 6 of abcdef, so f.t keeps its earlier value and the
    // error is logged.
    EXPECT_EQ(h.Var("f.t"), "keep");
    EXPECT_TRUE(
        h.LogHas("main.iet(1): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。"));
    EXPECT_EQ(h.Var("f.arr.size"), "2");
    // The escaped comma stays inside the first element instead of splitting it.
    EXPECT_EQ(h.Var("f.arr.0"), "a,b");
    EXPECT_EQ(h.Var("f.arr.1"), "c");
    EXPECT_EQ(h.Var("f.joined"), "a,b-c");
    // An empty middle item counts, so "a,,b" has 3 items; a trailing comma adds none, so "a,b,"
    // has 2.
    EXPECT_EQ(h.Var("f.e.size"), "3");
    EXPECT_EQ(h.Var("f.f.size"), "2");
    EXPECT_EQ(h.Var("f.u"), "a%20b%26c");
    EXPECT_EQ(h.Var("f.b64"), "YWJj");
    // A 19-character key gives an empty result. With 20 characters, the 20-byte SHA-1 digest
    // encodes to 28 base64 characters.
    EXPECT_EQ(h.Var("f.h"), "");
    EXPECT_EQ(h.Var("f.h2").size(), 28u);
    EXPECT_EQ(h.Var("f.os"), "windows");
    // あい is 2 characters of 3 UTF-8 bytes each.
    EXPECT_EQ(h.Var("f.len"), "6"); // bytes, not characters
    EXPECT_EQ(h.Var("f.crc"), "0");
    // zerox adds the 0x prefix and caps uses upper-case hex. A missing file gives an empty value.
    EXPECT_EQ(h.Var("f.crc2"), "0x0");
    // CBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(h.Var("f.crc3"), "CBF43926");
    EXPECT_EQ(h.Var("f.crc4"), "");
    EXPECT_EQ(h.Var("f.ex"), "1");
    EXPECT_EQ(h.Var("f.nx"), "0");
    EXPECT_EQ(h.Var("f.arr2.size"), "0");
    EXPECT_EQ(h.Var("f.v"), "1");
    EXPECT_EQ(h.Var("f.w"), "0");
    // noexist supplies the value when the file is absent.
    EXPECT_EQ(h.Var("f.tm"), "none");
    EXPECT_EQ(h.Var("f.utf"), "abc");
}

TEST(VarTag, RandomStaysInRange)
{
    std::string script;
    for (int i = 0; i < 50; ++i)
        script += "[var name=f.r" + std::to_string(i) + " system=random min=1 max=6]";
    // Without bounds the result falls in 0..65535. When min is greater than max, the result is
    // min, 5.
    script += "[var name=f.raw system=random][var name=f.zero system=random min=5 max=4]";
    CScriptHarness h({{"main.iet", script}});
    h.Run();
    for (int i = 0; i < 50; ++i) {
        int v = std::stoi(h.Var("f.r" + std::to_string(i)));
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 6);
    }
    int raw = std::stoi(h.Var("f.raw"));
    EXPECT_GE(raw, 0);
    EXPECT_LE(raw, 65535);
    EXPECT_EQ(h.Var("f.zero"), "5");
}

TEST(VarTag, FileUpdateTimeFormatsTheSaveFolderFile)
{
    CScriptHarness h(
        {{"main.iet", "[var name=f.t system=file_update_time file=save.dat format=yyyy]"}, {"save.dat", "x"}});
    h.Run();
    // The four-digit year from format=yyyy is checked only by its length and its first two digits.
    EXPECT_EQ(h.Var("f.t").size(), 4u);
    EXPECT_EQ(h.Var("f.t").substr(0, 2), "20");
}

TEST(VarTag, EverySystemFunctionAnswers)
{
    // Each function with attributes under which it writes its result; an array
    // answers with name.size.
    const std::pair<const char*, const char*> functions[] = {
        {"var_exist", "target=f.r0"},
        {"array", ""},
        {"random", "min=1 max=2"},
        {"length", "source=ab"},
        {"find", "string=b source=ab"},
        {"substr", "source=abc position=1 length=1"},
        {"explode", "source=a,b"},
        {"implode", "source=f.r6"},
        {"to_utf8", "source=a"},
        {"url_encode", "source=a"},
        {"base64_encode", "source=a"},
        {"hmac_sha1_base64", "key=01234567890123456789 message=m"},
        {"unixtime", ""},
        {"os", ""},
        {"screen_width", ""},
        {"screen_height", ""},
        {"fullscreen", ""},
        {"get_message_tags", "id=\"\""},
        {"get_layer_info", ""},
        {"get_sound_info", ""},
        {"file_exist", "file=main.iet"},
        {"file_update_time", "file=main.iet"},
        {"file_crc", "file=main.iet"},
        {"get_font", ""},
    };
    std::string script = "[var name=f.start data=1]text"; // a line starting with a letter is a line tag
    for (size_t i = 0; i < std::size(functions); ++i)
        script +=
            "[var name=f.r" + std::to_string(i) + " system=" + functions[i].first + " " + functions[i].second + "]";
    CScriptHarness h({{"main.iet", script}});
    h.Run();
    for (size_t i = 0; i < std::size(functions); ++i) {
        std::string name = "f.r" + std::to_string(i);
        // A function passes when the scalar is non-empty or, for an array result, when name.size
        // is set.
        EXPECT_TRUE(!h.Var(name).empty() || !h.Var(name + ".size").empty()) << functions[i].first;
    }
}

TEST(VarTag, FontListIsSortedJapaneseFamiliesWithVerticalNamesApart)
{
    CScriptHarness h(
        {{"main.iet", "[var name=f.p system=get_font][var name=f.v system=get_font vertical=1]"
                      "[var name=f.z system=get_font vertical=0][var name=f.m system=get_font monospace=1]"}});
    h.Run();
    // Reads name.size and then each item name.0 to name.(size - 1).
    auto list = [&](const std::string& name) {
        std::vector<std::string> items;
        int n = std::stoi(h.Var(name + ".size"));
        for (int i = 0; i < n; ++i)
            items.push_back(h.Var(name + "." + std::to_string(i)));
        return items;
    };
    std::vector<std::string> plain = list("f.p"), vertical = list("f.v"), mono = list("f.m");
    ASSERT_FALSE(plain.empty()); // the pinned test fonts cover Japanese
    EXPECT_EQ(list("f.z"), plain);
    EXPECT_TRUE(std::is_sorted(plain.begin(), plain.end()));
    // Sorted with no equal neighbours means each name appears once, in ascending order.
    EXPECT_EQ(std::adjacent_find(plain.begin(), plain.end()), plain.end());
    ASSERT_EQ(vertical.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NE(plain[i][0], '@');
        // The vertical list holds each plain name with @ in front, in the same order.
        EXPECT_EQ(vertical[i], "@" + plain[i]);
    }
    for (const std::string& name : mono)
        EXPECT_NE(std::find(plain.begin(), plain.end(), name), plain.end()) << name;
}
