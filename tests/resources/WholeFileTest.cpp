// Whole-file reads grow with the bytes that arrive: a file (or archive entry) that
// claims far more than it holds costs no more than what it holds, and a file past
// the caller's limit is refused with a level-1 line.
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "resources/WholeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace quorvel;

namespace {

// A file that delivers `bytes` in pieces of at most `piece`, claims any size, and
// records the largest read it was asked for (the buffer the reader had ready).
class CClaimingFile : public CFile {
public:
    CClaimingFile(std::string bytes, int64_t claimed, size_t piece)
        : m_bytes(std::move(bytes)), m_claimed(claimed), m_piece(piece)
    {
    }
    bool Open(const std::string&) override { return false; }
    size_t Read(void* buffer, size_t count) override
    {
        largestRequest = std::max(largestRequest, count);
        size_t n = std::min({count, m_piece, m_bytes.size() - m_position});
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    int Seek(int64_t, int) override { return -1; }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    int64_t Size() override { return m_claimed; }
    const std::string& Name() const override { return m_name; }

    size_t largestRequest = 0;

private:
    std::string m_bytes;
    size_t m_position = 0;
    int64_t m_claimed;
    size_t m_piece;
    std::string m_name = "claims.bin";
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

} // namespace

TEST(WholeFile, BufferFollowsTheBytesThatArriveNotTheClaim)
{
    struct Case {
        const char* what;
        size_t real;
        int64_t claimed;
        size_t piece;
    };
    const Case cases[] = {
        {"claims 2 GiB, holds 7 bytes", 7, 0x7FFFFFFF, 1 << 20},
        {"claims 2 GiB, holds 300 KiB", 300 << 10, 0x7FFFFFFF, 1 << 20},
        {"honest small file", 1000, 1000, 1 << 20},
        {"claims nothing, holds 200 KiB", 200 << 10, 0, 1 << 20},
        {"claims an error, holds 10 bytes", 10, -1, 1 << 20},
        {"delivers 3 bytes a read", 5000, 5000, 3},
        {"empty", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Pattern(c.real);
        CClaimingFile file(bytes, c.claimed, c.piece);
        std::string out;
        ASSERT_FALSE(ReadWholeFile(file, out).Failed());
        EXPECT_EQ(out, bytes);
        // Never more ready than the first chunk or twice what had arrived.
        EXPECT_LE(file.largestRequest, std::max(kWholeFileFirstChunk + 1, c.real + 1));
        EXPECT_LE(out.capacity(), std::max(kWholeFileFirstChunk + 1, 2 * c.real + 1) + 32);
    }
}

TEST(WholeFile, LimitIsExactAndRefusalIsLogged)
{
    std::vector<std::string> errors;
    CScriptLog::Instance().SetListener([&](int level, const std::string& line) {
        if (level == 1)
            errors.push_back(line);
    });
    const size_t limit = 100000;
    for (int64_t claimed : {static_cast<int64_t>(limit), static_cast<int64_t>(0x7FFFFFFF)}) {
        CClaimingFile exact(Pattern(limit), claimed, 4096);
        std::string out;
        EXPECT_FALSE(ReadWholeFile(exact, out, limit).Failed());
        EXPECT_EQ(out.size(), limit);

        CClaimingFile over(Pattern(limit + 1), claimed, 4096);
        EXPECT_TRUE(ReadWholeFile(over, out, limit).Failed());
        EXPECT_TRUE(out.empty());
        EXPECT_LE(over.largestRequest, limit + 1);
    }
    CScriptLog::Instance().SetListener(nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("claims.bin"), std::string::npos);
    EXPECT_NE(errors[0].find("100000"), std::string::npos);
}
