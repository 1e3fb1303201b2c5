// Author mode through the engine program, headless: script errors drawn over the
// game in -shot frames and dismissed without the game seeing the input, F5
// reading a script changed on disk and beginning again at the last label, F6
// listing the labels to jump to. Without -author none of it happens.
#include "app/AuthorPanel.h"

#include "common/EngineRunTest.h"
#include "common/PngPixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvel::CAuthorPanel;

class AuthorModeTest : public quorvel::test::CEngineRunTest {
protected:
    // A 320x240 game in Shift_JIS (the default) with the boot script main.iet.
    void Game(const std::string& mainScript, const std::string& systemLines = "")
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\n" + systemLines);
        Write("game/main.iet", mainScript);
    }
    // Runs the game for some frames with the input lines, the switches and shots.
    int Play(const std::string& input, int frames, const std::string& args, const std::string& shots = "")
    {
        Write("input.txt", input);
        std::string all =
            "-savedir '" + tmp + "/game' -frames " + std::to_string(frames) + " -input '" + tmp + "/input.txt' " + args;
        if (!shots.empty())
            all += " -shot " + shots;
        return RunEngine(tmp + "/game", all);
    }
    // A shot's pixel as 0xRRGGBB.
    uint32_t ShotPixel(const std::string& name, int x, int y) const
    {
        int width = 0;
        const std::vector<uint8_t> rgb = quorvel::test::ReadPngRgb(tmp + "/" + name, &width);
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        if (at + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
    }
    std::string Shot(const std::string& name) const { return "'" + tmp + "/" + name + "'"; }
};

// The panel's background at its top left corner, where no text is.
constexpr int kPanelX = 2;
constexpr int kPanelY = 2;

} // namespace

TEST_F(AuthorModeTest, AScriptErrorShowsInTheWindowOnlyInAuthorMode)
{
    struct Case {
        const char* args;
        const char* systemLines;
        uint32_t pixel;
    } cases[] = {
        {"", "", 0x000000},
        {"-author", "", CAuthorPanel::kErrorBackground},
        {"", "AUTHOR=1\n", CAuthorPanel::kErrorBackground},
        {"-quiet -author", "AUTHOR=0\n", CAuthorPanel::kErrorBackground},
    };
    for (const Case& c : cases) {
        Game("[var name=f.a data=1]\n[bogus x=1]\n[stop]\n", c.systemLines);
        ASSERT_EQ(Play("", 6, c.args, "5:" + Shot("shot.png")), 0) << c.args;
        EXPECT_EQ(ShotPixel("shot.png", kPanelX, kPanelY), c.pixel) << c.args << " " << c.systemLines;
        EXPECT_EQ(Vars()["f.a"], "1"); // the game went on past the error
    }
}

TEST_F(AuthorModeTest, DismissingAnErrorTakesTheInputAndShowsTheNextOne)
{
    // Two errors wait; Escape and a click put them away without reaching the
    // click wait, so only the third click advances the script.
    Game("[bogus]\n[other]\n@\n[var name=f.n data=1]\n@\n[var name=f.n data=2]\n[stop]\n");
    ASSERT_EQ(Play("10 key esc\n14 click 100 100\n18 click 100 100\n", 24, "-author",
                   "8:" + Shot("two.png") + ",12:" + Shot("one.png") + ",16:" + Shot("none.png")),
              0);
    EXPECT_EQ(ShotPixel("two.png", kPanelX, kPanelY), CAuthorPanel::kErrorBackground);
    EXPECT_EQ(ShotPixel("one.png", kPanelX, kPanelY), CAuthorPanel::kErrorBackground);
    EXPECT_EQ(ShotPixel("none.png", kPanelX, kPanelY), 0x000000u);
    EXPECT_EQ(Vars()["f.n"], "1");
}

TEST_F(AuthorModeTest, F5ReadsTheScriptsAgainAndBeginsAtTheLastLabel)
{
    // The scene rewrites itself on disk (Lua writes into the save folder, which
    // is the game folder here) and waits; F5 must run the new text from *second,
    // after the boot script's setup.
    Game("[lua]\n"
         "function Rewrite()\n"
         "  local f = io.open('scene.iet', 'w')\n"
         "  f:write('*first\\n[var name=f.first data=2]\\n*second\\n[var name=f.version data=2]\\n[stop]\\n')\n"
         "  f:close()\n"
         "end\n"
         "[/lua]\n"
         "[var name=f.setup data=$f.setup+1]\n"
         "[wait time=10]\n"
         "[jump file=scene.iet]\n");
    Write("game/scene.iet", "*first\n[var name=f.first data=1]\n*second\n[var name=f.version data=1]\n[calllua "
                            "function=Rewrite]\n[stop]\n");
    struct Case {
        const char* args;
        const char* version;
        const char* setups;
    } cases[] = {{"-author", "2", "2"}, {"", "1", "1"}};
    for (const Case& c : cases) {
        ASSERT_EQ(Play("20 key 116\n", 40, c.args), 0) << c.args;
        std::map<std::string, std::string> vars = Vars();
        EXPECT_EQ(vars["f.version"], c.version) << c.args;
        EXPECT_EQ(vars["f.setup"], c.setups) << c.args;
        EXPECT_EQ(vars["f.first"], "1") << c.args; // the new *first lies before the place
        Write("game/scene.iet", "*first\n[var name=f.first data=1]\n*second\n[var name=f.version data=1]\n"
                                "[calllua function=Rewrite]\n[stop]\n");
    }
}

TEST_F(AuthorModeTest, F6ListsTheLabelsAndJumpsToTheOnePicked)
{
    // The list opens on *first, where the script waits; Down and Enter, or a click
    // on the second row, pick *second. Neither the Enter nor the click passes the
    // click wait there.
    Game("[var name=f.setup data=1]\n[wait time=10]\n*first\n[var name=f.first data=1]\n[stop]\n"
         "*second\n[var name=f.second data=1]\n@\n[var name=f.leak data=1]\n[stop]\n");
    const int secondRowY = CAuthorPanel::kPadding + 2 * CAuthorPanel::kLineHeight + CAuthorPanel::kLineHeight / 2;
    struct Case {
        const char* args;
        std::string input;
        const char* second;
    } cases[] = {
        {"-author", "10 key 117\n12 key down\n14 key enter\n", "1"},
        {"-author", "10 key 117\n14 click 40 " + std::to_string(secondRowY) + "\n", "1"},
        // Escape puts the list away and nothing moves.
        {"-author", "10 key 117\n12 key down\n14 key esc\n16 key enter\n", ""},
        {"", "10 key 117\n12 key down\n14 key enter\n", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Play(c.input, 20, c.args, "11:" + Shot("list.png")), 0) << c.input;
        std::map<std::string, std::string> vars = Vars();
        EXPECT_EQ(vars["f.second"], c.second) << c.args << " " << c.input;
        EXPECT_EQ(vars["f.leak"], "") << c.input;
        EXPECT_EQ(ShotPixel("list.png", kPanelX, kPanelY), *c.args ? CAuthorPanel::kListBackground : 0x000000u)
            << c.input;
    }
}
