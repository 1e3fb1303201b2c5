// quorvel-lint: finds the mistakes in a game's scripts without running the game.
// It reads the game folder with the engine's own file layer, parser, tag
// configuration and loaders (diag/Linter.h) and prints what it found, one line per
// finding, sorted by file and line: "file:line: error|warning: message", or with
// --json one JSON object per line for editors.
#include "base/Text.h"
#include "diag/LintReport.h"
#include "diag/Linter.h"

#include <cstdio>
#include <string>

using namespace quorvel;

namespace {

// Exit statuses: 0 nothing wrong (warnings at most), 1 errors found, 2 a bad
// command line.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

const char* const kUsage = "usage: quorvel-lint [--json] GAME\n"
                           "       quorvel-lint --help | --version\n"
                           "Checks the scripts of the game in the folder GAME without running it: parse errors,\n"
                           "unknown tags and attributes, jumps and handlers that lead nowhere, missing or\n"
                           "unreadable images, sounds, fonts and movies, unbalanced if, loop, ruby and link,\n"
                           "text in the wrong character set, and Lua that does not compile. Findings are\n"
                           "printed as \"file:line: error|warning: message\", or with --json as one JSON\n"
                           "object per line: {\"file\":...,\"line\":...,\"severity\":...,\"message\":...}.\n"
                           "Exit status: 0 no error (warnings at most), 1 errors found, 2 a bad command line.\n";

struct SOptions {
    bool json = false;
    bool help = false;
    bool version = false;
    std::string game;
};

void UsageError(const std::string& text)
{
    std::fprintf(stderr, "quorvel-lint: %s\n%s", PrintableText(text).c_str(), kUsage);
}

CStatus ParseArgs(int argc, char** argv, SOptions& options)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!optionsEnd && a == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (a == "--help" || a == "-h")) {
            options.help = true;
        } else if (!optionsEnd && a == "--version") {
            options.version = true;
        } else if (!optionsEnd && a == "--json") {
            options.json = true;
        } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
            return CStatus::Fail("unknown option " + a);
        } else if (options.game.empty()) {
            options.game = a;
        } else {
            return CStatus::Fail("one game folder only, not also " + a);
        }
    }
    if (!options.help && !options.version && options.game.empty())
        return CStatus::Fail("no game folder given");
    return CStatus::Ok();
}

} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    if (CStatus parsed = ParseArgs(argc, argv, options); parsed.Failed()) {
        UsageError(parsed.Reason());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitClean;
    }
    if (options.version) {
        std::printf("quorvel-lint %s\n", QUORVEL_VERSION);
        return kExitClean;
    }
    CLintReport report;
    if (CStatus linted = CLinter::Run(options.game, report); linted.Failed()) {
        UsageError(linted.Reason());
        return kExitUsage;
    }
    if (options.json)
        report.WriteJson(stdout);
    else
        report.WriteText(stdout);
    return report.HasErrors() ? kExitErrors : kExitClean;
}
