// An Xvfb server of a test's own. Xvfb chooses a free display number itself and
// reports it once it accepts connections (-displayfd), so test programs that run
// side by side never pick the same display, and no client starts before the server
// is ready. Picking a number by looking for lock files raced between programs.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::test {

inline bool HaveProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class CXServer {
public:
    CXServer() = default;
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;
    ~CXServer() { Stop(); }

    // True when the server did not come up. A loaded machine can take many seconds
    // to start its first X server (the keymap is compiled then), hence the long wait.
    // Xvfb's own messages go to `logPath` when one is given, for failure reports.
    [[nodiscard]] bool Start(int width, int height, const std::string& logPath = "/dev/null")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return true;
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::string fd = std::to_string(fds[1]);
        m_logPath = logPath;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            int null = ::open("/dev/null", O_RDWR);
            int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(log < 0 ? null : log, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return true;
        m_display = ":" + number;
        return false;
    }

    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // The display name, such as ":1".
    const std::string& Display() const { return m_display; }

    // What the server printed, for a failure report.
    std::string Messages() const
    {
        std::ifstream in(m_logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_logPath;
};

} // namespace quorvel::test
