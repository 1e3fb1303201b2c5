// Sliders through the engine program: a game written by the test, a knob dragged
// with scripted pointer input, the bound variable read from the -vars dump and
// the knob found in -shot frames.
#include "display/Png.h"
#include "resources/Disk.h"
#include "resources/PackFile.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kBarColour = 0x404040u;
constexpr uint32_t kKnobColour = 0xFF0000u;

std::string SolidPng(int32_t w, int32_t h, uint32_t colour)
{
    quorvel::CSurface s;
    EXPECT_FALSE(s.create(w, h, quorvel::SURFACE_FORMAT_RGB, false));
    s.fill(0xFF000000u | colour);
    std::string png;
    EXPECT_FALSE(quorvel::CPng().Encode(&s, -1, quorvel::CPng::TextMap(), png).Failed());
    return png;
}

class SliderGameTest : public quorvel::test::CEngineRunTest {
protected:
    // A game of the given size with a 200 x 20 bar, a 20 x 20 knob, a 20 x 200
    // bar and the script; the player's input as input script lines.
    int Play(const std::string& script, const std::string& input, int frames, const std::string& shots = "",
             int32_t width = 400, int32_t height = 300)
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=" + std::to_string(width) + "\nHEIGHT=" + std::to_string(height)
                                     + "\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/bar.png", SolidPng(200, 20, kBarColour));
        Write("game/tall.png", SolidPng(20, 200, kBarColour));
        Write("game/knob.png", SolidPng(20, 20, kKnobColour));
        Write("game/main.iet", script);
        Write("input.txt", input);
        std::string args =
            "-savedir '" + tmp + "/save' -frames " + std::to_string(frames) + " -input '" + tmp + "/input.txt'";
        if (!shots.empty())
            args += " -shot " + shots;
        return RunEngine(tmp + "/game", args);
    }
    uint32_t ShotPixel(const std::string& name, int32_t x, int32_t y) const
    {
        quorvel::CSurface s;
        quorvel::CFile file;
        if (file.Open(quorvel::CDisk::FromNative(tmp + "/" + name)) || quorvel::CPng().load(&s, file))
            return 0xFFFFFFFFu;
        return s.getPixel(quorvel::CPoint(x, y)) & 0xFFFFFF;
    }
    // The left edge of the knob on row y of a shot, -1 when none is there.
    int32_t KnobLeft(const std::string& name, int32_t y, int32_t width = 400) const
    {
        for (int32_t x = 0; x < width; ++x)
            if (ShotPixel(name, x, y) == kKnobColour)
                return x;
        return -1;
    }
};

// A horizontal slider on f.v, bar at (100, 50).
std::string Slider(const std::string& range, const std::string& extra = "")
{
    return "[slider id=s x=100 y=50 width=200 background_path=bar.png controller_path=knob.png " + range
           + " var_name=f.v" + extra + "]";
}

} // namespace

TEST_F(SliderGameTest, DraggingTheKnobToEitherEndSetsTheEndsOfTheRange)
{
    const std::string script = "[var name=f.v data=50]" + Slider("var_min=0 var_max=100") + "[stop]";
    // The knob starts at 100 + 50 * 180 / 100 = 190; its middle is 200.
    const std::string grab = "3 move 200 60\n4 down 01\n";
    ASSERT_EQ(Play(script, grab + "6 move 260 60\n8 move 390 60\n10 up 01\n", 14,
                   "2:" + tmp + "/start.png," + "12:" + tmp + "/right.png"),
              0);
    EXPECT_EQ(Vars()["f.v"], "100");
    EXPECT_EQ(KnobLeft("start.png", 60), 190);
    EXPECT_EQ(ShotPixel("start.png", 189, 60), kBarColour);
    EXPECT_EQ(KnobLeft("right.png", 60), 280); // the bar's end
    // Drawn over the tree: the bar shows where nothing else is.
    EXPECT_EQ(ShotPixel("right.png", 150, 60), kBarColour);

    ASSERT_EQ(Play(script, grab + "6 move 120 60\n8 move 3 60\n10 up 01\n", 14, "12:" + tmp + "/left.png"), 0);
    EXPECT_EQ(Vars()["f.v"], "0");
    EXPECT_EQ(KnobLeft("left.png", 60), 100);
}

TEST_F(SliderGameTest, TheValueFollowsTheKnobAndTheKnobFollowsTheVariable)
{
    // Range 10-20 starting at 10: the knob is grabbed at its middle (110) and
    // dragged to the bar's middle, 90 of its 180 pixels of travel.
    ASSERT_EQ(Play("[var name=f.v data=10]" + Slider("var_min=10 var_max=20") + "[stop]",
                   "3 move 110 55\n4 down 01\n6 move 200 55\n8 up 01\n", 10),
              0);
    EXPECT_EQ(Vars()["f.v"], "15");

    // A script that changes the variable moves the knob; a value past the range
    // puts it at the end. Vertical bars run the same way down.
    const std::string script = "[var name=f.v data=50]" + Slider("var_min=0 var_max=100")
                               + "[slider id=t x=20 y=80 height=200 background_path=tall.png controller_path=knob.png "
                                 "var_min=0 var_max=100 var_name=f.w]"
                                 "[wait time=100][var name=f.v data=0][var name=f.w data=50]"
                                 "[wait time=100][var name=f.v data=500][stop]";
    ASSERT_EQ(Play(script, "", 30, "3:" + tmp + "/a.png,12:" + tmp + "/b.png,25:" + tmp + "/c.png"), 0);
    EXPECT_EQ(KnobLeft("a.png", 60), 190);
    EXPECT_EQ(KnobLeft("b.png", 60), 100);
    EXPECT_EQ(KnobLeft("c.png", 60), 280);
    EXPECT_EQ(ShotPixel("a.png", 25, 85), kKnobColour); // f.w = 0: at the top
    EXPECT_EQ(ShotPixel("b.png", 25, 85), kBarColour);
    EXPECT_EQ(ShotPixel("b.png", 25, 80 + 90), kKnobColour);
    EXPECT_EQ(Vars()["f.v"], "500"); // only a drag writes the variable
}

TEST_F(SliderGameTest, ThePointerIsMappedThroughTheScreenFit)
{
    // A game twice the width the desktop offers is shown at half size: window
    // pixel 100 is game pixel 200-201, the bar's middle.
    ASSERT_EQ(Play("[var name=f.v data=10][slider id=s x=100 y=100 width=200 background_path=bar.png "
                   "controller_path=knob.png var_min=10 var_max=20 var_name=f.v][stop]",
                   "3 move 55 55\n4 down 01\n6 move 100 55\n8 up 01\n", 10, "", 3828, 400),
              0);
    EXPECT_EQ(Vars()["f.v"], "15");
}

TEST_F(SliderGameTest, BadSlidersReportTheParameterErrorAndCreateNothing)
{
    const std::string script = "[var name=f.v data=5]"
                               "[slider id=a x=100 y=50 background_path=bar.png controller_path=knob.png "
                               "var_min=0 var_max=10 var_name=f.v]\n"
                               "[slider id=b x=100 y=50 width=1 background_path=none.png controller_path=knob.png "
                               "var_min=0 var_max=10 var_name=f.v]\n"
                               "[slider id=c x=100 y=50 width=1 background_path=bar.png controller_path=none.png "
                               "var_min=0 var_max=10 var_name=f.v]\n[stop]";
    ASSERT_EQ(Play(script, "", 4, "3:" + tmp + "/f.png"), 0);
    const std::string log = Read("log.txt");
    for (int line = 1; line <= 3; ++line)
        EXPECT_NE(
            log.find("main.iet(" + std::to_string(line) + "): [slider] パラメータが不足しているか、間違っています。"),
            std::string::npos)
            << line << "\n"
            << log;
    EXPECT_EQ(ShotPixel("f.png", 150, 60), 0u);
}

TEST_F(SliderGameTest, SlidersWithoutRangeOrTravelNeverMove)
{
    // Equal ends, and a knob as long as the bar: pressed and dragged, neither
    // moves nor sets its variable.
    for (const std::string& slider : std::vector<std::string>{
             Slider("var_min=5 var_max=5"),
             "[slider id=s x=100 y=50 width=1 background_path=knob.png controller_path=knob.png var_min=0 "
             "var_max=100 var_name=f.v]"}) {
        ASSERT_EQ(Play("[var name=f.v data=7]" + slider + "[stop]",
                       "3 move 110 60\n4 down 01\n6 move 250 60\n8 move 50 60\n9 move 200 60\n12 up 01\n", 14,
                       "11:" + tmp + "/f.png"),
                  0)
            << slider;
        EXPECT_EQ(Vars()["f.v"], "7") << slider;
        EXPECT_EQ(KnobLeft("f.png", 60), 100) << slider;
    }
}

TEST_F(SliderGameTest, UidelRemovesTheSliderAndASecondSliderReplacesTheFirst)
{
    const std::string script = "[var name=f.v data=50]" + Slider("var_min=0 var_max=100")
                               + "[wait time=50][slider id=s x=100 y=150 width=1 background_path=bar.png "
                                 "controller_path=knob.png var_min=0 var_max=100 var_name=f.v]"
                                 "[wait time=50][uidel id=s][stop]";
    ASSERT_EQ(Play(script, "", 14, "2:" + tmp + "/a.png,7:" + tmp + "/b.png,12:" + tmp + "/c.png"), 0);
    EXPECT_EQ(KnobLeft("a.png", 60), 190);
    EXPECT_EQ(KnobLeft("b.png", 60), -1);
    EXPECT_EQ(KnobLeft("b.png", 160), 190);
    EXPECT_EQ(KnobLeft("c.png", 160), -1);
}

TEST_F(SliderGameTest, ALoadOrAResetTakesTheSlidersAway)
{
    // The save is made before the slider exists; s.back (kept across loads and
    // resets once a click wait has written it) sends the script past the slider
    // the second time. A load of a slot never saved fails, says so and leaves the
    // reason in s.result.
    for (const char* leave : {"[load file=title.dat]", "[reset]"}) {
        SCOPED_TRACE(leave);
        std::filesystem::remove_all(tmp + "/save"); // s.back starts unset
        const std::string script = "[if estimate=\"s.back == 1\"][jump label=back][/if]\n"
                                   "[save file=title.dat]\n"
                                   "[if estimate=\"s.back == 1\"][jump label=back][/if]\n"
                                   + Slider("var_min=0 var_max=100")
                                   + "\n[wait time=100]\n[load file=never.dat]\n[var name=s.back data=1]\n@\n" + leave
                                   + "\n*back\n[stop]\n";
        ASSERT_EQ(Play(script, "15 click 5 5\n", 30, "5:" + tmp + "/a.png,25:" + tmp + "/b.png"), 0);
        EXPECT_EQ(ShotPixel("a.png", 200, 60), kBarColour);
        EXPECT_EQ(ShotPixel("b.png", 200, 60), 0u);
        EXPECT_EQ(Vars()["s.result"], "指定されたファイルは見つかりません。");
    }
}
