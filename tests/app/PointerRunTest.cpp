// Pointer events and keyboard reach through the engine program: small games run
// headless with scripted input, judged by the variables they leave behind.
#include "display/Png.h"
#include "display/Surface.h"

#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A 40x20 opaque green image.
std::string BoxPng()
{
    quorvel::CSurface s;
    EXPECT_FALSE(s.create(40, 20, quorvel::SURFACE_FORMAT_RGB, false));
    s.fill(0xFF00FF00u);
    std::string out;
    EXPECT_FALSE(quorvel::CPng().Encode(&s, -1, quorvel::CPng::TextMap(), out).Failed());
    return out;
}

class PointerRunTest : public quorvel::test::CEngineRunTest {
protected:
    // Writes a utf-8 game into game/ and runs it for `frames` with the input script.
    std::map<std::string, std::string> Play(const std::string& ini, const std::string& main, const std::string& sub,
                                            const std::string& input, int frames)
    {
        Write("game/system.ini", "[SYSTEM]\nCHARSET=utf-8\n" + ini);
        Write("game/main.iet", main);
        if (!sub.empty())
            Write("game/sub.iet", sub);
        Write("game/box.png", BoxPng());
        Write("input.txt", input);
        EXPECT_EQ(RunEngine(tmp + "/game", "-frames " + std::to_string(frames) + " -input '" + tmp + "/input.txt'"), 0);
        return Vars();
    }
};

} // namespace

TEST_F(PointerRunTest, HandlersRunWhereTheyWereRegisteredAndCallsReturn)
{
    auto vars = Play("",
                     "[lyc id=a file=box.png][lyprop id=a left=0 top=0][flip]\n"
                     "[call file=sub.iet label=register]\n"
                     "[delonclick id=nosuch][setonclick id=nosuch label=nowhere]\n"
                     "[setonpush key=66 label=pushed call=1]\n"
                     "[setoncommandskipin label=skipin call=1]\n"
                     "[var name=f.ready data=1]\n"
                     "*idle\n[stop]\n"
                     "*pushed\n[var name=f.push data=\"$f.push + 1\"][return]\n"
                     "*skipin\n[var name=f.skipin data=1][return]\n",
                     // The click handler names no file: it belongs to sub.iet, the only file with "clicked".
                     "*register\n[setonclick id=a label=clicked call=1][return]\n"
                     "*clicked\n[var name=f.clicks data=\"$f.clicks + 1\"][return]\n",
                     "5 click 10 10\n10 click 10 10\n12 click 300 300\n15 key B\n20 key shift\n", 30);
    EXPECT_EQ(vars["f.ready"], "1");
    EXPECT_EQ(vars["f.clicks"], "2"); // the first call returned to the stop, so the second click ran it again
    EXPECT_EQ(vars["f.push"], "1");
    EXPECT_EQ(vars["f.skipin"], "1");
    const std::string log = Read("log.txt");
    // The unknown id is no error: nothing is reported about it.
    EXPECT_EQ(log.find("見つかりません"), std::string::npos) << log;
}

TEST_F(PointerRunTest, AClickWhileTheWindowIsHiddenRunsWhenItShowsAgain)
{
    auto vars = Play("",
                     "[hide allow=1][lyc id=a file=box.png][setonclick id=a label=hit]"
                     "[setonhideout label=out call=1][flip]\n*idle\n[stop]\n"
                     "*hit\n[var name=f.hit data=1][stop]\n"
                     "*out\n[var name=f.out data=1][return]\n",
                     "", "5 key space\n10 click 10 10\n", 20);
    EXPECT_EQ(vars["f.hit"], "1");
    EXPECT_EQ(vars["f.out"], "1");
}

TEST_F(PointerRunTest, TurnedLayerIsHitWhereItIsDrawnInAScaledWindow)
{
    // Larger than the headless desktop: shown at half size in a 1920x1080 window.
    // The layer is turned a quarter and twice as wide: game x 1980..2000, y 1000..1080.
    auto vars = Play(
        "[WINDOW]\nWIDTH=3840\nHEIGHT=2160\nFRAMELESS=1\n",
        "[lyc id=r file=box.png][lyprop id=r left=2000 top=1000][lyprop id=r anchorx=0 anchory=0 xscale=200 rotate=90]"
        "[setonclick id=r label=hit call=1][flip]\n*idle\n[stop]\n"
        "*hit\n[var name=f.hits data=\"$f.hits + 1\"][return]\n",
        "",
        // Where the unturned image would be, then on the turned one.
        "3 click 1010 505\n6 click 995 530\n", 10);
    EXPECT_EQ(vars["f.hits"], "1");
}

TEST_F(PointerRunTest, TabAndEnterReachALinkAndALayerWithoutTheMouse)
{
    auto vars = Play("",
                     "[lyc id=btn file=box.png][lyprop id=btn left=100 top=300][setonclick id=btn label=pressed][flip]"
                     "[font left=0 top=0 width=400 height=100 size=24 color=FFFFFF]"
                     "[link label=chosen]選ぶ[/link]@\n"
                     "*chosen\n[var name=f.link data=1][stop]\n"
                     "*pressed\n[var name=f.layer data=1][stop]\n",
                     "",
                     // The link comes first in reading order; once used it is gone and Tab finds the layer.
                     "20 key tab\n25 key enter\n30 key tab\n35 key enter\n", 40);
    EXPECT_EQ(vars["f.link"], "1");
    EXPECT_EQ(vars["f.layer"], "1");
}
