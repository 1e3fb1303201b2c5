// Runs the engine program on the game folders of tests/games, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <png.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kEngine = std::string(QUORVEL_BINARY_DIR) + "/quorvel";
const std::string kGames = std::string(QUORVEL_SOURCE_DIR) + "/tests/games";

class RunGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorvel-run-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        tmp = made;
    }
    void TearDown() override { std::system(("chmod -R u+rwx '" + tmp + "'; rm -rf '" + tmp + "'").c_str()); }

    // Runs the engine with arguments and returns its exit code (-1 when it did not exit normally).
    int Engine(const std::string& args)
    {
        std::string command = "'" + kEngine + "' -headless -savedir '" + tmp + "/save' -log '" + tmp + "/log.txt' "
                              + args + " 2>'" + tmp + "/stderr.txt'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(tmp + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string tmp;
};

} // namespace

TEST_F(RunGameTest, SixHundredFramesAndAShot)
{
    ASSERT_EQ(Engine("-frames 600 -shot 600:'" + tmp + "/f.png',1:'" + tmp + "/first.png' '" + kGames + "/widescreen'"),
              0);
    for (const char* name : {"f.png", "first.png"}) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (tmp + "/" + name).c_str())) << name;
        EXPECT_EQ(image.width, 1024u);
        EXPECT_EQ(image.height, 576u);
        // Until the screen draws, the frame is black.
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        image.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), static_cast<long>(rgb.size()));
    }
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("window (headless): client 1024x576"), std::string::npos) << log;
    EXPECT_NE(log.find("ended after 600 frames"), std::string::npos) << log;
}

TEST_F(RunGameTest, FrameLimitZeroAndVariableDump)
{
    ASSERT_EQ(Engine("-frames 0 -vars '" + tmp + "/vars.txt' '" + kGames + "/widescreen'"), 0);
    EXPECT_NE(Read("log.txt").find("ended after 0 frames"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat((tmp + "/vars.txt").c_str(), &st), 0);
}

TEST_F(RunGameTest, VariableDumpEveryNFrames)
{
    // The game looks for the dump while it runs: not there before frame 20, there
    // after it, and at exit the dump holds what the game saw.
    ::mkdir((tmp + "/game").c_str(), 0777);
    std::ofstream(tmp + "/game/system.ini") << "[WINDOW]\nWIDTH=64\nHEIGHT=48\n";
    std::ofstream(tmp + "/game/main.iet") << "[wait time=100]\n[var name=f.early system=file_exist file=dump.txt]\n"
                                             "[wait time=400]\n[var name=f.late system=file_exist file=dump.txt]\n"
                                             "[stop]\n";
    const std::string dump = tmp + "/game/dump.txt";
    for (const char* every : {"20", ""}) {
        std::remove(dump.c_str());
        const std::string args = *every ? std::string(" -vars-every ") + every : std::string();
        ASSERT_EQ(Engine("-frames 60 -vars '" + dump + "'" + args + " '" + tmp + "/game'"), 0) << every;
        const std::string vars = Read("game/dump.txt");
        EXPECT_NE(vars.find("f.early=0\n"), std::string::npos) << every << "\n" << vars;
        EXPECT_NE(vars.find(*every ? "f.late=1\n" : "f.late=0\n"), std::string::npos) << every << "\n" << vars;
        struct stat st;
        EXPECT_NE(::stat((dump + ".part").c_str(), &st), 0); // written beside the dump, then renamed over it
    }
}

TEST_F(RunGameTest, StartupFailureEndsWithExitStatusOne)
{
    ::mkdir((tmp + "/empty").c_str(), 0777);
    // An empty game folder: no boot script.
    ASSERT_EQ(Engine("-frames 5 '" + tmp + "/empty'"), 1);
    std::string log = Read("log.txt");
    EXPECT_NE(
        log.find("起動エラー: "
                 "ウィンドウの生成に失敗したか、起動スクリプトの読み込みに失敗したため、エンジンを起動できません。"),
        std::string::npos)
        << log;
    // The headless backend answers the box and says so.
    EXPECT_NE(log.find("message box [OK (error)] \"起動エラー\""), std::string::npos);
    std::string err = Read("stderr.txt");
    EXPECT_NE(err.find("message box [OK (error)] \"起動エラー\""), std::string::npos);
    EXPECT_NE(err.find("cannot start: boot script \"main.iet\" cannot be opened"), std::string::npos) << err;
}

TEST_F(RunGameTest, UnreadableGameFolder)
{
    // The folder exists but its settings and boot script cannot be read: each is a
    // folder where a file should be. Unlike taken-away permissions, this holds for
    // root too.
    std::string game = tmp + "/locked";
    ::mkdir(game.c_str(), 0777);
    for (const char* name : {"/system.ini", "/main.iet"})
        ASSERT_EQ(::mkdir((game + name).c_str(), 0777), 0) << name;
    ASSERT_EQ(Engine("-frames 5 '" + game + "'"), 1);
    std::string log = Read("log.txt");
    EXPECT_EQ(log.find("is not a folder"), std::string::npos) << log;
    EXPECT_NE(log.find("起動エラー"), std::string::npos) << log;
}

TEST_F(RunGameTest, BadSwitchValuesEndTheRunAndBadInputLinesAreSkipped)
{
    // A bad switch value is a usage error: said in the log, and nothing runs.
    const std::string game = "'" + kGames + "/widescreen'";
    ASSERT_EQ(Engine("-frames abc " + game), 2);
    EXPECT_NE(Read("log.txt").find("-frames needs a frame count"), std::string::npos) << Read("log.txt");
    EXPECT_EQ(Read("log.txt").find("ended after"), std::string::npos);
    ASSERT_EQ(Engine("-frames 5 -shot nonsense " + game), 2);
    EXPECT_NE(Read("log.txt").find("-shot takes FRAME:PATH"), std::string::npos);
    // Bad lines of the input script are reported and skipped; the run goes on.
    std::ofstream(tmp + "/input.txt") << "# comment\n2 bogus 1\n3 click x y\n4 key nosuchkey\n5 close\n";
    ASSERT_EQ(Engine("-frames 100 -input '" + tmp + "/input.txt' " + game), 0);
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("input.txt(2): input script: unknown event 'bogus'"), std::string::npos);
    EXPECT_NE(log.find("input.txt(3): input script: bad coordinates"), std::string::npos);
    EXPECT_NE(log.find("ended after 4 frames"), std::string::npos);
}

TEST_F(RunGameTest, ForgedArchiveEntryIsDroppedAndTheGameRuns)
{
    // root.pfs of 282 bytes: a pf0 index whose one entry, system.ini, claims
    // 0x7FFFFFFF bytes at offset 275. The loose main.iet must still run.
    const std::string game = tmp + "/game";
    ::mkdir(game.c_str(), 0777);
    std::string archive = "pf0";
    archive += std::string("\x01\x00\x00\x00", 4);
    std::string name = "system.ini";
    name.resize(260, '\0');
    archive += name + std::string("\x13\x01\x00\x00", 4) + std::string("\xff\xff\xff\x7f", 4) + "[SYSTEM";
    ASSERT_EQ(archive.size(), 282u);
    std::ofstream(game + "/root.pfs", std::ios::binary) << archive;
    std::ofstream(game + "/main.iet", std::ios::binary) << "[var name=f.ran data=yes]\n[exit]\n";

    ASSERT_EQ(Engine("-frames 5 -vars '" + tmp + "/vars.txt' '" + game + "'"), 0);
    const std::string log = Read("log.txt");
    const size_t line = log.find("の項目 \"system.ini\" はファイルの外を指すため使いません");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.rfind("root.pfs", line), std::string::npos) << log;
    EXPECT_NE(Read("vars.txt").find("f.ran=yes"), std::string::npos) << Read("vars.txt");
    // With no system.ini the defaults apply.
    EXPECT_NE(log.find("client 800x600"), std::string::npos) << log;
}
