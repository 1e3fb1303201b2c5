// Blocks built from scripts: required attributes, line tags through the tag
// configuration, and the '&' directives. Scripts are Shift_JIS bytes.
#include "ScriptTestUtil.h"

#include "script/QelVariables.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::RenderBlocks;

namespace {

// expected is the RenderBlocks text: "G:" for a tag, "T:" for text, "L:" for a label and "E:" for
// an error.
struct Case {
    const char* tagIni; // null: no tag configuration
    const char* script;
    const char* expected;
};

// ini outlives the parse because parser shares its scope; its address is passed only when a
// configuration was given. withLines appends each block's line as "@n".
std::string Blocks(const char* tagIni, const std::string& script, int charset = 0, bool withLines = false)
{
    std::string ini = tagIni ? tagIni : "";
    CQelParser parser(charset, tagIni ? &ini : nullptr);
    parser.Parse(script.c_str());
    return RenderBlocks(parser.Blocks(), charset, withLines);
}

void RunTable(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(Blocks(cases[i].tagIni, cases[i].script), cases[i].expected) << "script: " << cases[i].script;
}

// The configuration mixes CRLF and LF line ends, a ';' comment and spaces around '='. [bg] maps
// argument positions 0 and 1 to file and time. [half] leaves position 1 without a name, so a
// second argument is refused.
const char* kBgIni = "; line tags\r\n[bg]\r\n0=file\r\n1=time\r\n[lyc]\n0 = id\n[half]\n0=a\n1=\n";

} // namespace

// A missing required attribute becomes one error block naming the tag and the attribute, and
// unknown tags pass through. A line tag is checked too: lyc's configuration gives only id, so file
// is missing.
TEST(QelParser, RequiredAttributes)
{
    const Case cases[] = {
        {nullptr, "[lyc id=bg]", "E:REQ(lyc,file)"},
        {nullptr, "[lyc id=bg file=x]", "G:lyc{file=x,id=bg}"},
        {nullptr, "[lyc file=x]", "E:REQ(lyc,id)"},
        {nullptr, "[slider x=1 id=2]", "E:REQ(slider,y)"},
        {nullptr, "[setonrollout]", "E:REQ(setonrollout,id)"},
        {nullptr, "[if estimate=\"1\"][/if]", "G:if{estimate=1} G:/if"},
        {nullptr, "[var]", "E:REQ(var,name)"},
        {nullptr, "[calllua function=]", "E:BAD"},
        {nullptr, "[calllua function]", "G:calllua{function=}"},
        {nullptr, "[unknowntag]", "G:unknowntag"},
        {nullptr, "[&linetag]", "E:REQ(&linetag,allow)"},
        {nullptr, "[&autoinsert]", "E:REQ(&autoinsert,target)"},
        {kBgIni, "lyc bg\n", "E:REQ(lyc,file)"},
    };
    RunTable(cases, std::size(cases));
}

// Without a configuration, a line with arguments is an error but a bare word still becomes a tag.
// Extra arguments, or a tag the configuration lacks, give NOCONF. With prefix '#' only prefixed
// lines are line tags, and an empty prefix reads every line as one. allow=0 turns lines into text,
// yet labels and bracket tags still parse; "abc" does not allow either.
TEST(QelParser, LineTagsAndTagConfiguration)
{
    const Case cases[] = {
        {nullptr, "bg black\n", "E:NOINI"},
        {nullptr, "hello\n", "G:hello"},
        {kBgIni, "bg black, 500\n", "G:bg{file=black,time=500}"},
        {kBgIni, "bg black, 500, 3\n", "E:NOCONF"},
        {kBgIni, "fg black\n", "E:NOCONF"},
        {kBgIni, "half 1, 2\n", "E:NOCONF"},
        {kBgIni, "half 1\n", "G:half{a=1}"},
        {kBgIni, "bg \x83\x5C\x83\x5C, 1\n", "G:bg{file=\x83\x5C\x83\x5C,time=1}"},
        {kBgIni, "[&linetag allow=1 prefix=#]\n#bg black, 500\nbg black\n", "G:bg{file=black,time=500} T:bg black"},
        {kBgIni, "[&linetag allow=1 prefix=\"\"]\nbg black\n", "G:bg{file=black}"},
        {kBgIni, "[&linetag allow=0]\nbg black\n*l\n[x]\n", "T:bg black L:l G:x"},
        {kBgIni, "[&linetag allow=abc]\nbg black\n", "T:bg black"},
    };
    RunTable(cases, std::size(cases));

    // Directives hold for the rest of one file: a new parser starts with line
    // tags allowed again.
    EXPECT_EQ(Blocks(kBgIni, "[&linetag allow=0]\nbg x\n"), "T:bg x");
    EXPECT_EQ(Blocks(kBgIni, "bg x\n"), "G:bg{file=x}");
}

TEST(QelParser, InsertionDirectives)
{
    // Line tags are switched off first so that plain lines stay text blocks.
    const char* off = "[&linetag allow=0]\n";
    // lineend inserts after each text line but not after a tag-only line. A later autoinsert
    // without a command drops the insertion. An unknown target inserts nothing. A bad scpsupport
    // mode, or a char without a mode, gives SCPMODE. An unknown '&' directive, or a bare "&",
    // gives UNKNOWN.
    const Case cases[] = {
        {nullptr, "[&autoinsert target=lineend command=\"[l][r]\"]\nabc\ndef\n", "T:abc G:l G:r T:def G:l G:r"},
        {nullptr, "[&autoinsert target=lineend command=\"[l]\"]\n[x]\n", "G:x"},
        {nullptr, "[&autoinsert target=lineend command=\"[l]\"]\na@\n", "T:a G:@ G:l"},
        {nullptr, "[&autoinsert target=lineend command=\"[l]\"][&autoinsert target=lineend]\na\n", "T:a"},
        {nullptr, "[&autoinsert target=linehead command=\"[cm]\"]\n\x82\xA0\n", "G:cm T:\x82\xA0"},
        {nullptr, "[&autoinsert target=blankline command=\"[p]\"]\n\n\n[x]", "G:p G:p G:x"},
        {nullptr, "[&autoinsert target=sideways command=\"[p]\"]\n\n", ""},
        {nullptr,
         "[&scpsupport mode=add command=\"[l]\"][&scpsupport mode=add char=\x81\x76 command=\"[p]\"]\n"
         "\x82\xA0\x81\x76\n\x82\xA2\n",
         "T:\x82\xA0\x81\x76 G:p T:\x82\xA2 G:l"},
        {nullptr, "[&scpsupport mode=addsp char=\x83\x5C command=\"[p]\"]\n\x83\x5C\n\x83\x5D\n",
         "T:\x83\x5C G:p T:\x83\x5D"},
        {nullptr, "[&scpsupport mode=add command=\"[l]\"][&scpsupport]\n\x82\xA0\n", "T:\x82\xA0"},
        {nullptr, "[&scpsupport mode=add command=\"[l]\"][&scpsupport mode=init]\n\x82\xA0\n", "T:\x82\xA0"},
        {nullptr, "[&scpsupport mode=bad]", "E:SCPMODE"},
        {nullptr, "[&scpsupport char=x]", "E:SCPMODE"},
        {nullptr, "[&foo]", "E:UNKNOWN"},
        {nullptr, "[&]", "E:UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blocks(c.tagIni, std::string(off) + c.script), c.expected) << "script: " << c.script;
}

TEST(QelParser, InsertedBlocksTakeTheCurrentLine)
{
    EXPECT_EQ(Blocks(nullptr, "[&linetag allow=0][&autoinsert target=lineend command=\"[l]\"]\na\n\nb[x]\n", 0, true),
              "T:a@3 G:l@3 T:b@4 G:x@4");
}

TEST(QelParser, LuaBlocksAndErrorsKeepTheirPlace)
{
    // Raw content keeps brackets and partial closing tags. An unclosed [lua] gives RAWOPEN.
    // "[a=1]" is a tag of that name. After the error for "[x =1]" the scan goes on to [b].
    const Case cases[] = {
        {nullptr, "[lua]a = \"[x]\" [/lu] [/lua]", "G:lua{script=a = \"[x]\" [/lu] }"},
        {nullptr, "[lua]x", "E:RAWOPEN"},
        {nullptr, "[a=1][b]", "G:a=1 G:b"},
        {nullptr, "[x =1][b]", "E:BAD G:b"},
    };
    RunTable(cases, std::size(cases));
}

TEST(QelParser, MessagesFollowTheCharacterSet)
{
    // In a UTF-8 game the messages are UTF-8; the tag name is joined as written.
    EXPECT_EQ(Blocks(nullptr, "[lyc id=1]", 2), "E:REQ(lyc,file)");
    // The parser is used directly to read the error block's own name, which in a UTF-8 game is
    // UTF-8 text.
    CQelParser parser(2, nullptr);
    parser.Parse("[tag a=]");
    ASSERT_EQ(parser.Blocks().size(), 1u);
    EXPECT_EQ(parser.Blocks()[0].name, "不正なタグです。");
}

// A '$' value carries its Shift_JIS or UTF-8 literal through the tag parser into
// the evaluator intact: neither stage may treat a trail byte as '\', '[' or ']'.
TEST(QelParser, ExpressionLiteralsSurviveTheParser)
{
    struct Case {
        int charset;
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {0, "[var name=f.s data=\"$'\x83\x5C' + '\x95\x5C'\"]", "\x83\x5C\x95\x5C"},
        {0, "[var name=f.s data=$'\x81\x5B\x81\x5D']", "\x81\x5B\x81\x5D"},
        {0, "[var name=f.s data=\"$'\x83\x5C' == '\x83\x5C'\"]", "1"},
        {2, "[var name=f.s data=\"$'\xE3\x82\xBD' + '\xE8\xA1\xA8'\"]", "\xE3\x82\xBD\xE8\xA1\xA8"},
    };
    for (const Case& c : cases) {
        CQelParser parser(c.charset, nullptr);
        parser.Parse(c.script);
        ASSERT_EQ(parser.Blocks().size(), 1u) << c.script;
        // The tag parser keeps the leading '$', so only the text after it is evaluated, by a store
        // with the script's charset and the same quote.
        const std::string& data = parser.Blocks()[0].Get("data");
        ASSERT_EQ(data.substr(0, 1), "$");
        CQelVariables vars(c.charset);
        vars.AddQuote('\'');
        EXPECT_EQ(vars.Evaluate(data.substr(1)), c.result) << c.script;
    }
}

// A fragment that inserts several copies of itself would multiply the work at
// every level; the scan refuses further insertions once they outweigh the file.
TEST(QelParser, SelfMultiplyingInsertionsStayBounded)
{
    // Each of the 200 inserted lines ends with a line end that would insert the fragment again,
    // which multiplies the work by 200 at every level. The test asks only for at least one error
    // and fewer than two million blocks.
    std::string fragment;
    for (int i = 0; i < 200; ++i)
        fragment += "x\n";
    std::string script = "[&linetag allow=0][&autoinsert target=lineend command=\"" + fragment + "\"]\nabc\n";
    CQelParser parser(0, nullptr);
    parser.Parse(script.c_str());
    size_t errors = 0;
    for (const CScriptBlock& b : parser.Blocks())
        errors += b.kind == CScriptBlock::KIND_ERROR;
    EXPECT_GE(errors, 1u);
    EXPECT_LT(parser.Blocks().size(), 2000000u);
}
