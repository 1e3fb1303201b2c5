// The switches that shape a run on this platform: the headless backend and its
// scripted input, the frame limit, frame captures, the variable dump (at exit
// and every N frames), the log file, the save-folder override, the random seed,
// the sound capture, the terminal's share of the errors and the author's tools
// (author mode, the place to begin at). They are read from the command-line map
// once at start-up and stay fixed. Also the program's command-line conventions:
// the set of switches it knows, the usage text and the exit statuses.
#pragma once

#include "app/CommandLine.h"
#include "base/Status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// Exit statuses of the engine and of the tools.
enum EExitStatus {
    EXIT_STATUS_OK = 0,     // a normal end: window closed, script ended, frame limit reached
    EXIT_STATUS_FAILED = 1, // the engine could not start (a tool: the work failed)
    EXIT_STATUS_USAGE = 2,  // a bad command line
};

struct SShot {
    uint32_t frame = 0;
    std::string path; // native path
};

struct SLaunchOptions {
    bool headless = false;
    bool forceSoftwareRender = false;
    bool frameLimit = false; // -frames given: end after `frames` frames (0: before the first)
    uint32_t frames = 0;
    std::string inputPath;
    std::vector<SShot> shots;
    std::string varsPath;
    std::string logPath;
    std::string saveDir;
    bool hasSeed = false;
    uint32_t seed = 0;
    std::string audioOutPath;
    bool redrawAlways = false; // -redraw always: compose every frame, changed or not
    int present = 0;           // -present: an EPresentPath
    uint32_t varsEvery = 0;    // -vars-every N: the variable dump also every N frames (0: only at exit)
    bool quiet = false;        // -quiet: errors only in the log, not on standard error
    bool author = false;       // -author: errors in the window, F5 reloads, F6 jumps to a label
    std::string startPlace;    // -start FILE:LABEL or LABEL, as given (UTF-8)

    // Reads the options from a command-line map. A switch the program does not know
    // and a value that cannot be read are usage errors: fails when there is one,
    // with one line naming the first as the reason. What could be read is kept.
    static CStatus Parse(const CommandLineMap& args, SLaunchOptions& out);

    // Whether the command line asks for the usage text (--help, -h) or the
    // version (--version) instead of a run.
    static bool WantsHelp(const CommandLineMap& args);
    static bool WantsVersion(const CommandLineMap& args);
    // The usage text, every line ending in a line feed.
    static const char* UsageText();
    // The game folder a switch without a value of its own took as its value
    // ("-headless GAME"), or "" when none did.
    static std::string GameFolderTakenBySwitch(const CommandLineMap& args);

    // The options of this run (defaults until start-up stores them).
    static const SLaunchOptions& Current();
    static void SetCurrent(const SLaunchOptions& options);
};

} // namespace quorvel
