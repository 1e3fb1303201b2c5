// The saturating integer parse of attribute values and the size cap of the
// script log file.
#include "base/Saturate.h"
#include "base/ScriptLog.h"
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace quorvel;

TEST(Saturate, AttributeTextBecomesAnIntegerClampedToInt32)
{
    struct SCase {
        const char* text;
        int32_t value;
    } const cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"42", 42},
        {"  \t-17px", -17},
        {"+8", 8},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"4294967297", INT32_MAX}, // wraps to 1 when read as a long and cast
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
        {"0x10", 0}, // decimal only
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ParseInt32Saturated(c.text), c.value) << '"' << c.text << '"';
    static_assert(ParseInt32Saturated("123") == 123);
}

TEST(Saturate, ArithmeticClampsAtTheEnds)
{
    EXPECT_EQ(SaturatingAdd(INT32_MAX, 1), INT32_MAX);
    EXPECT_EQ(SaturatingAdd(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(SaturatingSub(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(SaturatingSub(0, INT32_MIN), INT32_MAX);
    EXPECT_EQ(SaturatingMul(65536, 65536), INT32_MAX);
    EXPECT_EQ(SaturatingMul(-65536, 65536), INT32_MIN);
    EXPECT_EQ(SaturatingNegate(INT32_MIN), INT32_MAX);
    EXPECT_EQ(SaturatingAdd(-5, 3), -2);
}

TEST(ScriptLogCap, TheFileStopsAtTheCapWithOneLineSayingSo)
{
    char pattern[] = "/tmp/quorvel-logcap-XXXXXX";
    int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = pattern;
    CScriptLog& log = CScriptLog::Instance();
    log.SetCharset(2);
    size_t heard = 0;
    log.SetListener([&](int, const std::string&) { ++heard; });
    ASSERT_TRUE(log.OpenFile(path).Succeeded());
    log.SetFileLimit(230);
    const std::string line(29, 'x'); // 30 bytes with its line feed
    for (int i = 0; i < 10; ++i)
        log.Write(3, line);
    EXPECT_TRUE(log.IsFileCut());
    log.CloseFile();
    log.SetListener(nullptr);
    log.SetFileLimit(kDefaultLogFileBytes);

    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    // The fifth line would leave no room for the notice (102 bytes) under the cap.
    const std::string expected =
        line + "\n" + line + "\n" + line + "\n" + line + "\n"
        + "log cut at 120 bytes: the log file reached its size limit of 230 bytes; later lines are not written\n";
    EXPECT_EQ(text.str(), expected);
    // The listener and the recent lines still see every line.
    EXPECT_EQ(heard, 10u);
    EXPECT_EQ(log.GetRecent().back(), line + "\n");

    // A new file starts with nothing written and nothing cut.
    ASSERT_TRUE(log.OpenFile(path).Succeeded());
    EXPECT_FALSE(log.IsFileCut());
    log.Write(1, "fresh");
    log.CloseFile();
    std::ifstream again(path, std::ios::binary);
    std::stringstream fresh;
    fresh << again.rdbuf();
    std::remove(path.c_str());
    EXPECT_EQ(fresh.str(), "fresh\n");
}

TEST(ScriptLogCap, TheFileWithItsNoticeNeverPassesTheCap)
{
    char pattern[] = "/tmp/quorvel-logcap-XXXXXX";
    int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = pattern;
    CScriptLog& log = CScriptLog::Instance();
    log.SetCharset(2);
    // Caps too small for the notice keep what fits of it; lines of any length,
    // one longer than the cap among them.
    const uint64_t caps[] = {0, 1, 50, 101, 102, 103, 230, 1000, 4096};
    const size_t lengths[] = {1, 7, 99, 5000};
    for (uint64_t cap : caps) {
        for (size_t length : lengths) {
            ASSERT_TRUE(log.OpenFile(path).Succeeded());
            log.SetFileLimit(cap);
            for (int i = 0; i < 2000; ++i)
                log.Write(3, std::string(length + size_t(i % 3), 'y'));
            log.CloseFile();
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string file = text.str();
            EXPECT_LE(file.size(), cap) << "cap " << cap << ", lines of " << length;
            if (cap == 0) {
                EXPECT_EQ(file, "");
                continue;
            }
            // Whole lines, then the notice saying where the cut came (all of it
            // when the cap leaves room for it at all).
            const size_t at = file.find('l');
            ASSERT_NE(at, std::string::npos) << "cap " << cap << ", lines of " << length;
            EXPECT_EQ(file.find_first_not_of("y\n"), at);
            EXPECT_TRUE(at == 0 || file[at - 1] == '\n');
            const std::string notice = "log cut at " + std::to_string(at)
                                       + " bytes: the log file reached its size limit of " + std::to_string(cap)
                                       + " bytes; later lines are not written\n";
            if (cap >= at + notice.size())
                EXPECT_EQ(file.substr(at), notice) << "cap " << cap << ", lines of " << length;
            else
                EXPECT_EQ(file.substr(at), notice.substr(0, size_t(cap) - at)) << "cap " << cap;
        }
    }
    std::remove(path.c_str());
    log.SetFileLimit(kDefaultLogFileBytes);
}

class ScriptLogCapRun : public quorvel::test::CEngineRunTest {};

TEST_F(ScriptLogCapRun, AnEngineUnderAFileSizeLimitCutsItsLogInsideTheLimit)
{
    // A script that logs without end, run under a file-size limit of a few dozen
    // kilobytes (the shell counts ulimit -f in blocks of 512 or 1024 bytes): the
    // log stops inside the limit with its notice, and the process is not killed.
    Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
    Write("game/main.iet", "*top\n[nosuch]\n[jump label=top]\n");
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 1", "ulimit -f 64; "), 0);
    const std::string log = Read("log.txt");
    const size_t notice = log.rfind("log cut at ");
    ASSERT_NE(notice, std::string::npos) << log.size();
    const uint64_t limit = log.size() > 40000 ? 65536 : 32768;
    EXPECT_LE(log.size(), limit);
    EXPECT_GT(log.size(), limit - 200);
    EXPECT_EQ(log.substr(notice), "log cut at " + std::to_string(notice)
                                      + " bytes: the log file reached its size limit of " + std::to_string(limit)
                                      + " bytes; later lines are not written\n");
}
