#include "app/LaunchOptions.h"

#include "app/EngineLog.h"
#include "platform/Platform.h"

namespace quorvel {

namespace {

SLaunchOptions& CurrentSlot()
{
    static SLaunchOptions options;
    return options;
}

// A decimal number without sign that fits in 32 bits; true when it is not one.
bool ParseUnsigned(const std::string& text, uint32_t& out)
{
    if (text.empty() || text.size() > 10)
        return true;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return true;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return true;
    out = static_cast<uint32_t>(v);
    return false;
}

const std::string* Find(const CommandLineMap& args, const char* key)
{
    auto it = args.find(key);
    return it == args.end() ? nullptr : &it->second;
}

} // namespace

bool SLaunchOptions::Parse(const CommandLineMap& args, SLaunchOptions& out)
{
    out = SLaunchOptions();
    bool bad = false;
    auto complain = [&](const std::string& what) {
        bad = true;
        LogEngine(1, "command line: " + what);
    };
    out.headless = Find(args, "headless") != nullptr;
    out.forceSoftwareRender = Find(args, "fsr") != nullptr;
    if (const std::string* v = Find(args, "frames")) {
        if (ParseUnsigned(*v, out.frames))
            complain("-frames needs a frame count, not \"" + *v + "\"");
        else
            out.frameLimit = true;
    }
    if (const std::string* v = Find(args, "input"))
        out.inputPath = *v;
    if (const std::string* v = Find(args, "shot")) {
        size_t pos = 0;
        while (pos <= v->size()) {
            size_t comma = v->find(',', pos);
            std::string item = v->substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            pos = comma == std::string::npos ? v->size() + 1 : comma + 1;
            if (item.empty())
                continue;
            size_t colon = item.find(':');
            SShot shot;
            if (colon == std::string::npos || colon + 1 == item.size()
                || ParseUnsigned(item.substr(0, colon), shot.frame) || shot.frame == 0) {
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
        if (ParseUnsigned(digits, out.seed)) {
            complain("-seed needs a number, not \"" + *v + "\"");
        } else {
            out.hasSeed = true;
            if (negative)
                out.seed = 0u - out.seed;
        }
    }
    if (const std::string* v = Find(args, "audio-out"))
        out.audioOutPath = *v;
    if (const std::string* v = Find(args, "redraw")) {
        if (*v == "always")
            out.redrawAlways = true;
        else if (*v != "changed")
            complain("-redraw takes always or changed, not \"" + *v + "\"");
    }
    if (const std::string* v = Find(args, "present")) {
        if (*v == "surface")
            out.present = PRESENT_SURFACE;
        else if (*v == "texture")
            out.present = PRESENT_TEXTURE;
        else if (*v != "auto")
            complain("-present takes surface, texture or auto, not \"" + *v + "\"");
    }
    for (const char* key : {"input", "vars", "log", "savedir", "audio-out"}) {
        const std::string* v = Find(args, key);
        if (v && v->empty())
            complain(std::string("-") + key + " needs a path");
    }
    return bad;
}

const SLaunchOptions& SLaunchOptions::Current()
{
    return CurrentSlot();
}

void SLaunchOptions::SetCurrent(const SLaunchOptions& options)
{
    CurrentSlot() = options;
}

} // namespace quorvel
