// quorvel-mja: the tool authors use to make motion-JPEG streams (".mja", see
// display/Mja.h) from a folder of numbered images or from a movie, and to see what
// a stream holds as the engine's own player reads it.
#include "FrameSource.h"
#include "ImageFolderSource.h"
#include "MjaStreamWriter.h"
#include "MovieSource.h"

#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "display/JpgWriter.h"
#include "display/Mja.h"
#include "resources/Disk.h"
#include "resources/File.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::mja;
namespace fs = std::filesystem;

namespace {

// Exit statuses: 0 done, 1 the work failed, 2 a bad command line.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The player's clock counts milliseconds, so a rate above 1000 frames a second
// would only skip frames.
constexpr uint32_t kMaxRate = 1000;
constexpr uint32_t kDefaultImageRate = 30;

const char* const kUsage = "usage: quorvel-mja make [--fps N] [--quality Q] [--alpha auto|on|off] SOURCE OUTPUT.mja\n"
                           "       quorvel-mja info FILE.mja\n"
                           "       quorvel-mja --help | --version\n"
                           "SOURCE is a folder of numbered PNG or JPEG images, taken in the order of the\n"
                           "numbers in their names (frame2.png before frame10.png), or a movie file.\n"
                           "--fps sets the frames a second, 1 to 1000: by default the movie's own rate, or\n"
                           "30 for images; a movie made at another rate keeps its length, its pictures\n"
                           "repeated or dropped. --quality is the JPEG quality, 1 to 100 (default 90).\n"
                           "--alpha auto gives every frame an alpha image when an image has an alpha\n"
                           "channel or the movie's pixel format has one; on and off decide it.\n"
                           "Exit status: 0 done, 1 the work failed, 2 a bad command line.\n";

enum EAlphaMode {
    ALPHA_AUTO,
    ALPHA_ON,
    ALPHA_OFF,
};

struct SOptions {
    std::string command;
    std::vector<std::string> args;
    uint32_t fps = 0; // 0: from the source
    int quality = CJpgWriter::kDefaultQuality;
    EAlphaMode alpha = ALPHA_AUTO;
    bool anyOption = false; // options only make takes
};

void Error(const std::string& text)
{
    std::fprintf(stderr, "quorvel-mja: %s\n", text.c_str());
}

// A bad command line: what is wrong (when known), then the usage, on standard error.
int Usage(const std::string& why = std::string())
{
    if (!why.empty())
        Error(why);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// A whole decimal number from low to high; fails on anything else.
CStatus ParseNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t& out)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return CStatus::Fail();
    const auto value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    if (value < low || value > high)
        return CStatus::Fail();
    out = value;
    return CStatus::Ok();
}

// Fails with the reason for a bad command line; --help and --version end the
// program here.
CStatus ParseArgs(int argc, char** argv, SOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h")
            a = "--help";
        // Only words that start with "--" (and -h) are options; the rest are the
        // command and its names.
        if (a.rfind("--", 0) != 0) {
            if (o.command.empty())
                o.command = a;
            else
                o.args.push_back(a);
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (const size_t eq = a.find('='); eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
            hasValue = true;
        }
        auto take = [&]() {
            if (!hasValue && i + 1 < argc) {
                value = argv[++i];
                hasValue = true;
            }
            o.anyOption = true;
            return hasValue;
        };
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("quorvel-mja %s\n", QUORVEL_VERSION);
            std::exit(0);
        } else if (a == "--fps") {
            if (!take() || ParseNumber(value, 1, kMaxRate, o.fps).Failed())
                return CStatus::Fail("--fps takes frames a second, 1 to " + std::to_string(kMaxRate));
        } else if (a == "--quality") {
            uint32_t quality = 0;
            if (!take() || ParseNumber(value, 1, 100, quality).Failed())
                return CStatus::Fail("--quality takes 1 to 100");
            o.quality = static_cast<int>(quality);
        } else if (a == "--alpha") {
            if (!take() || (value != "auto" && value != "on" && value != "off"))
                return CStatus::Fail("--alpha takes auto, on or off");
            o.alpha = value == "on" ? ALPHA_ON : value == "off" ? ALPHA_OFF : ALPHA_AUTO;
        } else {
            return CStatus::Fail("unknown option " + PrintableText(a));
        }
    }
    return CStatus::Ok();
}

std::string EnginePath(const std::string& native)
{
    return CDisk::FromNative(fs::absolute(native).lexically_normal().string());
}

// The stream's rate: --fps, else the source's own rate rounded (a movie that
// declares none needs --fps), else the rate for images.
CStatus ChooseRate(const SOptions& o, const IFrameSource& source, bool isFolder, uint32_t& rate)
{
    if (o.fps > 0) {
        rate = o.fps;
    } else if (source.FrameRate() > 0) {
        rate = static_cast<uint32_t>(std::clamp<double>(std::round(source.FrameRate()), 1, kMaxRate));
    } else if (isFolder) {
        rate = kDefaultImageRate;
    } else {
        return CStatus::Fail("the movie does not declare its frame rate; give it with --fps");
    }
    return CStatus::Ok();
}

int Make(const SOptions& o)
{
    if (o.args.size() != 2)
        return Usage();
    const std::string& sourcePath = o.args[0];
    const std::string& outputPath = o.args[1];
    std::error_code ec;
    const fs::file_status status = fs::status(sourcePath, ec);
    if (!fs::exists(status)) {
        Error("cannot open " + PrintableText(sourcePath) + ": no such file or folder");
        return kExitFailed;
    }
    // The stream replaces its output only once complete, which would be too late
    // for a movie written over itself.
    if (fs::equivalent(sourcePath, outputPath, ec))
        return Usage("the output is the source itself");
    const bool isFolder = fs::is_directory(status);
    std::unique_ptr<IFrameSource> source;
    if (isFolder)
        source = std::make_unique<CImageFolderSource>();
    else
        source = std::make_unique<CMovieSource>();
    bool alpha = o.alpha == ALPHA_ON;
    uint32_t rate = 0;
    CStatus ready = source->Open(sourcePath);
    if (ready.Succeeded() && o.alpha == ALPHA_AUTO)
        ready = source->FindAlpha(alpha);
    if (ready.Succeeded())
        ready = ChooseRate(o, *source, isFolder, rate);
    if (ready.Failed()) {
        Error(ready.Reason());
        return kExitFailed;
    }
    source->SetOutputRate(rate);

    CMjaStreamWriter writer;
    if (CStatus opened = writer.Open(outputPath, alpha, rate); opened.Failed()) {
        Error(opened.Reason());
        return kExitFailed;
    }
    CJpgWriter encoder(o.quality);
    std::vector<uint8_t> colour, alphaImage;
    // The player indexes at most kMaxMjaChunks chunks; a longer stream would stop
    // there without a word to the author.
    const int64_t maxFrames = static_cast<int64_t>(kMaxMjaChunks) / (alpha ? 2 : 1);
    int64_t frames = 0;
    int32_t width = 0, height = 0;
    for (;;) {
        const ISurface* picture = nullptr;
        int64_t copies = 0;
        CStatus step = source->Next(picture, copies);
        if (step.Succeeded() && copies == 0)
            break;
        if (step.Succeeded() && copies > maxFrames - frames)
            step = CStatus::Fail("the stream would hold more than " + std::to_string(maxFrames)
                                 + " frames, more than the player plays");
        if (step.Succeeded())
            step = encoder.EncodeColour(*picture, colour);
        if (step.Succeeded() && alpha)
            step = encoder.EncodeAlpha(*picture, alphaImage);
        // A picture the source repeats is encoded once and written as often.
        for (int64_t i = 0; step.Succeeded() && i < copies; ++i)
            step = writer.WriteFrame(colour, alpha ? &alphaImage : nullptr);
        if (step.Failed()) {
            Error(step.Reason());
            return kExitFailed;
        }
        if (frames == 0) {
            width = picture->getWidth();
            height = picture->getHeight();
        }
        frames += copies;
    }
    if (frames == 0) {
        Error(PrintableText(sourcePath) + " holds no pictures");
        return kExitFailed;
    }
    if (CStatus finished = writer.Finish(); finished.Failed()) {
        Error(finished.Reason());
        return kExitFailed;
    }
    std::printf("%s: %lld frames of %dx%d at %u a second%s\n", PrintableText(outputPath).c_str(),
                static_cast<long long>(frames), width, height, rate, alpha ? ", with alpha" : "");
    return 0;
}

uint32_t GetU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Shows a stream as the player reads it: the frames it plays (whole frames, up to
// the player's chunk limit), the size of its first frame, its rate and its alpha.
int Info(const SOptions& o)
{
    if (o.args.size() != 1)
        return Usage();
    if (o.anyOption)
        return Usage("info takes no options");
    const std::string& path = o.args[0];
    const std::string shown = PrintableText(path);
    auto file = std::make_shared<CFile>();
    if (file->Open(EnginePath(path))) {
        Error("cannot open " + shown);
        return kExitFailed;
    }
    uint8_t header[8];
    if (file->Read(header, sizeof header) != sizeof header || header[0] != 'M' || header[1] != 'J'
        || header[2] != 'A') {
        Error(shown + " is not a .mja stream");
        return kExitFailed;
    }
    const bool alpha = header[3] & 1;
    const uint32_t rate = GetU32(header + 4);
    auto surface = std::make_shared<CSurface>();
    CMja player([] { return 0u; });
    if (player.open(surface, file, false)) {
        Error(shown + ": the first frame is cut short or is not a JPEG image the engine decodes");
        return kExitFailed;
    }
    // The chunks the player indexes: each whole one, up to its limit.
    const int64_t size = file->Size();
    int64_t at = 8;
    size_t chunks = 0;
    uint8_t length[4];
    while (chunks < kMaxMjaChunks && file->Seek(at, SEEK_SET) == 0 && file->Read(length, 4) == 4
           && at + 4 + int64_t(GetU32(length)) <= size) {
        at += 4 + int64_t(GetU32(length));
        ++chunks;
    }
    const size_t perFrame = alpha ? 2 : 1;
    std::printf("frames: %zu\nsize: %dx%d\nrate: %u\nalpha: %s\n", chunks / perFrame, surface->getWidth(),
                surface->getHeight(), rate, alpha ? "yes" : "no");
    if (at < size || chunks % perFrame != 0)
        Error(shown + ": the stream ends inside a frame or past the player's limit; the player stops before it");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    SOptions o;
    if (CStatus parsed = ParseArgs(argc, argv, o); parsed.Failed())
        return Usage(parsed.Reason());
    // What the engine's player logs (a stream past its chunk limit) goes to
    // standard error.
    CScriptLog::Instance().SetCharset(2);
    CScriptLog::Instance().OpenFile("-").Ignore(); // standard error is always there
    int status;
    if (o.command == "make")
        status = Make(o);
    else if (o.command == "info")
        status = Info(o);
    else
        status = Usage(o.command.empty() ? std::string() : "unknown command " + PrintableText(o.command));
    CScriptLog::Destroy();
    return status;
}
