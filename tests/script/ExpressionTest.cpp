// Values, the variable store and the expression evaluator.
#include "script/QelVariables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Each store registers the single quote as a string delimiter, so the quoted literals in these
// tables read as strings; the charset picks how multibyte literals are split, and the tests here
// use 0 for Shift_JIS and 2 for UTF-8.
CQelVariables MakeStore(int charset = 0)
{
    CQelVariables v(charset);
    v.AddQuote('\'');
    return v;
}

} // namespace

// GetInt reads a leading numeric prefix while IsNumeric needs the whole text to be a number, and
// the original text is kept as given. So "12abc" gives 12 but is not numeric, and "4294967295"
// comes back as -1. Empty, "-" and "0x" count as numeric zero.
TEST(Variant, Conversions)
{
    struct Case {
        const char* text;
        int32_t number;
        bool numeric;
    };
    // Leading blanks, a '+' sign and a signed hex literal all fail IsNumeric, though "  7" and
    // "+7" still yield 7 from GetInt; "2147483648" lands on INT32_MIN.
    const Case cases[] = {
        {"12", 12, true},    {"-5", -5, true},         {"abc", 0, false},        {"12abc", 12, false},
        {"", 0, true},       {"-", 0, true},           {"0x", 0, true},          {"0x1F", 31, true},
        {"0X10", 16, true},  {"0xG", 0, false},        {"  7", 7, false},        {"+7", 7, false},
        {"-0x10", 0, false}, {"4294967295", -1, true}, {"4294967296", -1, true}, {"2147483648", INT32_MIN, true},
        {"-1-", -1, false},  {"05", 5, true},
    };
    for (const Case& c : cases) {
        CVariant v;
        v.SetString(c.text);
        EXPECT_EQ(v.GetInt(), c.number) << c.text;
        EXPECT_EQ(v.IsNumeric(), c.numeric) << c.text;
        EXPECT_TRUE(v.IsString());
        EXPECT_EQ(v.GetString(), c.text);
    }
    // A default variant holds the integer 0 and renders as "0".
    CVariant n;
    EXPECT_EQ(n.GetString(), "0");
    n.SetInt(-42);
    EXPECT_EQ(n.GetString(), "-42");
    n.SetInt(7); // the cached text must follow the new value
    EXPECT_EQ(n.GetString(), "7");
    // "9" and then "10" have different lengths, so the integer read after each SetString must come
    // from the new text.
    n.SetString("9");
    EXPECT_EQ(n.GetInt(), 9);
    n.SetString("10");
    EXPECT_EQ(n.GetInt(), 10);
}

// Arithmetic is 32-bit and truncates toward zero: -7 / 2 is -3, and -7 % 3 is -1. A sum that
// overflows wraps, and 65536 * 65536 wraps to 0. A literal out of range saturates: 99999999999
// gives 2147483647. INT32_MIN / -1 gives INT32_MIN. Malformed input and division or modulo by zero
// yield the empty string.
TEST(Compute, Expressions)
{
    struct Case {
        const char* expression;
        const char* result;
    };
    // '+' adds when both sides read as numbers ('1' + 2 is 3) and joins text otherwise ('a' + 2 is
    // "a2"). The table expects '05' == 5 to be 0 but '05' >= 5 to be 1. An escaped quote stays
    // inside the literal, and its backslash is kept in the result.
    const Case cases[] = {
        // arithmetic and precedence
        {"1 + 2 * 3", "7"},
        {"10 - 3 - 2", "5"},
        {"7 / 2", "3"},
        {"-7 / 2", "-3"},
        {"-7 % 3", "-1"},
        {"7 % -3", "1"},
        {"(1 + 2) * 3", "9"},
        {"((((1))))", "1"},
        {"2*3+4*5", "26"},
        {"1 < 2 && 2 < 1 || 1", "1"},
        {"0 || 0", "0"},
        {"3 && 0", "0"},
        {"2 >= 2", "1"},
        {"2 <= 1", "0"},
        {"3 > 2 == 1", "1"},
        {"1 == 1 != 0", "1"},
        // strings
        {"'1' + 2", "3"},
        {"'a' + 2", "a2"},
        {"1 + ''", "1"},
        {"'a' + 'b'", "ab"},
        {"'05' == 5", "0"},
        {"'05' >= 5", "1"},
        {"'x' == 'x'", "1"},
        {"'x' != 'y'", "1"},
        {"'it\\'s'", "it\\'s"},
        {"''", ""},
        {"'a b' + 1", "a b1"},
        // signs and numbers
        {"-3 * 2", "-6"},
        {"2 * -3", "-6"},
        {"+4", "4"},
        {"1 - -3", "4"},
        {"0x1F + 1", "32"},
        {"0X10", "16"},
        {"-0x10", "-16"},
        {"2147483647 + 1", "-2147483648"},
        {"99999999999", "2147483647"},
        {"-99999999999", "-2147483648"},
        {"-2147483648 / -1", "-2147483648"},
        {"-2147483648 % -1", "0"},
        {"65536 * 65536", "0"},
        // top-level ')' ends the expression; a missing ')' closes at the end
        {"1 + 2) junk", "3"},
        {"(1 + 2", "3"},
        // malformed: empty result
        {"", ""},
        {"   ", ""},
        {"()", ""},
        {"1 2", ""},
        {"f.a 'x'", ""},
        {"(1)(2)", ""},
        {"1.5", ""},
        {"1abc", ""},
        {"1 +", ""},
        {"* 2", ""},
        {"1 * * 2", ""},
        {"-f.x", ""},
        {"- (1)", ""},
        {"--3", ""},
        {"1 + 'abc", ""},
        {"'abc", ""},
        {"1 / 0", ""},
        {"1 % 0", ""},
        {"(1 / 0) + 1", ""},
        {"f.a'b'", ""},
        {")", ""},
        {"1 & 2", ""},
        {"2(3)", ""},
    };
    // A fresh store per case keeps names defined while one expression is evaluated out of the
    // next.
    for (const Case& c : cases) {
        CQelVariables v = MakeStore();
        EXPECT_EQ(v.Evaluate(c.expression), c.result) << c.expression;
    }
}

// Names are built from substitutions: f.item(f.i) evaluates f.i to 3 and looks up "f.item3". '+'
// and '-' end a name, so "f.a+1" is 6. The text "a+=b" is read as one undefined name and evaluates
// to 0, as are "!x" and "x=y".
TEST(Compute, NamesAndVariables)
{
    CQelVariables v = MakeStore();
    v.SetInt("f.a", 5);
    v.SetString("f.name", "x");
    v.SetInt("f.i", 3);
    v.SetString("f.item3", "sword");
    v.SetString("a1.b", "ab");
    v.SetString("f.n", "12");
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"f.a + 1 < 10 && f.name == 'x'", "1"},
        {"f.item(f.i)", "sword"},
        {"a(1).b", "ab"},
        {"f.item(f.i - 1 + 1) + '!'", "sword!"},
        {"f.n + 1", "13"},
        {"f.a+1", "6"},
        {"f.a-1", "4"},
        {"f.undefined == 0", "1"},
        {"a+=b", "0"},
        {"!x", "0"},
        {"x=y", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.Evaluate(c.expression), c.result) << c.expression;
    // Referring to an undefined variable defines it as the integer 0.
    ASSERT_NE(v.Find("f.undefined"), nullptr);
    // The defined value is the integer 0, not an empty string.
    EXPECT_FALSE(v.Find("f.undefined")->IsString());
    EXPECT_NE(v.Find("a+=b"), nullptr);
}

TEST(Compute, MultibyteLiteralsAndNames)
{
    // Shift_JIS: 0x83 0x5C ends in '\', 0x81 0x7C ends in '|'; neither may escape
    // the closing quote or form an operator.
    CQelVariables sjis = MakeStore(0);
    EXPECT_EQ(sjis.Evaluate("'\x83\x5C' + 'a'"), "\x83\x5C"
                                                 "a");
    EXPECT_EQ(sjis.Evaluate("'\x83\x5C' == '\x83\x5C'"), "1");
    sjis.SetString("f.\x81\x7C", "v");
    // The trail byte of the name is not taken as '|', so the "||" that follows is the operator,
    // and the name's value "v" is true.
    EXPECT_EQ(sjis.Evaluate("f.\x81\x7C|| 1"), "1");
    // "v" is not numeric, so '+' joins the texts.
    EXPECT_EQ(sjis.Evaluate("f.\x81\x7C + 1"), "v1");
    CQelVariables utf8 = MakeStore(2);
    EXPECT_EQ(utf8.Evaluate("'\xE3\x82\xBD' + 1"), "\xE3\x82\xBD"
                                                   "1");
    // A UTF-8 lead byte claims its whole sequence, even a broken one.
    EXPECT_EQ(utf8.Evaluate("'\xE3\x82\x27'"), "\xE3\x82'");
}

// 100000 levels would exhaust a recursive evaluator; here they must all succeed. An unclosed run
// of '(' is closed at the end, so the second case is 2 + 3. In the third case, a(1) reads the
// undefined a1 as 0, then a(0) reads a0 as 0, and so on outward to 0.
TEST(Compute, DeepNestingUsesNoStack)
{
    CQelVariables v = MakeStore();
    const size_t depth = 100000;
    std::string nested = std::string(depth, '(') + "1" + std::string(depth, ')');
    EXPECT_EQ(v.Evaluate(nested), "1");
    std::string unclosed = std::string(depth, '(') + "2 + 3";
    EXPECT_EQ(v.Evaluate(unclosed), "5");
    std::string names;
    for (size_t i = 0; i < depth; ++i)
        names += "a(";
    EXPECT_EQ(v.Evaluate(names + "1"), "0");
}

// Truth follows the leading integer of the text: " -2" and "3x" are true, while "abc", "00" and
// the empty string are false.
TEST(Compute, Truth)
{
    struct Case {
        const char* text;
        bool truth;
    };
    const Case cases[] = {{"1", true},    {"0", false},  {"", false}, {" -2", true},
                          {"abc", false}, {"00", false}, {"3x", true}};
    for (const Case& c : cases)
        EXPECT_EQ(CCompute::IsTrue(c.text), c.truth) << c.text;
}

// Each Take call returns the flag and clears it. Writing a value equal to the stored one, even the
// string "1" over the integer 1, raises nothing. "01" differs as text, so it raises the flag. s.
// names raise only the system flag. t., f. and "gx" without a dot raise neither flag.
TEST(QelVariables, ChangeFlags)
{
    CQelVariables v = MakeStore();
    v.SetInt("g.a", 1);
    EXPECT_TRUE(v.TakeGlobalChanged());
    EXPECT_FALSE(v.TakeGlobalChanged());
    v.SetInt("g.a", 1);
    EXPECT_FALSE(v.TakeGlobalChanged());
    v.SetString("g.a", "1");
    EXPECT_FALSE(v.TakeGlobalChanged());
    EXPECT_FALSE(v.Find("g.a")->IsString()); // an unchanged value keeps its form
    v.SetString("g.a", "01");
    EXPECT_TRUE(v.TakeGlobalChanged());
    v.SetInt("s.bgmvol", 1000);
    EXPECT_TRUE(v.TakeSystemChanged());
    EXPECT_FALSE(v.TakeGlobalChanged());
    v.SetInt("t.x", 1);
    v.SetInt("f.x", 1);
    v.SetInt("gx", 1);
    EXPECT_FALSE(v.TakeGlobalChanged());
    EXPECT_FALSE(v.TakeSystemChanged());
    // An undefined g. name read by an expression is defined, and that is a change.
    EXPECT_EQ(v.Evaluate("g.new + 1"), "1");
    EXPECT_TRUE(v.TakeGlobalChanged());
    // Reading system.dat back raises nothing.
    v.LoadString("s.loaded", "5");
    EXPECT_FALSE(v.TakeSystemChanged());
    EXPECT_EQ(v.GetInt("s.loaded"), 5);
}

// Lookups check the top scope and then the main store; lower scopes are skipped, which is why x
// reads "main" while two scopes are pushed. TopScope is null while no scope is pushed.
TEST(QelVariables, Scopes)
{
    CQelVariables v = MakeStore();
    v.SetString("x", "main");
    v.SetString("y", "main-y");
    EXPECT_EQ(v.TopScope(), nullptr);
    v.PushScope();
    v.TopScope()->SetString("x", "outer-local");
    v.PushScope();
    v.TopScope()->SetString("z", "inner-local");
    // The top scope answers first, lower scopes are never consulted.
    EXPECT_EQ(v.GetString("x"), "main");
    EXPECT_EQ(v.GetString("z"), "inner-local");
    EXPECT_EQ(v.Evaluate("z + '!'"), "inner-local!");
    // Writes always go to the main store.
    v.SetString("z", "written");
    EXPECT_EQ(v.GetString("z"), "inner-local");
    v.PopScope();
    EXPECT_EQ(v.GetString("x"), "outer-local");
    EXPECT_EQ(v.GetString("z"), "written");
    v.PopScope();
    v.PopScope(); // popping an empty stack is harmless
    EXPECT_EQ(v.GetString("x"), "main");
    // Unlike Evaluate, GetInt, GetString and Find leave an unknown name undefined.
    EXPECT_EQ(v.GetInt("nothing"), 0);
    EXPECT_EQ(v.GetString("nothing"), "");
    EXPECT_EQ(v.Find("nothing"), nullptr);
}

// Collect maps each name that starts with the prefix to its text form. An empty prefix matches all
// five names.
TEST(QelVariables, Collect)
{
    CQelVariables v = MakeStore();
    v.SetInt("s.a", 1);
    v.SetInt("g.b", 2);
    v.SetInt("t.c", 3);
    v.SetString("f.d", "x");
    v.SetInt("e", 4);
    EXPECT_EQ(v.Collect("s."), (std::map<std::string, std::string>{{"s.a", "1"}}));
    EXPECT_EQ(v.Collect("g."), (std::map<std::string, std::string>{{"g.b", "2"}}));
    EXPECT_EQ(v.Collect("").size(), 5u);
    EXPECT_TRUE(v.Collect("x.").empty());
}

// The name order is kept between calls and new names are merged into it; it must
// always equal byte order, also for names alike in their first eight bytes, names
// that are prefixes of others, high bytes and zero bytes, and in a copied store.
TEST(QelVariables, OrderedFollowsByteOrder)
{
    // The empty last round checks that the kept order survives a call that adds no names.
    const std::vector<std::vector<std::string>> rounds = {
        {"f.v10", "f.v2", "f.v1", "g.a", "f.variable_long_a", "f.variable_long", "b", "a"},
        {"f.variable_long_b", "\xE3\x81\x82", "f.v", std::string("f.v\0z", 5), std::string("f.v\0", 4), "f.v11"},
        {"c"},
        {},
    };
    CQelVariables v = MakeStore();
    std::set<std::string> expected;
    for (const auto& round : rounds) {
        for (const std::string& name : round) {
            v.SetString(name, "x");
            expected.insert(name);
        }
        std::vector<std::string> names;
        for (const auto* entry : v.Ordered())
            names.push_back(entry->first);
        // std::set orders std::string through char_traits<char>, which compares bytes as unsigned,
        // so it is the byte order the store must match.
        EXPECT_EQ(names, std::vector<std::string>(expected.begin(), expected.end()));
    }
    // The copy must rebuild its order over its own entries, so its first pointer differs from the
    // source's while its first name matches.
    const CQelVariables copy = v;
    EXPECT_EQ(copy.Ordered().size(), expected.size());
    EXPECT_EQ(copy.Ordered().front()->first, *expected.begin());
    EXPECT_NE(copy.Ordered().front(), v.Ordered().front()); // the copy's own entries
}
