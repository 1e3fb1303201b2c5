#include "app/Startup.h"

#include "app/DrawnMessageBox.h"
#include "app/EngineFrame.h"
#include "app/EngineLog.h"
#include "app/LaunchOptions.h"
#include "app/Quorvel.h"
#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Engine.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "platform/EngineMessageBox.h"
#include "platform/Input.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "resources/Disk.h"
#include "resources/FileName.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PathAuthority.h"
#include "resources/WholeFile.h"
#include "text/FontRenderer.h"
#include "text/OutlineFontLibrary.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

const char* const kStartupErrorCaption = "起動エラー";
const char* const kStartupErrorText =
    "ウィンドウの生成に失敗したか、起動スクリプトの読み込みに失敗したため、エンジンを起動できません。";

namespace {

std::string NativeRealPath(const std::string& native)
{
    char buffer[PATH_MAX];
    if (::realpath(native.c_str(), buffer))
        return buffer;
    return std::string();
}

std::string ProgramPath(const char* argv0)
{
    std::string self = NativeRealPath("/proc/self/exe");
    if (!self.empty())
        return self;
    if (argv0) {
        std::string resolved = NativeRealPath(argv0);
        if (!resolved.empty())
            return resolved;
        return argv0;
    }
    return "quorvel";
}

// The folder part of an engine path, without trailing separator.
std::string FolderOf(const std::string& enginePath)
{
    size_t sep = CFileName::FindLastSeparator(enginePath);
    if (sep == std::string::npos)
        return std::string();
    if (sep == 0)
        return "\\";
    return enginePath.substr(0, sep);
}

bool IsWritableFolder(const std::string& enginePath)
{
    if (!CDisk::IsDirectory(enginePath))
        return false;
    std::string native = CDisk::Resolve(enginePath);
    return !native.empty() && ::access(native.c_str(), W_OK | X_OK) == 0;
}

// Makes a native path absolute against the process's working directory.
std::string AbsoluteNative(const std::string& native)
{
    if (!native.empty() && native[0] == '/')
        return native;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return native;
    return std::string(cwd) + "/" + native;
}

std::string DataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share";
    return std::string();
}

// A message for the terminal: it goes to the log, and to standard error also when
// the log's error echo does not put it there (-quiet): what is wrong with a
// command line is always said where it was typed.
void TellError(const std::string& utf8)
{
    LogEngine(1, utf8);
    if (!CScriptLog::Instance().ErrorsReachTerminal())
        std::fprintf(stderr, "quorvel: %s\n", utf8.c_str());
}

// The reason a start failed, as one line on standard error, whatever the log does
// with it; a window-less run (a script, a test) learns it without reading the log.
void TellStartFailure(const std::vector<std::string>& errors, const std::string& logPath)
{
    if (logPath == "-")
        return; // every log line is on standard error already
    int charset = CScriptLog::Instance().GetCharset();
    std::string reason;
    for (const std::string& line : errors) {
        std::string text = ToUtf8(line, charset);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        reason += (reason.empty() ? "" : "; ") + text;
    }
    if (reason.empty())
        reason = kStartupErrorText;
    std::fprintf(stderr, "quorvel: cannot start: %s\n", reason.c_str());
}

void ShowStartupError(IPlatform& platform)
{
    LogEngine(1, std::string(kStartupErrorCaption) + ": " + kStartupErrorText);
    ShowMessageBox(platform, kStartupErrorCaption, kStartupErrorText, MESSAGE_BOX_OK_ERROR);
}

} // namespace

int CharsetFromSetting(const std::string& charset)
{
    std::string lower = charset;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == "utf-8" ? 2 : 0;
}

void LoadSystemIni()
{
    CIni ini;
    CQelPackFile file;
    std::string text;
    if (!file.Open("system.ini")) {
        if (ReadWholeFile(file, text, kMaxTextFileBytes).Failed())
            text.clear();
        file.Close();
    }
    ini.Parse(text);
    StoreIniSettings(ini);
}

std::string FindWindowsProgram(const std::string& folder)
{
    static constexpr std::string_view kExe = ".exe";
    std::string found;
    for (const std::string& name : CDisk::ListDirectory(folder)) {
        // ".exe" cannot end inside a multibyte character: '.' is never a trail byte.
        if (name.size() <= kExe.size()
            || !EqualAsciiNoCase(std::string_view(name).substr(name.size() - kExe.size()), kExe))
            continue;
        const std::string path = folder + "\\" + CDisk::FromNative(name);
        if (!CDisk::Exists(path) || CDisk::IsDirectory(path))
            continue;
        if (!found.empty())
            return std::string(); // a second program: which one is the game's cannot be told
        found = path;
    }
    return found;
}

bool CarriesArchive(const std::string& path)
{
    // The index loaded here stays cached under the same path, so the main archive
    // chosen by this test is not read a second time. A file that is no archive is
    // cached too, with an empty index, and loads "successfully" from then on: the
    // entries tell.
    CPackArchive& archives = CPackArchive::Instance();
    if (archives.LoadIndex(path))
        return false;
    const CPackArchive::CIndex* index = archives.GetIndex(path);
    return index && !index->empty();
}

std::string FindMainArchive(const std::string& programPath, const std::string& gameDataPath)
{
    std::vector<std::string> candidates;
    // A game made for Windows ships its data appended to its program or beside it
    // under the program's name; that program takes the place the engine's own
    // program has in a folder made for this engine.
    const std::string windowsProgram = FindWindowsProgram(gameDataPath);
    if (!windowsProgram.empty()) {
        if (CarriesArchive(windowsProgram))
            return windowsProgram;
        candidates.push_back(windowsProgram.substr(0, windowsProgram.size() - 4) + ".pfs");
    }
    candidates.push_back(gameDataPath + "\\" + CFileName(programPath).GetBaseName() + ".pfs");
    candidates.push_back(gameDataPath + "\\root.pfs");
    for (const std::string& candidate : candidates) {
        if (FILE* f = CDisk::OpenRead(candidate)) {
            std::fclose(f);
            return candidate;
        }
    }
    // Files are then looked up on disk and in an archive appended to the program.
    return programPath;
}

bool HoldsGame(const std::string& folder, const std::string& programPath)
{
    if (CDisk::Exists(folder + "\\system.ini") || CDisk::Exists(folder + "\\main.iet"))
        return true;
    // The program's own archive is found from any folder, so it makes none a game.
    return FindMainArchive(programPath, folder) != programPath;
}

SGameFolder ChooseGameFolder(const std::string& programPath, const std::string& currentNative)
{
    // A copy of the program kept in a game folder runs that game wherever it is
    // started from, as it always has; an installed program runs the game of the
    // folder it is started in; with neither, the program's folder stays the game
    // folder, whose missing boot script then says what is wrong.
    const std::string programFolder = FolderOf(CFileName(programPath).GetFullPath());
    if (HoldsGame(programFolder, programPath) || CarriesArchive(programPath))
        return {programFolder, GAME_FOLDER_PROGRAM};
    if (!currentNative.empty()) {
        const std::string current = CDisk::FromNative(currentNative);
        if (current != programFolder && HoldsGame(current, programPath))
            return {current, GAME_FOLDER_CURRENT};
    }
    return {programFolder, GAME_FOLDER_PROGRAM_FALLBACK};
}

std::string ChooseSaveFolder(const std::string& gameDataPath, const std::string& savePathSetting,
                             const std::string& overrideNative, const std::string& dataHomeNative)
{
    if (!overrideNative.empty()) {
        std::string folder = CDisk::FromNative(AbsoluteNative(overrideNative));
        if (CDisk::CreateDirectories(folder).Failed())
            LogEngine(1, "save folder " + overrideNative + " cannot be created");
        return folder;
    }
    // SAVEPATH is a folder inside the game folder; one that leaves it (absolute, or
    // climbing above it with "..") is refused and the game folder saves instead.
    std::string savePath;
    if (CStatus normalized = CPathAuthority::Normalize(savePathSetting, savePath); normalized.Failed()) {
        LogEngineGame(1, "SAVEPATH \"", savePathSetting,
                      "\" is refused (" + normalized.Reason() + "); the save folder is the game folder");
        savePath.clear();
    }
    std::string folder = gameDataPath;
    if (!savePath.empty()) {
        folder = gameDataPath + "\\" + savePath;
        // One level only: SAVEPATH names a folder inside an existing game folder.
        // A folder that cannot be made fails the check below, which falls back.
        CDisk::CreateDirectory(folder).Ignore();
    }
    if (IsWritableFolder(folder) || dataHomeNative.empty())
        return folder;

    // A game installed read-only saves under the user's data folder instead.
    std::string gameName = gameDataPath.substr(CFileName::FindLastSeparator(gameDataPath) == std::string::npos
                                                   ? 0
                                                   : CFileName::FindLastSeparator(gameDataPath) + 1);
    if (gameName.empty())
        gameName = "game";
    std::string fallback = CDisk::FromNative(dataHomeNative) + "\\quorvel\\" + gameName;
    if (!savePath.empty())
        fallback = CFileName(fallback + "\\" + savePath).GetFullPath();
    if (CDisk::CreateDirectories(fallback).Failed()) {
        LogEngine(2, "save folder " + CDisk::ToNative(fallback) + " cannot be created either");
        return folder;
    }
    return fallback;
}

int RunEngineWith(const std::string& commandLine, const std::string& programPathNative, IPlatform* givenPlatform)
{
    CDynamicVariables& vars = CDynamicVariables::Instance();

    // Command line.
    CommandLineMap args = ParseCommandLine(commandLine);
    vars.SetMap("ApplicationArguments", args);
    // The usage text and the version answer before anything else is looked at.
    if (SLaunchOptions::WantsHelp(args) || SLaunchOptions::WantsVersion(args)) {
        if (SLaunchOptions::WantsHelp(args))
            std::fputs(SLaunchOptions::UsageText(), stdout);
        else
            std::printf("quorvel %s\n", QUORVEL_VERSION);
        std::fflush(stdout);
        CEngine::Current().Shutdown(true);
        return EXIT_STATUS_OK;
    }
    // Errors reach the terminal unless the run is to be quiet; then the log file
    // first, so that everything after it, bad switches included, is in it.
    CScriptLog::Instance().SetErrorEcho(args.count("quiet") == 0);
    auto logArg = args.find("log");
    if (logArg != args.end() && !logArg->second.empty() && CScriptLog::Instance().OpenFile(logArg->second).Failed())
        LogEngine(1, "the log file " + logArg->second + " cannot be opened");
    const std::string logPath = logArg != args.end() ? logArg->second : std::string();

    // A bad command line ends the run before anything is made: one line on standard
    // error saying what is wrong (also in the log), exit status 2.
    auto usageError = [&](const std::string& why) {
        TellError("command line: " + why);
        CEngine::Current().Shutdown(true);
        CScriptLog::Instance().CloseFile();
        return EXIT_STATUS_USAGE;
    };
    SLaunchOptions options;
    if (CStatus parsed = SLaunchOptions::Parse(args, options); parsed.Failed())
        return usageError(parsed.Reason());
    SLaunchOptions::SetCurrent(options);
    CInputScript inputScript;
    if (!options.inputPath.empty())
        if (CStatus loaded = inputScript.Load(options.inputPath); loaded.Failed())
            return usageError("-input: " + loaded.Reason());
    // A first positional value names the game folder (so does the value "-headless
    // GAME" gives the switch); it has to be one.
    std::string gameArg;
    if (args.count("0"))
        gameArg = args["0"];
    else
        gameArg = SLaunchOptions::GameFolderTakenBySwitch(args); // "-headless GAME"
    std::string gameFolderReal;
    if (!gameArg.empty()) {
        gameFolderReal = NativeRealPath(gameArg);
        struct stat st;
        if (gameFolderReal.empty() || ::stat(gameFolderReal.c_str(), &st) != 0)
            return usageError("the game folder " + gameArg + " does not exist");
        if (!S_ISDIR(st.st_mode))
            return usageError("the game folder " + gameArg + " is not a folder");
    }

    // The platform: a window on the desktop or the headless stand-in.
    std::unique_ptr<IPlatform> ownPlatform;
    IPlatform* platform = givenPlatform;
    CSdlPlatform* sdlPlatform = nullptr;
    if (!platform) {
        if (options.headless) {
            auto headless = std::make_unique<CHeadlessPlatform>();
            headless->SetInputScript(inputScript);
            if (!options.audioOutPath.empty())
                headless->SetAudioOutput(options.audioOutPath);
            ownPlatform = std::move(headless);
        } else {
            auto sdl = std::make_unique<CSdlPlatform>();
            // Without a display there is nothing to show and nobody to answer a
            // box: the start ends here, with one line saying why.
            if (CStatus display = sdl->Init(); display.Failed()) {
                LogEngine(1, "no display to open a window on (" + display.Reason()
                                 + "); run with -headless to play without a window");
                CScriptLog::Instance().CloseFile();
                return EXIT_STATUS_FAILED;
            }
            std::vector<uint32_t> closeFrames;
            for (const SInputEvent& e : inputScript.GetEvents())
                if (e.action == INPUT_CLOSE)
                    closeFrames.push_back(e.frame);
            if (closeFrames.size() != inputScript.GetEvents().size())
                LogEngine(2, "input script: with a window only 'close' events are replayed");
            sdl->SetCloseFrames(std::move(closeFrames));
            sdl->SetPresentPath(options.present);
            sdlPlatform = sdl.get();
            ownPlatform = std::move(sdl);
        }
        platform = ownPlatform.get();
    }
    if (!options.shots.empty())
        platform->KeepPresentedFrame(true);
    // Every box of the run is drawn by the engine where the platform has windows.
    CDrawnMessageBox drawnBox;
    CMessageBoxDrawerScope boxScope(&drawnBox);

    // Program and game folders: the folder checked above, otherwise the one
    // ChooseGameFolder finds.
    std::string programPath = CDisk::FromNative(programPathNative);
    vars.SetString("ApplicationPath", programPath);
    std::string gameDataPath;
    const char* gameFolderWhy = "";
    if (!gameFolderReal.empty()) {
        gameDataPath = CDisk::FromNative(gameFolderReal);
    } else {
        char cwd[PATH_MAX];
        const SGameFolder chosen = ChooseGameFolder(programPath, ::getcwd(cwd, sizeof cwd) ? cwd : "");
        gameDataPath = chosen.path;
        gameFolderWhy = chosen.source == GAME_FOLDER_CURRENT   ? " (the current directory)"
                        : chosen.source == GAME_FOLDER_PROGRAM ? " (the program's folder)"
                                                               : " (the program's folder: no game found there or in "
                                                                 "the current directory)";
    }
    CDisk::SetCurrentDirectory(gameDataPath);
    vars.SetString("GameDataPath", gameDataPath);
    LogEngine(3, "game folder: " + CDisk::ToNative(gameDataPath) + gameFolderWhy);

    // Main archive, then the settings (a loose system.ini wins over the archive's).
    const std::string mainArchive = FindMainArchive(programPath, gameDataPath);
    CPackFile::SetMainArchivePath(mainArchive);
    if (CarriesArchive(mainArchive))
        LogEngine(3, "main archive: " + CDisk::ToNative(mainArchive));
    else if (mainArchive == programPath)
        LogEngine(3, "main archive: none, files are read from the game folder");
    else
        LogEngine(2, "main archive: " + CDisk::ToNative(mainArchive) + ", which holds no archive that can be read");
    LoadSystemIni();
    int charset = CharsetFromSetting(vars.GetString("ini.Charset"));
    CDisk::SetNameCharset(charset);
    CScriptLog::Instance().SetCharset(charset);

    auto shutdown = [&](std::unique_ptr<CQuorvel> app, int status = EXIT_STATUS_OK) {
        app.reset();
        // The engine's services in their shutdown order (input, settings, tweens,
        // glyphs, fonts, archives); the log stays until the engine itself ends.
        CEngine::Current().Shutdown(true);
        ownPlatform.reset();
        CScriptLog::Instance().CloseFile();
        return status;
    };

    // Screen-saver start modes: a preview request ends at once, the settings request
    // (or no switch) shows the title box; only /s starts the saver.
    if (vars.GetBool("ini.ScreenSaver")) {
        if (args.count("p") || args.count("P"))
            return shutdown(nullptr);
        if (!args.count("s") && !args.count("S")) {
            ShowMessageBox(*platform, "", ToUtf8(vars.GetString("ini.ScreenSaverTitle"), charset), MESSAGE_BOX_OK);
            return shutdown(nullptr);
        }
    }

    std::string saveFolder =
        ChooseSaveFolder(gameDataPath, vars.GetString("ini.SavePath"), options.saveDir, DataHome());
    vars.SetString("SaveDataPath", saveFolder);
    LogEngine(3, "save folder: " + CDisk::ToNative(saveFolder));

    int style = WINDOW_STYLE_FIXED;
    if (vars.GetBool("ini.Frameless"))
        style = WINDOW_STYLE_POPUP;
    else if (vars.GetBool("ini.Resizable"))
        style = WINDOW_STYLE_RESIZABLE;

    auto app = std::make_unique<CQuorvel>(*platform, CreateEngineFrame(), options);
    // The errors logged while the window and the engine objects are made are the
    // reason a start fails; they are kept to tell the terminal.
    std::vector<std::string> startErrors;
    CScriptLog::Instance().SetListener([&startErrors](int level, const std::string& line) {
        if (level == 1)
            startErrors.push_back(line);
    });
    // A screen past the largest size is refused before anything of its size is
    // made; a side of zero or less keeps its own rules (the window covers the
    // desktop, or cannot be made).
    const int32_t gameWidth = vars.GetInt("ini.Width");
    const int32_t gameHeight = vars.GetInt("ini.Height");
    bool startFailed = true;
    if (gameWidth > kMaxScreenDimension || gameHeight > kMaxScreenDimension)
        LogEngine(1, "the screen size " + std::to_string(gameWidth) + "x" + std::to_string(gameHeight)
                         + " of system.ini is larger than the largest screen, " + std::to_string(kMaxScreenDimension)
                         + "x" + std::to_string(kMaxScreenDimension));
    else
        startFailed = app->CreateWithFitting(SWindowDesc::kCentered, SWindowDesc::kCentered, gameWidth, gameHeight,
                                             "Quorvel", "", style);
    CScriptLog::Instance().SetListener(nullptr);
    int status = EXIT_STATUS_OK;
    if (startFailed) {
        TellStartFailure(startErrors, logPath);
        ShowStartupError(*platform);
        status = EXIT_STATUS_FAILED;
    } else {
        if (sdlPlatform)
            LogEngine(3, sdlPlatform->GetActivePresentPath() == PRESENT_SURFACE
                             ? "frames are presented through the window surface"
                             : "frames are presented through a streaming texture");
        app->Run();
        if (!options.varsPath.empty() && app->WriteVariables(options.varsPath).Failed())
            LogEngine(1, "the variables cannot be written to " + options.varsPath);
        LogEngine(3, "ended after " + std::to_string(app->GetFrameCount()) + " frames, "
                         + std::to_string(platform->GetPresentCount()) + " presented");
        for (const SShot& shot : options.shots)
            if (shot.frame > app->GetFrameCount())
                LogEngine(2, "frame " + std::to_string(shot.frame) + " was never reached, no shot written to "
                                 + shot.path);
    }
    return shutdown(std::move(app), status);
}

int RunEngine(int argc, const char* const* argv)
{
    return RunEngineWith(JoinArguments(argc, argv), ProgramPath(argc > 0 ? argv[0] : nullptr), nullptr);
}

} // namespace quorvel
