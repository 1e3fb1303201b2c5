// The tag reference (interpreter/TagReference.h) against the interpreter it
// describes: every tag the interpreter runs has an entry and every entry is a tag
// it runs, the attributes the parser requires are marked required, the attributes
// the tag code reads are listed, every example parses into its tag, and the
// committed docs/tags.md is what the generator writes now.
#include "common/FileBytes.h"
#include "interpreter/MainScript.h"
#include "interpreter/TagReference.h"
#include "interpreter/TagReferenceMarkdown.h"
#include "script/QelParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

using namespace quorvel;

namespace {

// Root of the source tree, so the tests can read the committed docs and the tag code's .cpp files.
const std::filesystem::path kSource = QUORVEL_SOURCE_DIR;

// The blocks a line of script parses into, as a game without tag.ini parses it.
std::vector<CScriptBlock> Parse(const std::string& text)
{
    CQelParser parser(2, nullptr);
    parser.Parse(text.c_str());
    return parser.TakeBlocks();
}

// Names in a that b lacks, in a's sorted order: with a={x,y} and b={y} the result is {x}.
std::set<std::string> Difference(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> out;
    for (const std::string& x : a)
        if (!b.count(x))
            out.insert(x);
    return out;
}

// Names joined by single spaces, so an empty set gives "" and an EXPECT_EQ against "" prints the
// offending names when it fails.
std::string Join(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

// The first line where two texts differ, for a message that says where to look.
std::string FirstDifference(const std::string& committed, const std::string& generated)
{
    std::istringstream a(committed), b(generated);
    std::string la, lb;
    // Both texts are read line by line in step until one line differs or both run out.
    for (int line = 1;; ++line) {
        const bool hasA = static_cast<bool>(std::getline(a, la));
        const bool hasB = static_cast<bool>(std::getline(b, lb));
        // Both texts ended with no differing line, so they differ only in something getline hides,
        // such as a final newline that one has and the other lacks.
        if (!hasA && !hasB)
            return "the texts differ only in line endings";
        // A text that ends first shows "<end>", so a missing or extra line is reported at its
        // number.
        if (!hasA || !hasB || la != lb)
            return "line " + std::to_string(line) + ": committed \"" + (hasA ? la : "<end>") + "\", generated \""
                   + (hasB ? lb : "<end>") + "\"";
    }
}

} // namespace

TEST(TagReference, CommittedDocumentIsTheGeneratedOne)
{
    std::ostringstream generated;
    WriteTagsMarkdown(generated);
    const std::string committed = test::ReadBytes(kSource / "docs" / "tags.md");
    // Comparing with == inside EXPECT_TRUE keeps the failure message to the first difference
    // rather than printing both whole documents.
    EXPECT_TRUE(committed == generated.str())
        << "docs/tags.md is not what the tag reference says now; regenerate it with `make docs` (or "
           "build/quorvel-reference --tags-markdown > docs/tags.md) and commit it. First difference: "
        << FirstDifference(committed, generated.str());
}

TEST(TagReference, CoversExactlyTheTagsAndFunctionsTheInterpreterRuns)
{
    // Built with null arguments only to ask which tag and var function names it registers.
    CMainScript script(nullptr, nullptr);
    const std::vector<std::string> registered = script.TagNames();
    const std::set<std::string> tags(registered.begin(), registered.end());
    std::set<std::string> entries;
    // insert().second is false for a name already seen, which catches duplicate entries that the
    // set alone would hide.
    for (const STagEntry& e : TagReference())
        EXPECT_TRUE(entries.insert(e.name).second) << "two entries for " << e.name;
    // Checked in both directions, and each difference must be empty.
    EXPECT_EQ(Join(Difference(tags, entries)), "") << "tags the interpreter runs without an entry";
    EXPECT_EQ(Join(Difference(entries, tags)), "") << "entries of tags the interpreter does not run";

    const std::vector<std::string> functionNames = script.VarFunctionNames();
    const std::set<std::string> functions(functionNames.begin(), functionNames.end());
    std::set<std::string> documented;
    for (const SVarFunctionEntry& f : VarFunctionReference())
        EXPECT_TRUE(documented.insert(f.name).second) << "two entries for the var function " << f.name;
    EXPECT_EQ(Join(Difference(functions, documented)), "") << "var functions without an entry";
    EXPECT_EQ(Join(Difference(documented, functions)), "") << "entries of var functions that do not exist";
}

TEST(TagReference, EntriesAreComplete)
{
    std::set<std::string> families;
    for (const STagFamily& f : TagFamilies())
        families.insert(f.name);
    for (const STagEntry& e : TagReference()) {
        EXPECT_TRUE(families.count(e.family)) << e.name << " is in the unknown family " << e.family;
        EXPECT_FALSE(e.summary.empty()) << e.name;
        std::set<std::string> names;
        for (const STagAttribute& a : e.attributes) {
            EXPECT_TRUE(names.insert(a.name).second) << e.name << " lists " << a.name << " twice";
            EXPECT_FALSE(a.meaning.empty()) << e.name << " " << a.name;
            // Required and defaulted contradict each other, because a default only applies when
            // the attribute may be left out.
            EXPECT_FALSE(a.required && !a.defaultValue.empty())
                << e.name << " " << a.name << ": required, with a default";
        }
        // The parser drops a tag without these, so the reference must call them required.
        for (const std::string& required : CQelParser::RequiredAttributes(e.name)) {
            // FindTagAttribute returns null for an unlisted name, hence the null check before
            // reading required.
            const STagAttribute* a = FindTagAttribute(e, required);
            EXPECT_TRUE(a && a->required) << e.name << " " << required << " is required when the script loads";
        }
    }
}

TEST(TagReference, ExamplesParseIntoTheirTag)
{
    // Every block of an example must parse without error, and at least one tag block must satisfy
    // isIt. The lambda takes isIt as a generic parameter so that tag entries and var functions can
    // share it.
    auto check = [](const std::string& what, const std::string& example, auto&& isIt) {
        bool found = false;
        for (const CScriptBlock& b : Parse(example)) {
            EXPECT_NE(b.kind, CScriptBlock::KIND_ERROR) << what << ": " << example << ": " << b.name;
            // Once found is true, isIt is not called again, so only the first matching tag's
            // attributes are checked against the entry.
            found = found || (b.kind == CScriptBlock::KIND_TAG && isIt(b));
        }
        EXPECT_TRUE(found) << what << ": the example " << example << " has no such tag";
    };
    for (const STagEntry& e : TagReference()) {
        check(e.name, e.example, [&e](const CScriptBlock& b) {
            if (b.name != e.name)
                return false;
            // An entry with openAttributes accepts any attribute name, while any other entry must
            // list each attribute the example uses.
            for (const auto& [name, value] : b.attributes)
                EXPECT_TRUE(e.openAttributes || FindTagAttribute(e, name)) << e.example << ": " << name << " is no "
                                                                           << "attribute of " << e.name;
            return true;
        });
    }
    for (const SVarFunctionEntry& f : VarFunctionReference()) {
        check(f.name, f.example, [&f](const CScriptBlock& b) {
            // A var function example is a var tag whose system attribute names the function and
            // whose name attribute is not empty.
            return b.name == "var" && b.Get("system") == f.name && !b.Get("name").empty();
        });
    }
}

// Attributes the code reads that the reference must list, and one it must not:
// lyc takes its position from lyprop, never from its own attributes.
TEST(TagReference, ListsWhatTheTagsRead)
{
    struct SCase {
        const char* tag;
        const char* attribute;
        bool listed;
    };
    // listed false means the attribute must be absent from the entry.
    const SCase cases[] = {
        {"lyc", "id", true},
        {"lyc", "file", true},
        {"lyc", "mask", true},
        {"lyc", "left", false},
        {"video", "file", true},
        {"video", "id", true},
        {"video", "loop", true},
        {"lyprop", "draggable", true},
        {"lyprop", "clip", true},
        {"anime", "alpha", true},
        {"wait", "scenario", true},
        {"seplay", "skippable", true},
        {"voice", "color", true},
        {"savess", "height", true},
        {"glyph", "rplayer", true},
        {"scetween", "randomdelay", true},
        {"font", "stack", true},
        {"font", "rendered", true},
        {"setonclick", "penetration", true},
        {"setonrollout", "penetration", false},
        {"setonpush", "key", true},
        {"load", "vague", true},
        {"rp", "backlog", true},
    };
    for (const SCase& c : cases) {
        const STagEntry* entry = FindTagEntry(c.tag);
        ASSERT_TRUE(entry) << c.tag;
        EXPECT_EQ(FindTagAttribute(*entry, c.attribute) != nullptr, c.listed) << c.tag << " " << c.attribute;
    }
    EXPECT_EQ(FindTagEntry("nosuchtag"), nullptr);
    ASSERT_TRUE(FindVarFunctionEntry("explode"));
    EXPECT_TRUE(FindTagAttribute(*FindTagEntry("var"), "system"));

    // Every attribute name the tag code spells out in a Get or Has is in the reference.
    std::set<std::string> known;
    for (const STagEntry& e : TagReference())
        for (const STagAttribute& a : e.attributes)
            known.insert(a.name);
    for (const SVarFunctionEntry& f : VarFunctionReference())
        for (const STagAttribute& a : f.attributes)
            known.insert(a.name);
    // Matches Get("name") or Has("name") with a literal made only of lowercase letters and
    // underscores, and group 1 captures the name. Names with digits or capitals, or names built at
    // run time, are not seen.
    const std::regex read(R"re(\b(?:Get|Has)\("([a-z_]+)"\))re");
    std::vector<std::filesystem::path> files = {kSource / "display" / "LayerTags.cpp",
                                                kSource / "display" / "PointerEvents.cpp",
                                                kSource / "text" / "BackLog.cpp"};
    // rfind(..., 0) is a prefix test, so every .cpp in interpreter is scanned except files whose
    // names start with TagReference.
    for (const auto& file : std::filesystem::directory_iterator(kSource / "interpreter"))
        if (file.path().extension() == ".cpp" && file.path().filename().string().rfind("TagReference", 0) != 0)
            files.push_back(file.path());
    for (const std::filesystem::path& file : files) {
        const std::string text = test::ReadBytes(file);
        // An empty text fails the test, so a source that yields nothing cannot pass merely by
        // having nothing to match.
        ASSERT_FALSE(text.empty()) << file;
        for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it)
            EXPECT_TRUE(known.count((*it)[1]))
                << file.filename() << " reads the attribute " << (*it)[1] << ", which no entry lists";
    }
}

// A name ending in * matches its prefix followed by at least one more character, so header1 and
// headerAccept match header* while a bare header does not. A plain name matches only exactly, so
// urls misses url.
TEST(TagReference, PatternAttributesMatchTheirFamily)
{
    STagEntry entry;
    entry.attributes = {{"header*", "", false, "a header line"}, {"url", "", true, "the address"}};
    // The results are compared as addresses into this entry's own attribute vector, so
    // FindTagAttribute returns pointers into the entry it was given.
    EXPECT_EQ(FindTagAttribute(entry, "header1"), &entry.attributes[0]);
    EXPECT_EQ(FindTagAttribute(entry, "headerAccept"), &entry.attributes[0]);
    EXPECT_EQ(FindTagAttribute(entry, "header"), nullptr);
    EXPECT_EQ(FindTagAttribute(entry, "url"), &entry.attributes[1]);
    EXPECT_EQ(FindTagAttribute(entry, "urls"), nullptr);
}
