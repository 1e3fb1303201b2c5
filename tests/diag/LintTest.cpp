// quorvel-lint on small broken games, one fault each: the program must report
// exactly that one finding, at its file and line, and exit 1 for an error (0 for a
// warning alone).
#include "LintGames.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// One broken game and the single finding the lint must print for it; the name also serves as the
// game's folder under tmp and as the trace label, so each case needs a distinct name or its files
// would mix with another case's.
struct SFindingCase {
    const char* name;
    // Pairs of path and contents that Game() writes; when no entry is named system.ini, Game()
    // adds the UTF-8 64x48 settings, so only the "utf8_in_sjis" and "boot" cases bring their own.
    GameFiles files;
    // It also fixes the expected exit status: a where holding ": error: " expects 1, anything else
    // (a warning) expects 0.
    const char* where; // "file:line: error: "
    // Matched anywhere in the line, so a case pins only this fragment and not the whole wording.
    const char* says;  // a part of the message
};

// Adds nothing to CLintGameTest; all cases of one test share its tmp folder, each in its own
// subfolder.
class LintTest : public CLintGameTest {};

} // namespace

// Runs every case in turn; the ASSERT on the line count returns from the whole test, so a case
// that prints the wrong number of lines also skips the cases after it.
TEST_F(LintTest, EachFaultIsReportedOnceAtItsFileAndLine)
{
    // A real 16x16 RGB image, used where a file must exist and load: under another letter case on
    // disk, and inside an archive.
    const std::string png = PngImage(16, 16, SURFACE_FORMAT_RGB);
    // "image_case" and "archive_case" name the same missing image/bg.png with only BG.png present;
    // the case-insensitive match is expected as a warning for a loose file and as a plain error
    // for an archive entry.
    const SFindingCase cases[] = {
        // What the parser refuses, at the line where the faulty element begins.
        {"quote",
         {{"main.iet", "*start\n[wait time=1]\n[jump label=\"start]\n[wait time=1]\n"}},
         "main.iet:3: error: ",
         "quoted value that begins here is not closed"},
        {"tag",
         {{"main.iet", "*start\n[jump label=start\n[wait time=1]\n"}},
         "main.iet:2: error: ",
         "another '[' comes before its ']'"},
        {"comment",
         {{"main.iet", "[wait time=1]\n/* a note\n[wait time=1]\n"}},
         "main.iet:2: error: ",
         "comment that begins here is not closed"},
        {"lua_open",
         {{"main.iet", "[wait time=1]\n[lua]\nx = 1\n"}},
         "main.iet:2: error: ",
         "[lua] の閉じタグが見つからない"},
        // Tags and attributes, by the tag reference.
        {"unknown_tag", {{"main.iet", "[wait time=1]\n[wiat time=1]\n"}}, "main.iet:2: error: ", "unknown tag [wiat]"},
        {"unknown_attribute",
         {{"main.iet", "[wait tiem=1]\n"}},
         "main.iet:1: error: ",
         "[wait] takes no attribute tiem"},
        {"required_parser",
         {{"main.iet", "\n[lyc id=bg\n]\n"}},
         "main.iet:2: error: ",
         "[lyc] needs the attribute file"},
        {"required_reference",
         {{"main.iet", "[voice id=v]\n"}},
         "main.iet:1: error: ",
         "[voice] needs the attribute file"},
        // Places that do not exist.
        {"jump_label",
         {{"main.iet", "*start\n[jump label=stert]\n"}},
         "main.iet:2: error: ",
         "main.iet has no label *stert"},
        {"call_file",
         {{"main.iet", "[call file=chapter2.iet]\n"}},
         "main.iet:1: error: ",
         "there is no script chapter2.iet"},
        {"link_label",
         {{"main.iet", "*start\n[link label=go]pick[/link]\n"}},
         "main.iet:2: error: ",
         "main.iet has no label *go"},
        {"handler_place",
         {{"main.iet", "[setonclick id=b file=menu.iet label=open]\n"}, {"menu.iet", "*close\n[return]\n"}},
         "main.iet:1: error: ",
         "menu.iet has no label *open"},
        {"handler_tag",
         {{"main.iet", "[setonclick id=b handler=opne]\n"}, {"macro.iet", "*open\n[return]\n"}},
         "main.iet:1: error: ",
         "[setonclick handler=opne] names no built-in tag and no macro"},
        // Files named by tags.
        {"image", {{"main.iet", "[lyc id=bg file=image/bg.png]\n"}}, "main.iet:1: error: ", "no such image"},
        {"image_case",
         {{"main.iet", "[lyc id=bg file=image/bg.png]\n"}, {"image/BG.png", png}},
         "main.iet:1: warning: ",
         "finds image/BG.png only by ignoring letter case"},
        {"archive_case",
         {{"main.iet", "[lyc id=bg file=image/bg.png]\n"}, {"root.pfs", Archive({{"image\\BG.png", png}})}},
         "main.iet:1: error: ",
         "no such image"},
        {"png_refused",
         {{"main.iet", "[lyc id=bg file=bad.png]\n"}, {"bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage"}},
         "main.iet:1: error: ",
         "the image bad.png cannot be loaded: the PNG loader refuses it"},
        {"rule_size",
         {{"main.iet", "[trans type=2 rule=rule.png time=10]\n"}, {"rule.png", PngImage(32, 32, SURFACE_FORMAT_GREY)}},
         "main.iet:1: error: ",
         "the rule image is 32x32, but the screen (system.ini WIDTH and HEIGHT) is 64x48"},
        {"rule_format",
         {{"main.iet", "[trans type=2 rule=rule time=10]\n"}, {"rule.png", PngImage(64, 48, SURFACE_FORMAT_RGB)}},
         "main.iet:1: error: ",
         "not an 8-bit greyscale image"},
        {"sound", {{"main.iet", "[splay file=bgm]\n"}}, "main.iet:1: error: ", "no such sound: bgm"},
        {"font",
         {{"main.iet", "[font face=serif size=20 rendered=1]\n"}},
         "main.iet:1: error: ",
         "no pre-rendered font serif_20.rft"},
        {"stream", {{"main.iet", "[video id=v file=clip]\n"}}, "main.iet:1: error: ", "no such stream"},
        {"stream_archived",
         {{"main.iet", "[video id=v file=clip]\n"}, {"root.pfs", Archive({{"clip.mja", "mja"}})}},
         "main.iet:1: error: ",
         "clip.mja is inside an archive"},
        {"movie", {{"main.iet", "[video file=intro.mpg]\n"}}, "main.iet:1: error: ", "no such movie"},
        // Parts left open, or closed without being opened.
        {"if", {{"main.iet", "[if estimate=\"1\"]\n[wait time=1]\n"}}, "main.iet:1: error: ", "[if] is not closed"},
        {"loop", {{"main.iet", "[wait time=1]\n[/loop]\n"}}, "main.iet:2: error: ", "[/loop] closes no [loop]"},
        {"ruby_open", {{"main.iet", "[ruby text=a]b\n"}}, "main.iet:1: error: ", "[ruby] is not closed"},
        {"ruby_twice",
         {{"main.iet", "[ruby text=a]b\n[ruby text=c]d[/ruby]\n"}},
         "main.iet:2: error: ",
         "rubyタグは二重にできません。"},
        {"link_open", {{"main.iet", "*start\n[link label=start]go\n"}}, "main.iet:2: error: ", "[link] is not closed"},
        {"macro_return",
         {{"main.iet", "[one]\n"}, {"macro.iet", "\n*one\n[wait time=1]\n*two\n[return]\n"}},
         "macro.iet:2: warning: ",
         "the macro *one runs on into *two"},
        // Text read as line tags.
        {"line_tag_arguments",
         {{"main.iet", "[wait time=1]\nhello world\n"}},
         "main.iet:2: error: ",
         "read as the line tag [hello] with arguments, which tag.ini would configure, but the game has none"},
        {"line_tag_unconfigured",
         {{"main.iet", "[wait time=1]\nhello world\n"}, {"tag.ini", "[bg]\n0=file\n"}},
         "main.iet:2: error: ",
         "read as the line tag [hello] with arguments, which no section of tag.ini"},
        {"line_tag_alone",
         {{"main.iet", "[wait time=1]\nhello\n"}},
         "main.iet:2: error: ",
         "read as the line tag [hello], which is no built-in tag and no macro"},
        // Bytes of the other character set.
        {"utf8_in_sjis",
         {{"system.ini", kShiftJisSettings}, {"main.iet", "[wait time=1]\n\\こんにちは\n"}},
         "main.iet:2: error: ",
         "UTF-8 text, but the game's scripts are Shift_JIS"},
        {"sjis_in_utf8",
         {{"main.iet", "[wait time=1]\n\\\x82\xb1\x82\xf1\n"}},
         "main.iet:2: error: ",
         "Shift_JIS text, but the game's scripts are UTF-8"},
        // Lua that does not compile, in a block and in a file a block loads.
        {"lua_chunk",
         {{"main.iet", "[wait time=1]\n[lua]\nlocal x = 1\nx = = 2\n[/lua]\n"}},
         "main.iet:4: error: ",
         "this Lua chunk does not compile"},
        {"lua_file",
         {{"main.iet", "[lua]\ndofile('lib.lua')\n[/lua]\n"}, {"lib.lua", "x = 1\ny = = 2\n"}},
         "lib.lua:2: error: ",
         "this Lua file does not compile"},
        {"lua_file_missing",
         {{"main.iet", "[lua]\n\nrequire 'util.strings'\n[/lua]\n"}},
         "main.iet:3: error: ",
         "finds no file util/strings.lua"},
        // The settings.
        {"boot",
         {{"system.ini", "[SYSTEM]\nCHARSET=utf-8\nBOOT=start.iet\n"}, {"main.iet", "[exit]\n"}},
         "system.ini:3: error: ",
         "the boot script start.iet does not exist"},
    };
    // Each case writes its own game and lints that folder alone, so the files of earlier cases are
    // not seen.
    for (const SFindingCase& c : cases) {
        // Labels every failure below with the case's name.
        SCOPED_TRACE(c.name);
        const std::string game = Game(c.name, c.files);
        std::string out;
        // For "image_case", where is "main.iet:1: warning: ", so error is false and exit 0 is
        // expected; for every other case but "macro_return" it is 1.
        const bool error = std::string(c.where).find(": error: ") != std::string::npos;
        // The folder is single-quoted because the command runs through the shell; Lint merges
        // standard error into out, so a stray message there also counts as output.
        EXPECT_EQ(Lint("'" + game + "'", &out), error ? 1 : 0) << out;
        const std::vector<std::string> lines = Lines(out);
        // Exactly one line: the fault must be reported once, with nothing else printed, and
        // lines[0] below is only read when it exists.
        ASSERT_EQ(lines.size(), 1u) << out;
        // rfind with position 0 finds where only at the start, so this is a prefix test: file,
        // line and severity must lead the line.
        EXPECT_EQ(lines[0].rfind(c.where, 0), 0u) << out;
        // The message fragment may sit anywhere after the prefix.
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << out;
    }
}

// A script that is no .iet file is linted when a jump reaches it, and a file
// several tags name is looked up once but reported at each of them.
TEST_F(LintTest, ReachedScriptsAndRepeatedNames)
{
    const std::string game = Game("reach", {{"main.iet", "[jump file=story/one.scn]\n"},
                                            {"story/one.scn", "[splay file=bgm]\n[wait time=1]\n[splay file=bgm]\n"}});
    std::string out;
    // Exit 1 because the findings are errors.
    EXPECT_EQ(Lint("'" + game + "'", &out), 1);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[0].rfind("story/one.scn:1: error: ", 0), 0u) << out;
    EXPECT_EQ(lines[1].rfind("story/one.scn:3: error: ", 0), 0u) << out;
}
