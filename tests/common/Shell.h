// Commands run through the shell by tests (tools, ffmpeg, xdotool): the exit
// status and what the command wrote on its standard output.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quorvel::test {

// The command's exit status (-1 when it could not run or did not exit), its
// standard output in *out; redirect standard error in the command to keep it.
inline int RunCommand(const std::string& command, std::string* out = nullptr)
{
    std::string text;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        text.append(buffer, n);
    const int status = ::pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command's standard output alone.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    RunCommand(command, &out);
    return out;
}

} // namespace quorvel::test
