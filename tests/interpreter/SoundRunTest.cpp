// The sound tags through the engine program, headless: a sound file that is
// missing is reported in the script log, and the script goes on.
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SoundRunTest : public quorvel::test::CEngineRunTest {};

} // namespace

TEST_F(SoundRunTest, MissingSoundFileIsLoggedAndTheScriptGoesOn)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
    Write("game/main.iet", "[splay file=missing.ogg time=500]\n"
                           "[seplay id=se file=missing]\n"
                           "[var name=f.after data=1][var name=f.info system=get_sound_info]\n");
    ASSERT_EQ(RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames 30"), 0);
    const std::string log = Read("log.txt");
    EXPECT_NE(
        log.find("main.iet(1): [splay file=\"missing.ogg\"] 指定されたファイルは見つからないか、非対応形式です。"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("main.iet(2): [seplay file=\"missing\"] 指定されたファイルは見つからないか、非対応形式です。"),
              std::string::npos)
        << log;
    auto vars = Vars();
    EXPECT_EQ(vars["f.after"], "1");
    EXPECT_EQ(vars["f.info.playing"], "0");
    EXPECT_EQ(vars["f.info.size"], "0");
    EXPECT_EQ(vars["s.bgmvol"], "1000");
}
