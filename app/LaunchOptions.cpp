/*
 * Turns the command-line map into the run's launch options and holds the options of the current
 * run. Parse resets its output and reads each switch into its field. Usage problems go to a
 * complaint helper that keeps the first reason while reading goes on, so every field that can be
 * read is still filled. A last pass rejects any key that is neither positional nor known. The
 * help, version and game-folder helpers read the map directly. Current and SetCurrent share one
 * function-local instance.
 */
#include "app/LaunchOptions.h"

#include "app/EngineLog.h"
#include "platform/Platform.h"

namespace quorvel {

namespace {

// A function-local static is built on first use, so Current returns defaults even before any
// SetCurrent.
SLaunchOptions& CurrentSlot()
{
    static SLaunchOptions options;
    return options;
}

// A decimal number without sign that fits in 32 bits; fails when it is not one.
CStatus ParseUnsigned(const std::string& text, uint32_t& out)
{
    // More than ten characters are refused before the loop, which keeps the 64-bit sum far from
    // overflow. A ten-digit value is then checked against 2^32-1, so "4294967296" fails. Any sign
    // also fails.
    if (text.empty() || text.size() > 10)
        return CStatus::Fail();
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return CStatus::Fail();
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return CStatus::Fail();
    out = static_cast<uint32_t>(v);
    return CStatus::Ok();
}

// Returns a pointer into args, valid while the map is unchanged. nullptr means the switch is
// absent, while a present switch may have an empty value.
const std::string* Find(const CommandLineMap& args, const char* key)
{
    auto it = args.find(key);
    return it == args.end() ? nullptr : &it->second;
}

// Every switch the program reads, wherever it is read: the run's own switches,
// the screen-saver start modes the desktop passes (/s, /p HANDLE, /c or
// /c:HANDLE, /a HANDLE, in either letter case), and the requests for the usage
// text and the version ("--help" reads as the key "-help"). A switch added
// anywhere in the program belongs in this list too, or the start refuses it.
const char* const kKnownSwitches[] = {
    "fsr",  "headless",  "frames", "input",   "shot",  "vars",   "vars-every", "log",   "savedir",
    "seed", "audio-out", "redraw", "present", "quiet", "author", "start",      "s",     "S",
    "p",    "P",         "c",      "C",       "a",     "A",      "h",          "-help", "-version",
};

// The switches that take no value. The command line gives a switch the word after
// it unless that word is a switch too, so "-author GAME" reads GAME as the value
// of -author; it is the game folder all the same.
const char* const kFlagSwitches[] = {"headless", "fsr", "quiet", "author"};

// Keys are compared exactly, so case matters except where both letters are listed. "c:1234" passes
// the colon rule, but "c:" alone does not.
bool IsKnownSwitch(const std::string& key)
{
    for (const char* known : kKnownSwitches)
        if (key == known)
            return true;
    // The screen-saver settings request names its parent window after a colon.
    return key.size() > 2 && (key[0] == 'c' || key[0] == 'C') && key[1] == ':';
}

// A key made only of digits, such as "0" or "12", is a positional value; the empty key is not.
bool IsPositional(const std::string& key)
{
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

CStatus SLaunchOptions::Parse(const CommandLineMap& args, SLaunchOptions& out)
{
    out = SLaunchOptions();
    bool bad = false;
    std::string why;
    auto complain = [&](const std::string& what) {
        if (!bad)
            why = what;
        bad = true;
    };
    // A flag is set whenever its key is present, whatever value the command line attached to it.
    out.headless = Find(args, "headless") != nullptr;
    out.forceSoftwareRender = Find(args, "fsr") != nullptr;
    // frameLimit is set only when the count reads, so "-frames 0" is a valid limit that ends
    // before the first frame.
    if (const std::string* v = Find(args, "frames")) {
        if (ParseUnsigned(*v, out.frames).Failed())
            complain("-frames needs a frame count, not \"" + *v + "\"");
        else
            out.frameLimit = true;
    }
    if (const std::string* v = Find(args, "input"))
        out.inputPath = *v;
    if (const std::string* v = Find(args, "shot")) {
        // Splits on commas. pos goes one past the end after the last item so the loop stops, and
        // empty items, as in "1:a,,2:b", are skipped.
        size_t pos = 0;
        while (pos <= v->size()) {
            size_t comma = v->find(',', pos);
            std::string item = v->substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            pos = comma == std::string::npos ? v->size() + 1 : comma + 1;
            if (item.empty())
                continue;
            size_t colon = item.find(':');
            SShot shot;
            // An item splits at its first colon, so "10:out:a.png" gives frame 10 and the path
            // "out:a.png". A missing path, a non-number or frame 0 is reported, and only that item
            // is dropped.
            if (colon == std::string::npos || colon + 1 == item.size()
                || ParseUnsigned(item.substr(0, colon), shot.frame).Failed() || shot.frame == 0) {
                complain("-shot takes FRAME:PATH items (frames from 1), not \"" + item + "\"");
                continue;
            }
            shot.path = item.substr(colon + 1);
            out.shots.push_back(shot);
        }
    }
    if (const std::string* v = Find(args, "vars"))
        out.varsPath = *v;
    if (const std::string* v = Find(args, "log"))
        out.logPath = *v;
    if (const std::string* v = Find(args, "savedir"))
        out.saveDir = *v;
    if (const std::string* v = Find(args, "seed")) {
        // A negative seed is taken modulo 2^32, as the generator does.
        std::string digits = *v;
        bool negative = !digits.empty() && digits[0] == '-';
        if (negative)
            digits.erase(0, 1);
        if (ParseUnsigned(digits, out.seed).Failed()) {
            complain("-seed needs a number, not \"" + *v + "\"");
        } else {
            out.hasSeed = true;
            if (negative)
                out.seed = 0u - out.seed;
        }
    }
    if (const std::string* v = Find(args, "audio-out"))
        out.audioOutPath = *v;
    // "changed" is only checked, because it is the default; any other word is a complaint.
    if (const std::string* v = Find(args, "redraw")) {
        if (*v == "always")
            out.redrawAlways = true;
        else if (*v != "changed")
            complain("-redraw takes always or changed, not \"" + *v + "\"");
    }
    // "auto" leaves present at its default of 0.
    if (const std::string* v = Find(args, "present")) {
        if (*v == "surface")
            out.present = PRESENT_SURFACE;
        else if (*v == "texture")
            out.present = PRESENT_TEXTURE;
        else if (*v != "auto")
            complain("-present takes surface, texture or auto, not \"" + *v + "\"");
    }
    if (const std::string* v = Find(args, "vars-every")) {
        // The -vars check runs only once the count reads, so a bad count is the reported reason
        // even when -vars is missing too.
        if (ParseUnsigned(*v, out.varsEvery).Failed() || out.varsEvery == 0)
            complain("-vars-every needs a frame count from 1, not \"" + *v + "\"");
        else if (!Find(args, "vars"))
            complain("-vars-every needs -vars PATH, the file the dump goes to");
    }
    out.quiet = Find(args, "quiet") != nullptr;
    out.author = Find(args, "author") != nullptr;
    // The place is stored even when it is refused; an empty value, or one ending in ':', has no
    // label.
    if (const std::string* v = Find(args, "start")) {
        out.startPlace = *v;
        if (v->empty() || v->back() == ':')
            complain("-start needs FILE:LABEL or LABEL, not \"" + *v + "\"");
    }
    // A path switch with an empty value is a complaint, although its field was already set above.
    for (const char* key : {"input", "vars", "log", "savedir", "audio-out"}) {
        const std::string* v = Find(args, key);
        if (v && v->empty())
            complain(std::string("-") + key + " needs a path");
    }
    // This pass runs last, so an unknown switch becomes the reason only when no earlier read
    // failed.
    for (const auto& [key, value] : args)
        if (!IsPositional(key) && !IsKnownSwitch(key))
            complain("unknown switch -" + key + " (quorvel --help lists the switches)");
    if (bad)
        return CStatus::Fail(why);
    return CStatus::Ok();
}

// Walks the flags in list order and returns the first non-empty value, so "-quiet B -headless A"
// yields A, because headless comes before quiet in the list.
std::string SLaunchOptions::GameFolderTakenBySwitch(const CommandLineMap& args)
{
    for (const char* flag : kFlagSwitches)
        if (const std::string* v = Find(args, flag); v && !v->empty())
            return *v;
    return std::string();
}

bool SLaunchOptions::WantsHelp(const CommandLineMap& args)
{
    // "--help" reaches the map as the key "-help". Either form counts, whatever value follows it.
    return args.count("-help") || args.count("h");
}

bool SLaunchOptions::WantsVersion(const CommandLineMap& args)
{
    return args.count("-version") != 0;
}

const char* SLaunchOptions::UsageText()
{
    return "usage: quorvel [GAME_FOLDER] [switches]\n"
           "Runs the game in GAME_FOLDER; without one, the game in the program's own folder or,\n"
           "when that holds none, the one in the current directory.\n"
           "Switches start with '-' or '/'; a value follows after a space.\n"
           "  -fsr                  force the software renderer\n"
           "  -headless             run without a window, on a virtual clock\n"
           "  -frames N             end after N frames\n"
           "  -input FILE           scripted input for the headless run\n"
           "  -shot FRAME:PATH,...  write the presented frame of that number as PNG\n"
           "  -vars PATH            at exit, write every variable as name=value\n"
           "  -vars-every N         also write the -vars dump every N frames\n"
           "  -log PATH             write the script log (UTF-8) to PATH; '-' is standard error\n"
           "  -savedir DIR          save folder override\n"
           "  -seed N               seed of the script's random generator\n"
           "  -audio-out PATH       headless: the mixed sound output as a WAV file\n"
           "  -redraw always|changed  compose every frame, or only frames that changed (default)\n"
           "  -present surface|texture|auto  how a window shows its frames\n"
           "  -quiet                script errors only in the log, not on standard error\n"
           "  -author               author mode: errors shown in the window, F5 reloads the\n"
           "                        scripts, F6 jumps to a label of the current file\n"
           "  -start FILE:LABEL     begin at LABEL of FILE (or LABEL of the boot script) once\n"
           "                        the boot script's setup has run\n"
           "  /s, /p N, /c          screen-saver start modes (run, preview, settings)\n"
           "  -h, --help            this text;  --version  the version\n"
           "Exit status: 0 a normal end, 1 the engine could not start, 2 a bad command line.\n";
}

const SLaunchOptions& SLaunchOptions::Current()
{
    return CurrentSlot();
}

// Overwrites the single stored object, so references returned earlier by Current see the new
// values.
void SLaunchOptions::SetCurrent(const SLaunchOptions& options)
{
    CurrentSlot() = options;
}

} // namespace quorvel
