// The start-up sequence and the steps it is made of: the command line, the
// program, game and save folders, the main archive, system.ini, the screen-saver
// start modes, the application object and the fixed shutdown order. Each step is
// a function of its own so that tests can run it against a temporary folder.
#pragma once

#include "app/CommandLine.h"
#include "app/Ini.h"
#include "app/SystemIniKeys.h"

#include <string>

namespace quorvel {

class IPlatform;

// The whole program: returns the exit status (EXIT_STATUS_OK, _FAILED when the
// engine could not start, _USAGE for a bad command line; see LaunchOptions.h).
int RunEngine(int argc, const char* const* argv);

// Same, with the command line already joined and the program's full native path
// given; the platform comes from the switches unless one is passed in (tests).
int RunEngineWith(const std::string& commandLine, const std::string& programPath, IPlatform* platform);

// Reads "system.ini" through the file layer (defaults when it cannot be opened)
// and stores the settings (StoreIniSettings, app/SystemIniKeys.h).
void LoadSystemIni();

// The main archive: "<program base name>.pfs" in the game folder, else
// "root.pfs" there, else the program file itself (engine paths).
std::string FindMainArchive(const std::string& programPath, const std::string& gameDataPath);

// The save folder (engine path). overrideNative is -savedir; dataHomeNative is
// where the per-user fallback lives ($XDG_DATA_HOME or ~/.local/share).
std::string ChooseSaveFolder(const std::string& gameDataPath, const std::string& savePath,
                             const std::string& overrideNative, const std::string& dataHomeNative);

// The game-charset code of "ini.Charset": 2 for "utf-8" in any letter case, else 0.
int CharsetFromSetting(const std::string& charset);

// The start-up error box texts.
extern const char* const kStartupErrorCaption;
extern const char* const kStartupErrorText;

} // namespace quorvel
