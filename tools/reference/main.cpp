// quorvel-reference: writes the references authors read, generated from the
// tables the engine itself runs on: the tag reference (docs/tags.md) and the
// system.ini reference (docs/system-ini.md). `make docs` regenerates both.
#include "app/SystemIniMarkdown.h"
#include "interpreter/TagReferenceMarkdown.h"

#include <cstdio>
#include <sstream>
#include <string>

using namespace quorvel;

namespace {

// Exit statuses: 0 done, 1 the work failed, 2 a bad command line.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kUsage = "usage: quorvel-reference --tags-markdown | --ini-markdown\n"
                           "       quorvel-reference --help | --version\n"
                           "Writes the tag reference (docs/tags.md) or the system.ini reference\n"
                           "(docs/system-ini.md) in Markdown to standard output.\n"
                           "Exit status: 0 done, 1 the work failed, 2 a bad command line.\n";

int Usage(const std::string& why)
{
    std::fprintf(stderr, "quorvel-reference: %s\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Usage(argc < 2 ? "say which reference to write" : "one option at a time");
    const std::string option = argv[1];
    if (option == "--help" || option == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (option == "--version") {
        std::printf("quorvel-reference %s\n", QUORVEL_VERSION);
        return 0;
    }
    // The whole text is made first, so that a failed write is the only failure left.
    std::ostringstream text;
    if (option == "--tags-markdown")
        WriteTagsMarkdown(text);
    else if (option == "--ini-markdown")
        WriteSystemIniMarkdown(text);
    else
        return Usage("unknown option " + option);
    const std::string out = text.str();
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quorvel-reference: the reference cannot be written to standard output\n");
        return kExitFailed;
    }
    return 0;
}
