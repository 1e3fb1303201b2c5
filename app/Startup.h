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

// The one file of a folder whose name ends in ".exe" in any letter case (engine
// path), or "" when it holds none or several.
std::string FindWindowsProgram(const std::string& folder);
// Whether a file is a pack archive or carries one appended, with at least one
// entry; the index read stays cached for the file layer.
bool CarriesArchive(const std::string& path);

// The main archive (engine paths), the first of: an archive appended to the
// folder's one Windows program (FindWindowsProgram), "<that program's name>.pfs",
// "<program base name>.pfs", "root.pfs", else the program file itself. A .pfs
// counts when it can be opened, a program only when it carries an archive.
std::string FindMainArchive(const std::string& programPath, const std::string& gameDataPath);

// Whether a folder holds a game: a loose system.ini or main.iet, or a main archive
// of its own (the program's appended archive does not count: it is found from
// every folder).
bool HoldsGame(const std::string& folder, const std::string& programPath);

enum EGameFolderSource {
    GAME_FOLDER_PROGRAM,          // the program's folder holds a game, or the program carries one
    GAME_FOLDER_CURRENT,          // the current directory holds a game
    GAME_FOLDER_PROGRAM_FALLBACK, // neither holds a game: the program's folder all the same
};
struct SGameFolder {
    std::string path; // engine path
    EGameFolderSource source = GAME_FOLDER_PROGRAM;
};
// The game folder when the command line names none, in this order: the program's
// folder when it holds a game or the program carries an archive, the current
// directory (native path, "" for none) when it holds a game, else the program's
// folder.
SGameFolder ChooseGameFolder(const std::string& programPath, const std::string& currentNative);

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
