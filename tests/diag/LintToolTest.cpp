// quorvel-lint as a program: clean games give no output and exit 0, and the
// engine runs them without a fault in its log; on a broken game the engine logs
// the same faults the lint names; bad command lines exit 2; --json prints one
// object per finding that a JSON reader takes.
#include "LintGames.h"

#include "base/Charset.h"
#include "base/Multibyte.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The engine's log lines for the faults the lint looks for (the interpreter's,
// the parser's, the loaders'), by a part each says. The log file does not mark a
// line's level, so the faults are told by their words.
const char* const kEngineFaults[] = {"未知のタグ",
                                     "指定された場所は見つかりません",
                                     "指定されたファイルは見つか",
                                     "不正なタグ",
                                     "[ERROR]",
                                     "[Lua]",
                                     "rubyタグ",
                                     "ルール画像",
                                     "が開けません",
                                     "cannot be played"};

// A game that uses what the lint checks, all of it right: a configured line tag
// calling a macro, an image found without its extension inside the archive, a rule
// wipe, branches, loops, a call, a sound, ruby, a link, Lua, a computed jump and a
// macro from a file macroadd adds.
GameFiles CleanUtf8Game()
{
    return {
        {"tag.ini", "[bg]\n0=file\n"},
        {"macro.iet", "*bg\n[lyc id=bg file=$file]\n[return]\n"},
        {"more.iet", "*remember\n[var name=f.remembered data=1]\n[return]\n*sub\n[var name=f.called data=1]\n"
                     "[return]\n"},
        {"image/bg.png", PngImage(64, 48, SURFACE_FORMAT_RGB)},
        {"root.pfs", Archive({{"image\\chara.png", PngImage(16, 16, SURFACE_FORMAT_ARGB)}})},
        {"rule.png", PngImage(64, 48, SURFACE_FORMAT_GREY)},
        {"bgm.wav", WavSound()},
        {"main.iet", "; Nothing here is wrong.\n"
                     "*start\n"
                     "[macroadd file=more.iet]\n"
                     "bg image/bg.png\n"
                     "[lyc id=chara file=image/chara]\n"
                     "[trans type=2 rule=rule.png time=10]\n"
                     "[if estimate=\"1\"][var name=f.branch data=1][else][var name=f.branch data=2][/if]\n"
                     "[var name=f.i data=0]\n"
                     "[loop estimate=\"f.i < 2\"][var name=f.i data=\"$f.i + 1\"][/loop]\n"
                     "[call file=more.iet label=sub]\n"
                     "[splay file=bgm]\n"
                     "\\Text with [ruby text=るび]ruby[/ruby].\n"
                     "[link label=after]go[/link]\n"
                     "[lua]\nlocal n = 1\n[/lua]\n"
                     "[var name=f.place data=after]\n"
                     "[jump label=$f.place]\n"
                     "*after\n"
                     "[remember]\n"
                     "[var name=f.done data=1]\n"
                     "[exit]\n"},
    };
}

// A Shift_JIS game with Japanese labels and a Japanese file name, which lies on
// the disk in UTF-8 as extracted files do on Linux.
GameFiles CleanShiftJisGame()
{
    return {
        {"system.ini", kShiftJisSettings},
        {"画像/背景.png", PngImage(64, 48, SURFACE_FORMAT_RGB)},
        {"main.iet", FromUtf8("*開始\n\\こんにちは。\n[lyc id=bg file=画像/背景.png]\n[jump label=終わり]\n"
                              "*終わり\n[var name=f.done data=1]\n[exit]\n",
                              CHARSET_SHIFT_JIS)},
    };
}

// Three faults the engine reports when it runs past them.
GameFiles BrokenGame()
{
    return {{"main.iet", "[jump label=\"no where\"]\n[wiat]\n[lyc id=bg file=image\\\\missing.png]\n"
                         "[var name=f.done data=1]\n[exit]\n"}};
}

// Reads one JSON object whose values are strings or integers; false when the
// text is not exactly that.
bool ParseJsonObject(const std::string& text, std::map<std::string, std::string>& out)
{
    size_t i = 0;
    auto string = [&](std::string& s) {
        if (i >= text.size() || text[i++] != '"')
            return false;
        while (i < text.size() && text[i] != '"') {
            const unsigned char c = static_cast<unsigned char>(text[i++]);
            if (c < 0x20)
                return false;
            if (c != '\\') {
                s += static_cast<char>(c);
                continue;
            }
            if (i >= text.size())
                return false;
            const char e = text[i++];
            if (e == 'u') {
                if (i + 4 > text.size())
                    return false;
                s += static_cast<char>(std::stoi(text.substr(i, 4), nullptr, 16));
                i += 4;
            } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos) {
                s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                return false;
            }
        }
        return i++ < text.size();
    };
    if (text.empty() || text[i++] != '{')
        return false;
    for (;;) {
        std::string key, value;
        if (!string(key) || i >= text.size() || text[i++] != ':')
            return false;
        if (i < text.size() && text[i] == '"') {
            if (!string(value))
                return false;
        } else {
            while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-'))
                value += text[i++];
            if (value.empty())
                return false;
        }
        out[key] = value;
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        return i + 1 == text.size() && text[i] == '}';
    }
}

class LintToolTest : public CLintGameTest {
protected:
    // Runs the engine on a game for a while; its log.
    std::string RunEngineOn(const std::string& game) const
    {
        EXPECT_EQ(RunEngine(game, "-frames 40"), 0);
        return Read("log.txt");
    }
};

} // namespace

TEST_F(LintToolTest, CleanGamesAreCleanAndRunWithoutFaults)
{
    const std::pair<const char*, GameFiles> games[] = {{"utf8", CleanUtf8Game()}, {"sjis", CleanShiftJisGame()}};
    for (const auto& [name, files] : games) {
        SCOPED_TRACE(name);
        const std::string game = Game(name, files);
        std::string out;
        EXPECT_EQ(Lint("'" + game + "'", &out), 0) << out;
        EXPECT_EQ(out, "");
        const std::string log = RunEngineOn(game);
        for (const char* fault : kEngineFaults)
            EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
        EXPECT_EQ(Vars()["f.done"], "1") << log;
    }
}

TEST_F(LintToolTest, TheDemoIsClean)
{
    std::string out;
    EXPECT_EQ(Lint("'" + std::string(QUORVEL_SOURCE_DIR) + "/examples/demo'", &out), 0) << out;
    EXPECT_EQ(out, "");
}

TEST_F(LintToolTest, TheEngineLogsTheFaultsTheLintNames)
{
    const std::string game = Game("broken", BrokenGame());
    std::string out;
    EXPECT_EQ(Lint("'" + game + "'", &out), 1);
    const std::vector<std::string> findings = Lines(out);
    ASSERT_EQ(findings.size(), 3u) << out;
    const std::string log = RunEngineOn(game);
    for (const std::string& finding : findings) {
        // The engine's own words close the finding, in parentheses.
        const size_t open = finding.rfind(" (");
        ASSERT_NE(open, std::string::npos) << finding;
        const std::string engine = finding.substr(open + 2, finding.size() - open - 3);
        EXPECT_NE(log.find(engine), std::string::npos) << engine << "\n" << log;
    }
}

TEST_F(LintToolTest, BadCommandLinesExitTwo)
{
    const std::string game = Game("game", {{"main.iet", "[exit]\n"}});
    Write("plain.txt", "not a folder");
    const std::pair<std::string, int> lines[] = {
        {"", 2},
        {"--bogus '" + game + "'", 2},
        {"'" + game + "' '" + game + "'", 2},
        {"'" + tmp + "/missing'", 2},
        {"'" + tmp + "/plain.txt'", 2},
        {"--help", 0},
        {"--version", 0},
        {"'" + game + "'", 0},
    };
    for (const auto& [args, status] : lines) {
        std::string out;
        EXPECT_EQ(Lint(args, &out), status) << args << "\n" << out;
        if (status == 2) {
            EXPECT_EQ(out.rfind("quorvel-lint: ", 0), 0u) << out;
        }
    }
    std::string help;
    Lint("--help", &help);
    EXPECT_EQ(help.rfind("usage: quorvel-lint", 0), 0u) << help;
}

TEST_F(LintToolTest, JsonLinesParseAndMatchTheText)
{
    const std::string game = Game("broken", BrokenGame());
    std::string text, json;
    EXPECT_EQ(Lint("'" + game + "'", &text), 1);
    EXPECT_EQ(Lint("--json '" + game + "'", &json), 1);
    const std::vector<std::string> textLines = Lines(text);
    const std::vector<std::string> jsonLines = Lines(json);
    ASSERT_EQ(jsonLines.size(), textLines.size()) << json;
    for (size_t i = 0; i < jsonLines.size(); ++i) {
        std::map<std::string, std::string> object;
        ASSERT_TRUE(ParseJsonObject(jsonLines[i], object)) << jsonLines[i];
        EXPECT_EQ(object.size(), 4u) << jsonLines[i];
        // The same finding as the text line "file:line: severity: message".
        EXPECT_EQ(object["file"] + ":" + object["line"] + ": " + object["severity"] + ": " + object["message"],
                  textLines[i]);
    }
}
