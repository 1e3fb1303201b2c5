// A game folder with links leading out, run through the engine program headless:
// deleting through a folder link, calling a script that is a link to one outside,
// a SAVEPATH folder that is a link out of the game folder and an image that is a
// FIFO are each refused with a level-1 line, nothing outside changes, nothing
// hangs, and the game goes on to its end.
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class LinkGameTest : public quorvel::test::CEngineRunTest {
protected:
    // Every entry below a folder of the test, with the content of its files.
    std::map<std::string, std::string> Snapshot(const std::string& rel) const
    {
        std::map<std::string, std::string> entries;
        for (const auto& e : fs::recursive_directory_iterator(tmp + "/" + rel)) {
            const std::string name = fs::relative(e.path(), tmp).string();
            entries[name] = e.is_regular_file() ? Read(name) : std::string("<folder>");
        }
        return entries;
    }
    // The log lines of level 1 that name `part` and say a link leads out (or, with
    // notFile, that the name is no regular file).
    int Refusals(const std::string& part, bool notFile = false) const
    {
        std::istringstream in(Read("log.txt"));
        std::string line;
        int count = 0;
        const std::string why = notFile ? "通常のファイルではない" : "リンクがフォルダの外を指す";
        while (std::getline(in, line))
            count += line.find(part) != std::string::npos && line.find(why) != std::string::npos;
        return count;
    }
};

} // namespace

TEST_F(LinkGameTest, LinksLeadingOutAreRefusedAndTheGameGoesOn)
{
    Write("outside/x", "keep");
    Write("outside/direct.iet", "[var name=f.outside data=1][stop]\n");
    Write("outside/saves/.keep", "");
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nSAVEPATH=save\n");
    Write("game/main.iet", "[file command=delete target=link/x]\n"
                           "[call file=direct.iet]\n"
                           "[lyc id=bg file=img.png]\n"
                           "[var name=f.end data=1]\n"
                           "[stop]\n");
    fs::create_directory_symlink("../outside", tmp + "/game/link");
    fs::create_symlink("../outside/direct.iet", tmp + "/game/direct.iet");
    fs::create_directory_symlink("../outside/saves", tmp + "/game/save");
    ASSERT_EQ(::mkfifo((tmp + "/game/img.png").c_str(), 0644), 0);
    const auto before = Snapshot("outside");

    // The save folder named by the game is refused; the player's data folder takes
    // the saves, as for a game installed read-only. A hang would end at the timeout.
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 10", "XDG_DATA_HOME='" + tmp + "/data' timeout 60 "), 0);

    EXPECT_EQ(Snapshot("outside"), before);
    const auto vars = Vars();
    EXPECT_EQ(vars.count("f.outside"), 0u);
    EXPECT_EQ(vars.count("f.end") ? vars.at("f.end") : "", "1");
    EXPECT_GE(Refusals("link\\x"), 1);
    EXPECT_GE(Refusals("direct.iet"), 1);
    EXPECT_GE(Refusals("save"), 1);
    EXPECT_GE(Refusals("img.png", true), 1);
    EXPECT_TRUE(fs::is_directory(tmp + "/data/quorvel/game/save"));
}

// The save folder the player gives is the root itself, so it may be a link: the
// saves go where it leads.
TEST_F(LinkGameTest, ASaveFolderGivenAsALinkTakesTheSaves)
{
    Write("elsewhere/.keep", "");
    Write("game/system.ini", "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    Write("game/main.iet", "[var name=f.end data=1]\n[stop]\n");
    fs::create_directory_symlink(tmp + "/elsewhere", tmp + "/savelink");
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 10 -savedir '" + tmp + "/savelink'", "timeout 60 "), 0);
    EXPECT_EQ(Vars()["f.end"], "1");
    EXPECT_TRUE(fs::is_regular_file(tmp + "/elsewhere/system.dat"));
    EXPECT_EQ(Refusals("savelink"), 0);
}
