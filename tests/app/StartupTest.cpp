#include "app/Startup.h"
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "platform/headless/HeadlessPlatform.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace quorvel;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/quorvel-startup-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void Write(const std::string& name, const std::string& content) const
    {
        FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    void MakeDir(const std::string& name) const { ::mkdir((path + "/" + name).c_str(), 0777); }
    bool IsDir(const std::string& name) const
    {
        struct stat st;
        return ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string Engine() const { return CDisk::FromNative(path); }
    std::string path;
};

bool LogHas(const std::string& needle)
{
    for (const std::string& line : CScriptLog::Instance().GetRecent())
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CScriptLog::Instance().ClearRecent();
        CScriptLog::Instance().SetCharset(0);
        game.MakeDir("game");
        programPath = game.path + "/bin/quorvel";
        game.MakeDir("bin");
    }
    void TearDown() override { CScriptLog::Instance().SetCharset(0); }
    int Run(const std::string& switches)
    {
        return RunEngineWith("\"" + game.path + "/game\" -savedir \"" + game.path + "/save\" " + switches, programPath,
                             &platform);
    }
    TempFolder game;
    std::string programPath;
    CHeadlessPlatform platform;
};

} // namespace

TEST(Startup, MainArchiveDiscovery)
{
    TempFolder t;
    std::string program = t.Engine() + "\\bin\\quorvel";
    EXPECT_EQ(FindMainArchive(program, t.Engine()), program);
    t.Write("root.pfs", "x");
    EXPECT_EQ(FindMainArchive(program, t.Engine()), t.Engine() + "\\root.pfs");
    t.Write("quorvel.pfs", "x");
    EXPECT_EQ(FindMainArchive(program, t.Engine()), t.Engine() + "\\quorvel.pfs");
    // A lone Windows program's .pfs comes before them; with two programs neither counts.
    t.Write("Game.EXE", "MZ");
    t.Write("Game.pfs", "x");
    // Asked twice, as start-up does: the program, no archive, is known by then.
    for (int time = 0; time < 2; ++time)
        EXPECT_EQ(FindMainArchive(program, t.Engine()), t.Engine() + "\\Game.pfs") << time;
    t.Write("Setup.exe", "MZ");
    EXPECT_EQ(FindMainArchive(program, t.Engine()), t.Engine() + "\\quorvel.pfs");
}

TEST(Startup, GameFolderWithoutACommandLineFolder)
{
    // Files of the program's folder and of the current directory, and the folder
    // chosen. A lone .exe without an archive makes no game.
    struct Case {
        std::vector<const char*> programFolder;
        std::vector<const char*> current;
        EGameFolderSource source;
    } cases[] = {
        {{"system.ini"}, {"system.ini"}, GAME_FOLDER_PROGRAM},
        {{"quorvel.pfs"}, {}, GAME_FOLDER_PROGRAM},
        {{}, {"system.ini"}, GAME_FOLDER_CURRENT},
        {{}, {"MAIN.IET"}, GAME_FOLDER_CURRENT},
        {{}, {"root.pfs"}, GAME_FOLDER_CURRENT},
        {{}, {"Game.exe", "game.PFS"}, GAME_FOLDER_CURRENT},
        {{}, {"Game.exe"}, GAME_FOLDER_PROGRAM_FALLBACK},
        {{"readme.txt"}, {"data.txt"}, GAME_FOLDER_PROGRAM_FALLBACK},
    };
    for (const Case& c : cases) {
        TempFolder t;
        t.MakeDir("bin");
        t.MakeDir("cwd");
        for (const char* name : c.programFolder)
            t.Write(std::string("bin/") + name, "x");
        for (const char* name : c.current)
            t.Write(std::string("cwd/") + name, "x");
        const SGameFolder chosen = ChooseGameFolder(t.Engine() + "\\bin\\quorvel", t.path + "/cwd");
        const size_t index = static_cast<size_t>(&c - cases);
        EXPECT_EQ(chosen.source, c.source) << index;
        EXPECT_EQ(chosen.path, t.Engine() + (c.source == GAME_FOLDER_CURRENT ? "\\cwd" : "\\bin")) << index;
    }
}

TEST(Startup, SaveFolderRule)
{
    TempFolder t;
    t.MakeDir("game");
    std::string game = t.Engine() + "\\game";
    std::string home = t.path + "/home";
    EXPECT_EQ(ChooseSaveFolder(game, "", "", home), game);
    EXPECT_EQ(ChooseSaveFolder(game, "save\\..\\data", "", home), game + "\\data");
    EXPECT_TRUE(t.IsDir("game/data"));
    // A SAVEPATH that leaves the game folder is refused: the game folder saves.
    for (const char* outside : {"..\\x", "a\\..\\..\\x", "/tmp/x", "\\x", "C:\\x"})
        EXPECT_EQ(ChooseSaveFolder(game, outside, "", home), game) << outside;
    EXPECT_FALSE(t.IsDir("x"));
    // Only one level is created in the game folder; when that fails the per-user
    // data folder takes the saves.
    EXPECT_EQ(ChooseSaveFolder(game, "a\\b", "", home), t.Engine() + "\\home\\quorvel\\game\\a\\b");
    EXPECT_FALSE(t.IsDir("game/a"));
    EXPECT_TRUE(t.IsDir("home/quorvel/game/a/b"));
    // -savedir wins and is created with its parents.
    EXPECT_EQ(ChooseSaveFolder(game, "x", t.path + "/over/ride", home), t.Engine() + "\\over\\ride");
    EXPECT_TRUE(t.IsDir("over/ride"));
}

TEST_F(StartupTest, MissingSystemIniMeansDefaults)
{
    game.Write("game/main.iet", "@\n");
    EXPECT_EQ(Run("-frames 3"), 0);
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_FALSE(platform.GetPresentedFrame(pixels, w, h).Failed());
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(platform.GetMessageBoxes().empty());
    EXPECT_TRUE(LogHas("save folder: " + game.path + "/save"));
    EXPECT_TRUE(LogHas("ended after 3 frames"));
    // Everything process-wide is gone after the run.
    EXPECT_FALSE(CDynamicVariables::Instance().Has("ini.Width"));
}

TEST_F(StartupTest, GarbledSystemIniMeansDefaults)
{
    game.Write("game/main.iet", "@\n");
    game.Write("game/system.ini", std::string("\xFF\xFE\x00[WINDOW]\nWIDTH=1\n", 20));
    EXPECT_EQ(Run("-frames 1"), 0);
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_FALSE(platform.GetPresentedFrame(pixels, w, h).Failed());
    EXPECT_EQ(w, 800);
}

TEST_F(StartupTest, MissingOrEmptyBootScriptShowsTheStartupError)
{
    for (const char* ini : {"", "[SYSTEM]\nBOOT=\n"}) {
        game.Write("game/system.ini", ini);
        EXPECT_EQ(Run("-frames 10"), 1);
    }
    ASSERT_EQ(platform.GetMessageBoxes().size(), 2u);
    EXPECT_EQ(platform.GetMessageBoxes()[0], std::string(kStartupErrorCaption) + ": " + kStartupErrorText);
    EXPECT_EQ(platform.GetPresentCount(), 0);
    EXPECT_TRUE(LogHas("boot script \"main.iet\" cannot be opened"));
}

TEST_F(StartupTest, BootScriptFoundWithoutLetterCaseAndInUtf8)
{
    // A Windows-made game names its files in Shift_JIS and without regard to case.
    game.Write("game/MAIN.IET", "@\n");
    game.Write("game/\xE8\xB5\xB7\xE5\x8B\x95.iet", "@\n");                 // 起動 in UTF-8
    game.Write("game/system.ini", "[SYSTEM]\nBOOT=\x8B\x4E\x93\xAE.iet\n"); // 起動 in Shift_JIS
    EXPECT_EQ(Run("-frames 1"), 0);
    EXPECT_TRUE(platform.GetMessageBoxes().empty());
    game.Write("game/system.ini", "");
    EXPECT_EQ(Run("-frames 1"), 0);
    EXPECT_TRUE(platform.GetMessageBoxes().empty());
}

TEST_F(StartupTest, GameFolderWithAJapaneseName)
{
    // "ぁ" ends in bytes a Shift_JIS scan would take for a lead byte.
    game.MakeDir("\xE3\x81\x81");
    game.Write("\xE3\x81\x81/main.iet", "@\n");
    game.Write("\xE3\x81\x81/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n");
    EXPECT_EQ(RunEngineWith("\"" + game.path + "/\xE3\x81\x81\" -frames 1", programPath, &platform), 0);
    EXPECT_TRUE(platform.GetMessageBoxes().empty());
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_FALSE(platform.GetPresentedFrame(pixels, w, h).Failed());
    EXPECT_EQ(w, 320);
}

TEST_F(StartupTest, ScreenSaverStartModes)
{
    game.Write("game/main.iet", "@\n");
    game.Write("game/system.ini", "[WINDOW]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=\x83\x5E\x83\x43\x83\x67\x83\x8B\n");
    // Preview: ends at once, no window, no box.
    EXPECT_EQ(Run("/p 1234"), 0);
    EXPECT_FALSE(platform.HasWindow());
    EXPECT_TRUE(platform.GetMessageBoxes().empty());
    // Settings request: the title box (converted to UTF-8), then the end.
    EXPECT_EQ(Run("/c:1234"), 0);
    ASSERT_EQ(platform.GetMessageBoxes().size(), 1u);
    EXPECT_EQ(platform.GetMessageBoxes()[0], ": タイトル");
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(platform.GetMessageBoxes().size(), 2u);
    // /s starts the saver.
    EXPECT_EQ(Run("/s -frames 2"), 0);
    EXPECT_EQ(platform.GetMessageBoxes().size(), 2u);
    EXPECT_EQ(platform.GetPresentCount(), 2);
}
