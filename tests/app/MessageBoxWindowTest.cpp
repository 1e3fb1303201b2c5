// The drawn message box on a real X server (Xvfb, started by the test on a free
// display): the start-up error box of a game without its boot script opens in a
// window of its own, its pixels are the engine's (background, glyphs, the error
// mark), and Return answers it so that the engine ends. The screenshot is kept as
// message-box.png in the build folder for a look by eye.
#include "common/Shell.h"
#include "common/XServer.h"
#include "common/XwdImage.h"
#include "platform/headless/FramePng.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Starts a program with its output in files (or nowhere); returns its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& errPath = "/dev/null")
{
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (const auto& [name, value] : env) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    int null = ::open("/dev/null", O_RDWR);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err < 0 ? null : err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Waits for a child to end; its exit code, or -1 when it did not end in time or crashed.
int WaitFor(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return;
    ::kill(pid, SIGTERM);
    if (WaitFor(pid, 5) == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

std::string Output(const std::string& command)
{
    return quorvel::test::CommandOutput(command);
}

} // namespace

TEST(MessageBoxWindow, StartupErrorBoxIsDrawnByTheEngineAndAnswersReturn)
{
    for (const char* program : {"Xvfb", "xdotool", "xwd"})
        if (!quorvel::test::HaveProgram(program))
            GTEST_SKIP() << program << " is not installed";

    std::string tmp = std::filesystem::temp_directory_path().string() + "/quorvel-box-XXXXXX";
    ASSERT_NE(::mkdtemp(tmp.data()), nullptr);
    std::filesystem::create_directories(tmp + "/game");
    std::ofstream(tmp + "/game/system.ini") << "[WINDOW]\nWIDTH=640\nHEIGHT=480\n"; // no main.iet

    quorvel::test::CXServer server;
    ASSERT_FALSE(server.Start(1280, 720, tmp + "/xvfb.txt")) << server.Messages();
    const std::string& name = server.Display();
    std::string x = "DISPLAY=" + name + " ";

    pid_t engine = Spawn({std::string(QUORVEL_BINARY_DIR) + "/quorvel", tmp + "/game", "-savedir", tmp + "/save",
                          "-log", tmp + "/log.txt"},
                         {{"DISPLAY", name},
                          {"SDL_VIDEODRIVER", "x11"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"ASAN_OPTIONS", "detect_leaks=0"}},
                         tmp + "/stderr.txt");

    // The box window: the engine's window whose name is the caption. (xdotool's
    // own name search does not match Japanese names, so each name is compared.)
    std::string id;
    for (int i = 0; i < 300 && id.empty(); ++i) {
        std::istringstream found(Output(x + "xdotool search --classname quorvel 2>/dev/null"));
        for (std::string window; id.empty() && std::getline(found, window);)
            if (Output(x + "xdotool getwindowname " + window + " 2>/dev/null") == "起動エラー\n")
                id = window;
        if (id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The first picture reaches the screen some frames after the window maps; on a
    // loaded machine that can take a while, so the window is dumped until the
    // engine's white text area shows or ten seconds pass.
    quorvel::test::CXwdImage shot;
    bool grabbed = false;
    if (!id.empty()) {
        for (int i = 0; i < 50; ++i) {
            grabbed = std::system((x + "xwd -silent -id " + id + " -out '" + tmp + "/box.xwd'").c_str()) == 0
                      && !shot.Load(tmp + "/box.xwd");
            if (grabbed && shot.Pixel(2, 2) == 0xFFFFFFu)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        (void)std::system((x + "xdotool key --window " + id + " Return").c_str());
    }
    int exitCode = WaitFor(engine, 20);
    if (exitCode == -1)
        Stop(engine);
    server.Stop();
    std::ifstream logFile(tmp + "/log.txt", std::ios::binary);
    std::stringstream log;
    log << logFile.rdbuf();

    std::ifstream errFile(tmp + "/stderr.txt", std::ios::binary);
    std::stringstream errors;
    errors << errFile.rdbuf();
    EXPECT_FALSE(id.empty()) << "no box window; log:\n" << log.str() << errors.str() << server.Messages();
    ASSERT_TRUE(grabbed);
    EXPECT_GE(shot.Width(), 260);
    EXPECT_GE(shot.Height(), 100);
    std::vector<uint8_t> bgra(static_cast<size_t>(shot.Width()) * shot.Height() * 4);
    for (int y = 0; y < shot.Height(); ++y)
        for (int x0 = 0; x0 < shot.Width(); ++x0) {
            uint32_t c = shot.Pixel(x0, y);
            uint8_t* p = &bgra[(static_cast<size_t>(y) * shot.Width() + x0) * 4];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
            p[3] = 0xFF;
        }
    EXPECT_FALSE(quorvel::WriteFramePng(std::string(QUORVEL_BINARY_DIR) + "/message-box.png", bgra.data(), shot.Width(),
                                        shot.Height(), shot.Width() * 4)
                     .Failed());
    // The engine's white text area, glyphs in it and the red error mark.
    EXPECT_EQ(shot.Pixel(2, 2), 0xFFFFFFu);
    int dark = 0, red = 0;
    for (int y = 0; y < shot.Height() / 2; ++y)
        for (int x0 = 0; x0 < shot.Width(); ++x0) {
            uint32_t c = shot.Pixel(x0, y);
            uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            dark += r < 0x60 && g < 0x60 && b < 0x60;
            red += r > 0xA0 && g < 0x60 && b < 0x60;
        }
    EXPECT_GT(dark, 300);
    EXPECT_GT(red, 200);

    // The box was answered; the engine still could not start.
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(log.str().find("message box answered ok"), std::string::npos) << log.str();
    std::filesystem::remove_all(tmp);
}
