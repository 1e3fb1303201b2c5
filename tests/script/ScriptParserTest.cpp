// Tokenizer behaviour, one table per concern. Scripts are raw bytes: Shift_JIS
// unless a case names another character set.
#include "ScriptTestUtil.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::CRecorder;

namespace {

struct Case {
    const char* script;
    const char* expected;
};

void RunTable(const Case* cases, size_t count, int charset = 0, bool lineTags = false)
{
    for (size_t i = 0; i < count; ++i) {
        CRecorder r(charset, lineTags);
        EXPECT_EQ(r.Run(cases[i].script), cases[i].expected) << "script: " << cases[i].script;
    }
}

} // namespace

TEST(ScriptParser, TagsAndAttributes)
{
    const Case cases[] = {
        {"[tag a b=1]", "tag(tag a= b=1)"},
        {"[tag a = 1]", "tag(tag a=1)"},
        {"[tag a ]", "tag(tag a=)"},
        {"[tag a=]", "error"},
        {"[tag a= ]x", "error text(x)"},
        {"[tag =1]", "error"},
        {"[tag =1 [x]", "error tag(x)"},
        {"[tag]", "tag(tag)"},
        {"[ tag ]", "tag(tag)"},
        {"[tag a=\"x y]z\"]", "tag(tag a=x y]z)"},
        {"[tag a=x\\ y]", "tag(tag a=x y)"},
        {"[tag a=[b]", "tag(tag a=[b)"},
        {"[tag a=1 a=2]", "tag(tag a=2)"},
        {"[tag a=\"it\\\"s\"]", "tag(tag a=it\"s)"},
        {"[tag a=\"\"]", "tag(tag a=)"},
        {"[tag a=\"x\r\ny\"]", "tag(tag a=x\ny)"},
        {"[tag\n a=1\n]", "tag(tag a=1)"},
        {"[tag a b = \"c\"]", "tag(tag a= b=c)"},
        {"[ta\\]g]", "tag(ta]g)"},
        {"[tag a=1]]", "tag(tag a=1) text(])"},
        {"text[r]more", "head text(text) tag(r) text(more)"},
        {"a@b", "head text(a) tag(@) text(b)"},
        {"\\[x]", "head tag(x)"},
        {"ab\\[x]", "head text(ab[x])"},
        // Malformed: each abandons the tag with one error and scanning goes on.
        {"[]x", "error text(x)"},
        {"[[x]", "error tag(x)"},
        {"[tag a [b]", "error tag(b)"},
        {"[tag a=\"open", "error"},
        {"[tag", "error"},
        {"[tag a=x\\", "error"},
        {"[tag a", "error"},
    };
    RunTable(cases, std::size(cases));
}

// Trail bytes 0x5C ('\'), 0x5B ('['), 0x5D (']') and 0x40 ('@') inside Shift_JIS
// characters must never act as delimiters. Every case here breaks if a scan
// looks at a trail byte on its own.
TEST(ScriptParser, MultibyteTrailBytes)
{
    const Case sjis[] = {
        {"\x83\x5C[r]", "head text(\x83\x5C) tag(r)"},
        {"\x81\x5Bx\n", "head text(\x81\x5Bx) end"},
        {"\x83\x40"
         "b",
         "head text(\x83\x40"
         "b)"},
        {"a\\\x83\x5C", "head text(a\x83\x5C)"},
        {"[tag a=\x83\x5C]", "tag(tag a=\x83\x5C)"},
        {"[tag a=\"\x83\x5C\"]", "tag(tag a=\x83\x5C)"},
        {"[tag a=\x81\x5D b=1]", "tag(tag a=\x81\x5D b=1)"},
        {"[\x83\x5C]", "tag(\x83\x5C)"},
        {"[tag \x83\x5C=1]", "tag(tag \x83\x5C=1)"},
        {"*\x83\x5C\n", "label(\x83\x5C)"},
        // An odd lead byte at the very end never reads past the terminator.
        {"ab\x83", "head text(ab\x83)"},
        {"[tag a=\x83", "error"},
    };
    RunTable(sjis, std::size(sjis), 0);

    const Case lineTagSjis[] = {
        {"bg \x83\x5C,1\n", "line(bg|\x83\x5C|1)"},
        {"\x82\xA0x\n", "head text(\x82\xA0x) end"},
    };
    RunTable(lineTagSjis, std::size(lineTagSjis), 0, true);

    // The same bytes mean different things in each character set.
    const Case utf8[] = {
        {"\xE3\x81\x82[r]", "head text(\xE3\x81\x82) tag(r)"},
        {"[tag a=\"\xE3\x83\xBC\"]", "tag(tag a=\xE3\x83\xBC)"},
        {"\xF0\x9F\x98\x80@", "head text(\xF0\x9F\x98\x80) tag(@)"},
    };
    RunTable(utf8, std::size(utf8), 2);
    CRecorder r0(0);
    EXPECT_EQ(r0.Run("\xE3\x81\x82[r]"), "head text(\xE3\x81\x82[r])");
    const Case euc[] = {
        {"\xA4\xA2[r]", "head text(\xA4\xA2) tag(r)"},
    };
    RunTable(euc, std::size(euc), 1);
}

TEST(ScriptParser, CommentsLabelsAndBlankLines)
{
    const Case cases[] = {
        {"*start ; note\n", "label(start ; note)"},
        {"*lbl\r\n", "label(lbl)"},
        {"*\nx", "head text(x)"},
        {"*last", "label(last)"},
        {"; comment\nx", "head text(x)"},
        {"// c\n[a]", "tag(a)"},
        {"/* a\nb */[x]", "tag(x)"},
        {"[a];c\n[b]", "tag(a) tag(b)"},
        {"[a]*lbl\n", "tag(a) label(lbl)"},
        {"x/y;z*w", "head text(x/y;z*w)"},
        {"/x", "head text(/x)"},
        {"\\*notlabel", "head text(*notlabel)"},
        {"\\;x", "head text(;x)"},
        {"\\ x", "head text( x)"},
        {"\n\n", "blank blank"},
        {"  \t\n", "blank"},
        {"; c\n\n", "blank"},
        {"@\n", "tag(@)"},
        {"a@\n", "head text(a) tag(@) end"},
        {"a\n\nb", "head text(a) end blank head text(b)"},
    };
    RunTable(cases, std::size(cases));
    // An unterminated comment swallows the rest but says so.
    CRecorder r(0);
    std::string out = r.Run("[a]/* open [b]");
    EXPECT_EQ(out.rfind("tag(a) error:", 0), 0u) << out;
}

TEST(ScriptParser, RawContentTags)
{
    const Case cases[] = {
        {"[lua]a = \"[x]\" [/lu] [/lua]", "tag(lua script=a = \"[x]\" [/lu] )"},
        {"[lua n=1]x\r\ny[/lua]z", "tag(lua n=1 script=x\ny) text(z)"},
        {"[lua][/lua]", "tag(lua script=)"},
        {"[lua]\\[/lua]", "tag(lua script=\\)"},
        {"[/lua]", "tag(/lua)"},
        // A Shift_JIS trail byte '[' never starts the closing tag.
        {"[lua]\x83\x5B/lua][/lua]", "tag(lua script=\x83\x5B/lua])"},
    };
    for (const Case& c : cases) {
        CRecorder r(0);
        r.AddRawTag("lua");
        EXPECT_EQ(r.Run(c.script), c.expected) << "script: " << c.script;
    }
    CRecorder open(0);
    open.AddRawTag("lua");
    std::string out = open.Run("[lua]never closed");
    EXPECT_EQ(out.rfind("error:", 0), 0u) << out;
}

TEST(ScriptParser, LineTags)
{
    const Case noPrefix[] = {
        {"bg black, 500\n", "line(bg|black|500)"},
        {"bg black, 500", "line(bg|black|500)"},
        {"bg\n", "line(bg)"},
        {"bg", "line(bg)"},
        {"bg a,,b\n", "line(bg|a||b)"},
        {"bg a,\n", "line(bg|a|)"},
        {"bg a,", "line(bg|a)"},
        {"bg \n", "line(bg|)"},
        {"bg a\\,b\n", "line(bg|a,b)"},
        {"bg  a ,\tb\n", "line(bg|a |b)"},
        {"bg a\r\n", "line(bg|a)"},
        {" bg x\n", "line(bg|x)"},
        {"\\bg x", "head text(bg x)"},
        {"[bg]", "tag(bg)"},
        {"hello\nworld\n", "line(hello) line(world)"},
        {"x [r]\n", "line(x|[r])"},
    };
    RunTable(noPrefix, std::size(noPrefix), 0, true);

    const Case prefixed[] = {
        {"#bg black\n", "line(bg|black)"},
        {"bg black\n", "head text(bg black) end"},
        {"#\nx", "head text(x)"},
        {"# bg", "text(bg)"},
        {"x #bg\n", "head text(x #bg) end"},
    };
    for (const Case& c : prefixed) {
        CRecorder r(0, true);
        r.SetLineTag(true, '#');
        EXPECT_EQ(r.Run(c.script), c.expected) << "script: " << c.script;
    }
}

// Elements record the line counter when they are completed: an element ending
// at a line feed records the following line, a tag the line of its ']'.
TEST(ScriptParser, LineCounting)
{
    CRecorder r(0);
    r.AddRawTag("lua");
    EXPECT_EQ(r.Run("a\nb[x\n]\n*l\n", true), "head@1 text(a)@2 end@2 head@2 text(b)@2 tag(x)@3 label(l)@5");
    EXPECT_EQ(r.Run("/*\n\n*/[a]\n[b a=\"\n\"][lua]\n\n[/lua]\n;c\nt", true),
              "tag(a)@3 tag(b a=\n)@5 tag(lua script=\n\n)@7 head@9 text(t)@9");
    EXPECT_EQ(r.GetLine(), 0);
    CRecorder l(0, true);
    EXPECT_EQ(l.Run("bg a\nbg\n", true), "line(bg|a)@2 line(bg)@3");
}

namespace {

// Records, for each callback, the line the element began on and the line the
// scan had reached ("tag@began/reached"), and names each error by its kind.
class CStarts : public CScriptParser {
public:
    explicit CStarts(bool lineTags = false) : CScriptParser(0)
    {
        SetLineTag(lineTags, 0);
        AddRawTag("lua");
    }

    std::string Run(const std::string& script)
    {
        m_out.clear();
        Parse(script.c_str());
        return m_out;
    }

protected:
    void OnText(const std::string&) override { Add("text"); }
    void OnLabel(const std::string&) override { Add("label"); }
    void OnTag(const std::string& name, const Attributes&) override { Add(name); }
    void OnLineTag(const std::string&, const Arguments&) override { Add("line"); }
    void OnError(const std::string&) override
    {
        static const char* const kKinds[] = {"none",  "open",    "cut", "noname",  "noattr", "novalue",
                                             "quote", "comment", "raw", "nesting", "budget"};
        Add(kKinds[GetErrorKind()]);
    }

private:
    void Add(const std::string& event)
    {
        m_out += (m_out.empty() ? "" : " ") + event + "@" + std::to_string(GetElementLine()) + "/"
                 + std::to_string(GetLine());
    }

    std::string m_out;
};

} // namespace

// Where an element began is told apart from where the scan reached when it was
// reported (the engine's block line, unchanged), so a tag, quote, comment or raw
// block left open is placed at its start; each error says what it is about.
TEST(ScriptParser, ElementLinesAndErrorKinds)
{
    const Case cases[] = {
        {"a\n[x\n]\n*l\n", "text@1/2 x@2/3 label@4/5"},
        {"t\\\nu@", "text@1/2 @@2/2"},
        {"[jump\nlabel=a\ntext\n[r]", "cut@1/4 r@4/4"},
        {"\n[tag a=\"x\n\ny", "quote@2/4"},
        {"[t\na=1", "open@1/2"},
        {"[]", "noname@1/1"},
        {"[t\n=1]", "noattr@1/2"},
        {"[t a=\n]", "novalue@1/2"},
        {"x\n/* a\n\n", "text@1/2 comment@2/4"},
        {"\n[lua]\nx=1\n", "raw@2/4"},
        {"[lua]\nx=1\n[/lua]", "lua@1/3"},
    };
    for (const Case& c : cases) {
        CStarts parser;
        EXPECT_EQ(parser.Run(c.script), c.expected) << "script: " << c.script;
    }
    EXPECT_EQ(CStarts(true).Run("bg a\nbg b"), "line@1/2 line@2/2");
}

namespace {

// Inserts a fragment at every line end, the way the tag configuration does.
class CInserting : public CRecorder {
public:
    std::string fragment;
    CInserting() : CRecorder(0) {}

protected:
    void OnLineEnd(const char* p, size_t offset) override
    {
        CRecorder::OnLineEnd(p, offset);
        ParseFragment(fragment);
    }
    void OnLineHead(const char* p) override
    {
        CRecorder::OnLineHead(p);
        ParseFragment(headFragment);
    }

public:
    std::string headFragment;
};

} // namespace

TEST(ScriptParser, NestedParseKeepsOuterScanAndLines)
{
    CInserting r;
    r.fragment = "[l]\n[r]";
    EXPECT_EQ(r.Run("a\nb\n", true),
              "head@1 text(a)@2 end@2 tag(l)@2 tag(r)@3 head@2 text(b)@3 end@3 tag(l)@3 tag(r)@4");

    // A fragment that inserts itself again stops at the nesting limit with a
    // message instead of recursing without end.
    CInserting loop;
    loop.headFragment = "x";
    std::string out = loop.Run("abc\n");
    EXPECT_NE(out.find("error:"), std::string::npos);
    EXPECT_NE(out.find("text(abc)"), std::string::npos);
}

TEST(ScriptParser, LargeInputsStayIterative)
{
    // Fifty megabytes of one text line, of tags and of an open tag: every state
    // loops, none recurses, so none of these can exhaust the stack.
    std::string big(50u << 20, 'a');
    CRecorder r(0);
    std::string out = r.Run(big);
    EXPECT_EQ(out.size(), big.size() + 11);

    std::string brackets(1u << 20, '[');
    struct CCounter : CScriptParser {
        size_t errors = 0;
        void OnError(const std::string&) override { ++errors; }
    } counter;
    counter.Parse(brackets.c_str());
    EXPECT_EQ(counter.errors, brackets.size());
}
