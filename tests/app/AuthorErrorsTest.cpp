// The errors author mode shows: the place read from a log line, the queue that
// folds repeats and keeps a bounded number, and the script line read from disk.
#include "app/AuthorErrors.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quorvel;

TEST(AuthorErrors, ThePlaceIsReadFromTheLogLine)
{
    struct Case {
        const char* line;
        const char* file;
        int32_t number;
        const char* message;
    } cases[] = {
        {"main.iet(12): [bogus] unknown tag\n", "main.iet", 12, "[bogus] unknown tag"},
        // The call depth's indentation and a CR LF ending are no part of it.
        {"    sub.iet(3): failed\r\n", "sub.iet", 3, "failed"},
        // Parentheses in the file name or later in the message stay where they are.
        {"a(1).iet(7): f(2): g", "a(1).iet", 7, "f(2): g"},
        {"x.iet(3): [jump label=\"(9): \"] not found", "x.iet", 3, "[jump label=\"(9): \"] not found"},
        // No place of its own: the place being run stands in.
        {"[reset] the boot script cannot be opened", "run.iet", 40, "[reset] the boot script cannot be opened"},
        {"(5): no name before the line", "run.iet", 40, "(5): no name before the line"},
        {"x.iet(): no number", "run.iet", 40, "x.iet(): no number"},
        {"x.iet(1a): not a number", "run.iet", 40, "x.iet(1a): not a number"},
        {"x.iet(99999999999): too long", "run.iet", 40, "x.iet(99999999999): too long"},
        {"", "run.iet", 40, ""},
    };
    for (const Case& c : cases) {
        const SScriptError e = SScriptError::FromLogLine(c.line, "run.iet", 40);
        EXPECT_EQ(e.file, c.file) << c.line;
        EXPECT_EQ(e.line, c.number) << c.line;
        EXPECT_EQ(e.message, c.message) << c.line;
    }
}

TEST(AuthorErrors, TheQueueFoldsRepeatsAndCountsWhatItDoesNotKeep)
{
    CScriptErrorQueue queue;
    EXPECT_EQ(queue.Current(), nullptr);
    auto error = [](int32_t line) {
        return SScriptError::FromLogLine("m.iet(" + std::to_string(line) + "): x", "", 0);
    };

    // The same error in a row is one entry; the same error later is another.
    for (int32_t line : {1, 1, 1, 2, 1})
        queue.Add(error(line));
    ASSERT_NE(queue.Current(), nullptr);
    EXPECT_EQ(queue.Current()->repeats, 3u);
    EXPECT_EQ(queue.Waiting(), 2u);
    queue.Dismiss();
    EXPECT_EQ(queue.Current()->line, 2);
    queue.Dismiss();
    queue.Dismiss();
    EXPECT_EQ(queue.Current(), nullptr);
    EXPECT_EQ(queue.Waiting(), 0u);

    // Past the kept ones, errors are counted until the last kept one goes.
    for (int32_t line = 1; line <= int32_t(CScriptErrorQueue::kMaxKept) + 5; ++line) {
        EXPECT_EQ(queue.WouldKeep(error(line)), size_t(line) <= CScriptErrorQueue::kMaxKept) << line;
        queue.Add(error(line));
    }
    EXPECT_FALSE(queue.WouldKeep(error(int32_t(CScriptErrorQueue::kMaxKept)))); // a repeat of the last kept one
    EXPECT_EQ(queue.Waiting(), CScriptErrorQueue::kMaxKept - 1 + 5);
    for (size_t i = 0; i + 1 < CScriptErrorQueue::kMaxKept; ++i)
        queue.Dismiss();
    EXPECT_EQ(queue.Waiting(), 5u);
    queue.Dismiss();
    EXPECT_EQ(queue.Current(), nullptr);
    EXPECT_EQ(queue.Waiting(), 0u);
    queue.Add(error(1));
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(AuthorErrors, ScriptLinesAreReadFromTheGameFolder)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel-author-lines-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.iet", std::ios::binary) << "\xEF\xBB\xBF*top\r\n\t  [bogus x=1]\r\n\n[last]";
    CDisk::SetCurrentDirectory(CDisk::FromNative(dir.string()));

    CScriptSourceLines lines;
    EXPECT_EQ(lines.Line("a.iet", 1), "*top"); // without the byte-order mark
    EXPECT_EQ(lines.Line("a.iet", 2), "[bogus x=1]");
    EXPECT_EQ(lines.Line("a.iet", 3), "");
    EXPECT_EQ(lines.Line("a.iet", 4), "[last]");
    EXPECT_EQ(lines.Line("a.iet", 5), "");
    EXPECT_EQ(lines.Line("a.iet", 0), "");
    EXPECT_EQ(lines.Line("missing.iet", 1), "");

    // A text is read once until it is forgotten.
    std::ofstream(dir / "a.iet", std::ios::binary) << "[changed]\n";
    EXPECT_EQ(lines.Line("a.iet", 1), "*top");
    lines.Clear();
    EXPECT_EQ(lines.Line("a.iet", 1), "[changed]");
    std::filesystem::remove_all(dir);
}
