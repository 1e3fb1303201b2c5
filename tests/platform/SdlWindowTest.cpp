// The SDL backend on a real X server without a screen (Xvfb).
#include "common/XServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(SdlWindow, OpensTheGameSizeAndClosesOnASyntheticClose)
{
    if (!quorvel::test::HaveProgram("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    quorvel::test::CXServer server;
    ASSERT_FALSE(server.Start(1280, 1024));
    std::string tmp = "/tmp/quorvel-xvfb-" + std::to_string(::getpid());
    std::system(("mkdir -p '" + tmp + "'").c_str());
    std::ofstream(tmp + "/input.txt") << "20 close\n";
    // The test environment selects SDL's dummy video driver; this run needs X.
    // The desktop libraries SDL loads (session bus, Mesa's JIT) keep memory until
    // exit, so a sanitizer build checks this run for memory errors but not leaks;
    // the engine's own code is leak-checked by the headless runs.
    std::string command = "env -u SDL_VIDEODRIVER DISPLAY=" + server.Display()
                          + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 60 '"
                          + std::string(QUORVEL_BINARY_DIR) + "/quorvel' '" + QUORVEL_SOURCE_DIR
                          + "/tests/games/widescreen' -savedir '" + tmp + "/save' -log '" + tmp + "/log.txt' -input '"
                          + tmp + "/input.txt' 2>'" + tmp + "/stderr.txt'";
    int status = std::system(command.c_str());
    std::ifstream in(tmp + "/log.txt");
    std::stringstream log;
    log << in.rdbuf();
    std::ifstream err(tmp + "/stderr.txt");
    std::stringstream errors;
    errors << err.rdbuf();
    std::system(("rm -rf '" + tmp + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << errors.str();
    EXPECT_NE(log.str().find("window (sdl): client 1024x576"), std::string::npos) << log.str() << errors.str();
    EXPECT_NE(log.str().find("ended after 19 frames"), std::string::npos) << log.str();
}
