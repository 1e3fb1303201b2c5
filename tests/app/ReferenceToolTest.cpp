// quorvel-reference run as `make docs` runs it: each switch writes the committed
// reference exactly, and a bad command line is refused with status 2.
#include "common/FileBytes.h"
#include "common/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-reference";
const std::filesystem::path kDocs = std::filesystem::path(QUORVEL_SOURCE_DIR) / "docs";

} // namespace

TEST(ReferenceTool, WritesTheCommittedReferences)
{
    ASSERT_TRUE(std::filesystem::exists(kTool)) << "build the quorvel-reference target first";
    struct SCase {
        const char* option;
        const char* document;
    };
    for (const SCase& c : {SCase{"--tags-markdown", "tags.md"}, SCase{"--ini-markdown", "system-ini.md"}}) {
        std::string out;
        EXPECT_EQ(quorvel::test::RunCommand(kTool + " " + c.option, &out), 0) << c.option;
        EXPECT_TRUE(out == quorvel::test::ReadBytes(kDocs / c.document))
            << c.option << " does not write docs/" << c.document << "; run `make docs`";
    }
}

TEST(ReferenceTool, CommandLine)
{
    struct SCase {
        const char* arguments;
        int status;
        const char* outputStart; // of standard output
    };
    const SCase cases[] = {
        {"--help", 0, "usage: quorvel-reference"},
        {"-h", 0, "usage: quorvel-reference"},
        {"--version", 0, "quorvel-reference "},
        {"", 2, ""},
        {"--tags", 2, ""},
        {"--tags-markdown --ini-markdown", 2, ""},
    };
    for (const SCase& c : cases) {
        std::string out;
        EXPECT_EQ(quorvel::test::RunCommand(kTool + " " + c.arguments + " 2>/dev/null", &out), c.status) << c.arguments;
        EXPECT_EQ(out.rfind(c.outputStart, 0), 0u) << c.arguments << ": " << out;
    }
    // A closed standard output is a failed write, not a success.
    EXPECT_EQ(quorvel::test::RunCommand(kTool + " --tags-markdown >&- 2>/dev/null"), 1);
}
