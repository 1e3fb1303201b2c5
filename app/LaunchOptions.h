// The switches that shape a run on this platform: the headless backend and its
// scripted input, the frame limit, frame captures, the variable dump, the log
// file, the save-folder override, the random seed and the sound capture. They
// are read from the command-line map once at start-up and stay fixed.
#pragma once

#include "app/CommandLine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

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

    // Reads the options from a command-line map. Values that cannot be read are
    // reported in the script log and ignored; returns true when any was bad.
    [[nodiscard]] static bool Parse(const CommandLineMap& args, SLaunchOptions& out);

    // The options of this run (defaults until start-up stores them).
    static const SLaunchOptions& Current();
    static void SetCurrent(const SLaunchOptions& options);
};

} // namespace quorvel
