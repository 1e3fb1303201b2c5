// The ime tag through the engine program: typed text, Backspace and Enter from
// an input script reach the variable in both kinds of entry and both character
// sets, the drawn box ignores an early Enter, stands at its rectangle scaled
// through the screen's fit, and the message-layer input shows the text and the
// caret.
#include "display/Png.h"
#include "display/Surface.h"
#include "resources/Disk.h"
#include "resources/File.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class ImeGameTest : public quorvel::test::CEngineRunTest {
protected:
    // Writes a game with the script and the input, runs it for frames frames.
    int Play(const std::string& ini, const std::string& script, const std::string& input, int frames,
             const std::string& shots = "")
    {
        Write("game/system.ini", ini);
        Write("game/main.iet", script);
        Write("input.txt", input);
        return RunEngine(tmp + "/game", "-frames " + std::to_string(frames) + " -savedir '" + tmp + "/save' -input '"
                                            + tmp + "/input.txt'" + (shots.empty() ? "" : " -shot " + shots));
    }

    // A frame written with -shot: pixels as 0xRRGGBB.
    struct SFrame {
        int32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
        uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    };
    SFrame Shot(const std::string& rel) const
    {
        quorvel::CSurface s;
        quorvel::CFile file;
        SFrame f;
        if (file.Open(quorvel::CDisk::FromNative(tmp + "/" + rel)) || quorvel::CPng().load(&s, file))
            return f;
        f.width = s.getWidth();
        f.height = s.getHeight();
        for (int32_t y = 0; y < f.height; ++y)
            for (int32_t x = 0; x < f.width; ++x)
                f.pixels.push_back(s.getPixel(quorvel::CPoint(x, y)) & 0xFFFFFF);
        return f;
    }
};

const std::string kLayer = "[font left=0 top=0 width=320 height=60 size=24 color=FFFFFF]\n";

} // namespace

TEST_F(ImeGameTest, TypingAndBackspaceReachTheVariableInBothKindsAndCharacterSets)
{
    struct Case {
        const char* name;
        std::string ini;
        std::string attributes;
        std::string expected; // "abあ" in the game's character set
    } cases[] = {
        {"layer sjis", "[WINDOW]\nWIDTH=320\nHEIGHT=120\n", "", "ab\x82\xa0"},
        {"layer utf8", "[SYSTEM]\nCHARSET=utf-8\n[WINDOW]\nWIDTH=320\nHEIGHT=120\n", "", "abあ"},
        {"field sjis", "[WINDOW]\nWIDTH=320\nHEIGHT=120\n", " type=field left=10 top=70 width=200 height=30",
         "ab\x82\xa0"},
        {"field utf8", "[SYSTEM]\nCHARSET=utf-8\n[WINDOW]\nWIDTH=320\nHEIGHT=120\n",
         " type=field left=10 top=70 width=200 height=30", "abあ"},
    };
    // "abc", Backspace, "あ", Backspace (the whole character), "あ", then Enter
    // well after the box's first second.
    const std::string input = "5 text abc\n8 key backspace\n10 text あ\n12 key backspace\n14 text あ\n90 key enter\n";
    for (const Case& c : cases) {
        ASSERT_EQ(
            Play(c.ini,
                 kLayer + "[ime varname=f.name" + c.attributes + "]\n[var name=f.after data=1]\n[wait time=100000]\n",
                 input, 100),
            0)
            << c.name;
        auto vars = Vars();
        EXPECT_EQ(vars["f.name"], c.expected) << c.name << "\n" << Read("log.txt");
        EXPECT_EQ(vars["f.after"], "1") << c.name;
    }
}

TEST_F(ImeGameTest, TheBoxIgnoresEnterInItsFirstSecondAndABoxThatCannotBeMadeWaitsForNothing)
{
    const std::string ini = "[WINDOW]\nWIDTH=320\nHEIGHT=120\n";
    const std::string box = "[ime varname=f.name default=none type=field left=10 top=70 width=";
    const std::string rest = " height=30]\n[var name=f.after data=1]\n[wait time=100000]\n";
    // Frame 20 is about a third of a second after the box opened; frame 80 is past the second.
    ASSERT_EQ(Play(ini, box + "200" + rest, "3 text ab\n20 key enter\n", 70), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.name"], "noneab");
    EXPECT_EQ(vars.count("f.after"), 0u);

    ASSERT_EQ(Play(ini, box + "200" + rest, "3 text ab\n20 key enter\n80 key enter\n", 90), 0);
    vars = Vars();
    EXPECT_EQ(vars["f.name"], "noneab");
    EXPECT_EQ(vars["f.after"], "1");

    ASSERT_EQ(Play(ini, box + "0" + rest, "3 text ab\n", 10), 0);
    vars = Vars();
    EXPECT_EQ(vars["f.name"], "none");
    EXPECT_EQ(vars["f.after"], "1");
    EXPECT_NE(Read("log.txt").find("cannot be made"), std::string::npos) << Read("log.txt");
}

TEST_F(ImeGameTest, TheBoxIsDrawnAtItsRectangleThroughTheScreenFit)
{
    // A game larger than the desktop is shown scaled down into the fitted
    // window; the box of 1200x120 at 400,800 stands where the fit puts it.
    ASSERT_EQ(Play("[WINDOW]\nWIDTH=3840\nHEIGHT=2160\n",
                   "[ime varname=f.name default=ab type=field left=400 top=800 width=1200 height=120]\n", "", 4,
                   "3:'" + tmp + "/box.png'"),
              0);
    const SFrame f = Shot("box.png");
    ASSERT_GT(f.width, 0) << Read("log.txt");
    ASSERT_LT(f.width, 3840);
    const double s = std::min(f.width / 3840.0, f.height / 2160.0);
    const double ox = (f.width - 3840 * s) / 2, oy = (f.height - 2160 * s) / 2;
    const auto at = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    const int32_t x0 = at(400 * s + ox), y0 = at(800 * s + oy), w = at(1200 * s), h = at(120 * s);
    const int32_t x1 = x0 + w - 1, y1 = y0 + h - 1;
    const uint32_t border = 0x404040, white = 0xFFFFFF, black = 0;
    struct Probe {
        int32_t x, y;
        uint32_t color;
    } probes[] = {
        {x0, y0, border},          {x1, y1, border},    {x0 + w / 2, y0, border},
        {x0, y0 + h / 2, border},  {x0 - 1, y0, black}, {x0, y0 - 1, black},
        {x1 + 1, y1, black},       {x1, y1 + 1, black}, {x0 + w * 5 / 6, y0 + h / 2, white},
        {x1 - 10, y1 - 10, white},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.At(p.x, p.y), p.color)
            << p.x << "," << p.y << " in the box " << x0 << "," << y0 << " " << w << "x" << h;
    // The default text and the caret in dark ink at the left of the box.
    int ink = 0;
    for (int32_t y = y0 + 3; y < y1 - 2; ++y)
        for (int32_t x = x0 + 3; x < x0 + 100; ++x)
            ink += (f.At(x, y) & 0xFF) < 0x40;
    EXPECT_GT(ink, 200);
}

TEST_F(ImeGameTest, TheLayerShowsTheTypedTextAndTheCaret)
{
    ASSERT_EQ(Play("[WINDOW]\nWIDTH=320\nHEIGHT=120\n", kLayer + "[ime varname=f.name]\n[wait time=100000]\n",
                   "5 text abc\n", 10, "3:'" + tmp + "/before.png',8:'" + tmp + "/after.png'"),
              0);
    struct SLit {
        int count = 0;
        int32_t right = -1, bottom = -1;
    };
    auto lit = [](const SFrame& f) {
        SLit l;
        for (int32_t y = 0; y < f.height; ++y)
            for (int32_t x = 0; x < f.width; ++x)
                if (f.At(x, y) != 0) {
                    ++l.count;
                    l.right = std::max(l.right, x);
                    l.bottom = std::max(l.bottom, y);
                }
        return l;
    };
    const SLit before = lit(Shot("before.png"));
    const SLit after = lit(Shot("after.png"));
    // Only the caret at the start, then three letters with the caret after them,
    // all inside the layer's box.
    EXPECT_GT(before.count, 0);
    EXPECT_LT(before.right, 24);
    EXPECT_GT(after.count, before.count + 50);
    EXPECT_GT(after.right, 36);
    EXPECT_LT(after.right, 80);
    EXPECT_LT(after.bottom, 60);
}
