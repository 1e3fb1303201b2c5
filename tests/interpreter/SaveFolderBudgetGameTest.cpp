// A game that fills its save folder: what Lua writes there and what the save tag
// writes share one budget per run (SAVE_WRITE_LIMIT_MB), past which writes fail
// with one line in the log and the game goes on.
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

class SaveFolderBudgetGameTest : public quorvel::test::CEngineRunTest {};

TEST_F(SaveFolderBudgetGameTest, LuaAndSavesStopAtTheBudgetAndTheGameGoesOn)
{
    Write("game/system.ini", "[SYSTEM]\nCHARSET=utf-8\nSAVE_WRITE_LIMIT_MB=1\n[WINDOW]\nWIDTH=320\nHEIGHT=240\n");
    Write("game/main.iet", R"([lua]
function fill(o)
  local f = io.open("big.bin", "wb")
  f:setvbuf("no")
  local a = f:write(string.rep("x", 1048000))
  local b = f:write(string.rep("x", 1000))
  f:close()
  o:tag{"var", name="f.first", data=tostring(a ~= nil)}
  o:tag{"var", name="f.second", data=tostring(b ~= nil)}
end
[/lua]
[calllua function=fill]
[save file=slot1.dat]
[var name=f.after data=1]
)");
    ASSERT_EQ(RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames 30"), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.first"], "true");
    EXPECT_EQ(vars["f.second"], "false");
    EXPECT_EQ(vars["f.after"], "1");
    EXPECT_EQ(std::filesystem::file_size(tmp + "/save/big.bin"), 1048000u);
    EXPECT_FALSE(std::filesystem::exists(tmp + "/save/slot1.dat"));
    std::istringstream log(Read("log.txt"));
    std::string line;
    int said = 0;
    while (std::getline(log, line))
        said += line.find("SAVE_WRITE_LIMIT_MB") != std::string::npos;
    EXPECT_EQ(said, 1) << Read("log.txt");
}

} // namespace
