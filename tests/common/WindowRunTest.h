// A test fixture for runs of the real engine program in a window on an X server
// (Xvfb): the program started in the background on a display with SDL's dummy
// sound device, waited for, its window found and driven with xdotool, its log
// watched. The program is stopped if a test ends while it still runs.
#pragma once

#include "common/EngineRunTest.h"
#include "common/Shell.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvel::test {

class CWindowRunTest : public CEngineRunTest {
protected:
    void TearDown() override
    {
        if (m_engine > 0) {
            ::kill(m_engine, SIGKILL);
            ::waitpid(m_engine, nullptr, 0);
        }
        CEngineRunTest::TearDown();
    }
    // Starts the engine on the X server in the background.
    void StartEngine(const std::string& display, const std::string& args)
    {
        std::string command = "exec env -u SDL_VIDEODRIVER DISPLAY=" + display
                              + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + kEngineProgram + "' '" + tmp
                              + "/game' -savedir '" + tmp + "/save' -log '" + tmp + "/log.txt' -vars '" + tmp
                              + "/vars.txt' " + args + " 2>'" + tmp + "/stderr.txt'";
        m_engine = ::fork();
        if (m_engine == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // The engine's exit status, or -1 when it had to be stopped after the time-out.
    int WaitForEngine(std::chrono::seconds timeout)
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(m_engine, &status, WNOHANG) == m_engine) {
                m_engine = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    // Waits until the engine's log holds `text` at least `count` times; false on a time-out.
    bool WaitForLog(const std::string& text, size_t count, std::chrono::seconds timeout)
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        do {
            std::string log = Read("log.txt");
            size_t found = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
                ++found;
            if (found >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // Runs xdotool on the display; its standard output.
    static std::string Xdotool(const std::string& display, const std::string& args)
    {
        return CommandOutput("DISPLAY=" + display + " timeout 20 xdotool " + args + " 2>/dev/null");
    }
    // The engine's window (waits until it is mapped).
    std::string EngineWindow(const std::string& display)
    {
        std::string out = Xdotool(display, "search --sync --onlyvisible --pid " + std::to_string(m_engine));
        return out.substr(0, out.find('\n'));
    }

    pid_t m_engine = -1;
};

} // namespace quorvel::test
