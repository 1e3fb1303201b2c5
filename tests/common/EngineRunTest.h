// A test fixture for runs of the real engine program: a fresh temporary folder per
// test, files written into it and read back, the program started headless with its
// log and variable dump inside that folder, and the dump read back as a map.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::test {

inline const std::string kEngineProgram = std::string(QUORVEL_BINARY_DIR) + "/quorvel";

class CEngineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/quorvel-test-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        tmp = made;
    }
    void TearDown() override
    {
        // Tests may leave folders without permissions behind; give them back first.
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(tmp, ec);
    }

    // Writes bytes to a file below the test folder, creating its folders.
    void Write(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(tmp + "/" + rel).parent_path());
        std::ofstream(tmp + "/" + rel, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const
    {
        std::ifstream in(tmp + "/" + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the program on a game folder, headless, with the log in log.txt and the
    // variables in vars.txt of the test folder; `shell` goes before the program in
    // the same shell (a ulimit, say). Returns the exit status, -1 when it crashed.
    int RunEngine(const std::string& gameFolder, const std::string& args, const std::string& shell = "") const
    {
        std::string command = shell + "'" + kEngineProgram + "' '" + gameFolder + "' -headless -log '" + tmp
                              + "/log.txt' -vars '" + tmp + "/vars.txt' " + args + " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A run of the program as RunEngine makes it, on tmp/game, with its standard
    // error in tmp/stderr.txt and the most memory it held, from wait4, so that
    // the measure is of that run alone.
    struct SMeasuredRun {
        int status = -1; // -1: it did not exit normally
        long peakRssKb = 0;
        std::string err;
    };
    SMeasuredRun RunMeasured(const std::string& args) const
    {
        const std::string command = "exec '" + kEngineProgram + "' '" + tmp + "/game' -headless -log '" + tmp
                                    + "/log.txt' -vars '" + tmp + "/vars.txt' " + args + " 2>'" + tmp + "/stderr.txt'";
        SMeasuredRun run;
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        struct rusage usage {};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
            return run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakRssKb = usage.ru_maxrss;
        run.err = Read("stderr.txt");
        return run;
    }

    // The variable dump of the last run.
    std::map<std::string, std::string> Vars() const
    {
        std::map<std::string, std::string> vars;
        std::istringstream in(Read("vars.txt"));
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                vars[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return vars;
    }

    std::string tmp;
};

} // namespace quorvel::test
