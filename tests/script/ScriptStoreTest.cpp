// Loading scripts into the store: name fallback, labels, the NUL terminator,
// tag.ini from the game folder and the handling of [lua] chunks.
#include "ScriptTestUtil.h"

#include "resources/Disk.h"
#include "script/ScriptStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quorvel;
using quorvel::test::RenderBlocks;

namespace {

// Each test gets a fresh directory named from the process id and the test name, so separate tests
// and parallel runs never share files. The engine's current directory points there, so `Load`
// finds the files that `Write` creates. The store's log lines are collected in `m_log` as "level
// text", e.g. "1 a.iet(6): ...".
class ScriptStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path()
                / ("quorvel_store_" + std::to_string(::getpid()) + "_"
                   + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything an earlier aborted run left behind, so a test never loads a stale
        // script.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        CDisk::SetCurrentDirectory(CDisk::FromNative(m_dir.string()));
        m_store.SetLogger(
            [this](int level, const std::string& text) { m_log.push_back(std::to_string(level) + " " + text); });
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Binary mode writes "\r\n" and embedded NUL bytes exactly as given.
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    std::string Render(const std::string& name)
    {
        const CScriptStore::Blocks* blocks = m_store.Find(name);
        return blocks ? RenderBlocks(*blocks, 0) : "<none>";
    }

    std::filesystem::path m_dir;
    CScriptStore m_store;
    std::vector<std::string> m_log;
};

// Stands in for Lua: each chunk is recorded as "file:line:chunk", and any chunk containing "boom"
// fails. This lets tests check order, line numbers and error reporting.
class CFakeLua : public IScriptChunkRunner {
public:
    CStatus RunChunk(const std::string& chunk, const std::string& file, int32_t line) override
    {
        runs.push_back(file + ":" + std::to_string(line) + ":" + chunk);
        if (chunk.find("boom") != std::string::npos)
            return CStatus::Fail("attempt to call a nil value");
        return CStatus::Ok();
    }
    std::vector<std::string> runs;
};

} // namespace

// `Load` takes the name by reference and rewrites it to the file it found, so "main" becomes
// "main.iet". A failed load leaves the name as it was.
TEST_F(ScriptStoreTest, NameFallbackAndCaching)
{
    Write("main.iet", "[&linetag allow=0]\n*start\nhello\n");
    std::string name = "main";
    EXPECT_FALSE(m_store.Load(name).Failed());
    EXPECT_EQ(name, "main.iet");
    EXPECT_EQ(Render("main.iet"), "L:start T:hello");

    // Already loaded: the file is not read again, edits take effect only after a restart.
    Write("main.iet", "changed\n");
    std::string again = "main";
    EXPECT_FALSE(m_store.Load(again).Failed());
    EXPECT_EQ(again, "main.iet");
    std::string exact = "main.iet";
    // Loading by the exact name also hits the cached entry, so the rewritten file is still not
    // read.
    EXPECT_FALSE(m_store.Load(exact).Failed());
    EXPECT_EQ(Render("main.iet"), "L:start T:hello");

    std::string missing = "nothere";
    EXPECT_TRUE(m_store.Load(missing).Failed());
    EXPECT_EQ(missing, "nothere");
}

TEST_F(ScriptStoreTest, LabelsNulAndTagIni)
{
    // The `bg` section maps the first bare argument to the attribute `file`. The line "bg black"
    // therefore becomes the tag G:bg{file=black}.
    Write("tag.ini", "[bg]\n0=file\n");
    const char bytes[] = "*one\n[x]\n*two\n*one\nbg black\n\0[y]\n";
    Write("a.iet", std::string(bytes, sizeof bytes - 1));
    std::string name = "a.iet";
    ASSERT_FALSE(m_store.Load(name).Failed());
    // The NUL is reported and skipped; what follows it is still read.
    EXPECT_EQ(Render("a.iet"), "L:one G:x L:two L:one G:bg{file=black} G:y");
    EXPECT_EQ(m_log, (std::vector<std::string>{"1 a.iet(6): a NUL byte is not script text and is skipped"}));
    // `FindLabel` gives a block index. The blocks are L:one(0), G:x(1), L:two(2), L:one(3), so the
    // later duplicate "one" wins with 3. An unknown label or an unloaded file gives -1.
    EXPECT_EQ(m_store.FindLabel("a.iet", "one"), 3);
    EXPECT_EQ(m_store.FindLabel("a.iet", "two"), 2);
    EXPECT_EQ(m_store.FindLabel("a.iet", "three"), -1);
    EXPECT_EQ(m_store.FindLabel("b.iet", "one"), -1);
}

TEST_F(ScriptStoreTest, NulBytesAreReportedWithTheirLineAndSkipped)
{
    using namespace std::string_literals;
    struct SCase {
        std::string text;
        const char* blocks;
        const char* log;
    } const cases[] = {
        {"\0[a]"s, "G:a", "1 n.iet(1): a NUL byte is not script text and is skipped"},
        {"[a]\n[b\0 x=1]\n[c]"s, "G:a G:b{x=1} G:c", "1 n.iet(2): a NUL byte is not script text and is skipped"},
        {"[a]\r\n\r\n\0\0\0[b]\n\0"s, "G:a G:b",
         "1 n.iet(3): a NUL byte is not script text and is skipped (4 in this file, the first on this line)"},
        // After a byte-order mark, lines count from the mark's line.
        {"\xEF\xBB\xBF[a]\n\0[b]"s, "G:a G:b", "1 n.iet(2): a NUL byte is not script text and is skipped"},
    };
    // A fresh store per case keeps each case's log separate. Every case expects exactly one log
    // line.
    for (const SCase& c : cases) {
        CScriptStore store;
        std::vector<std::string> log;
        store.SetCharset(2);
        store.SetLogger([&](int level, const std::string& text) { log.push_back(std::to_string(level) + " " + text); });
        ASSERT_FALSE(store.LoadText("n.iet", c.text).Failed());
        EXPECT_EQ(RenderBlocks(*store.Find("n.iet"), 0), c.blocks);
        EXPECT_EQ(log, std::vector<std::string>{c.log});
    }
}

TEST_F(ScriptStoreTest, ScriptsTogetherStayInsideTheMemoryBudget)
{
    // Dense tiny tags cost far more parsed than as text.
    std::string dense;
    // 2000 tags of three characters make 6000 bytes of text.
    for (int i = 0; i < 2000; ++i)
        dense += "[t]";
    // Measures what one parsed copy holds, so the budget below is expressed in copies.
    const size_t one = [&] {
        CScriptStore probe;
        EXPECT_FALSE(probe.LoadText("probe.iet", dense).Failed());
        return probe.HeldBytes();
    }();
    ASSERT_GT(one, 2000u * sizeof(CScriptBlock));
    // A budget of 2.5 copies: a and b take 2, and c would make 3, so c is refused whole.
    m_store.SetMemoryBudget(one * 5 / 2);
    EXPECT_FALSE(m_store.LoadText("a.iet", dense).Failed());
    EXPECT_FALSE(m_store.LoadText("b.iet", dense).Failed());
    EXPECT_TRUE(m_store.LoadText("c.iet", dense).Failed());
    EXPECT_FALSE(m_store.Has("c.iet"));
    EXPECT_LE(m_store.HeldBytes(), one * 5 / 2);
    ASSERT_EQ(m_log.size(), 1u);
    // `rfind(prefix, 0) == 0` is a prefix check; the rest of the message is not fixed here.
    EXPECT_EQ(m_log[0].rfind("1 c.iet: the script is not loaded", 0), 0u) << m_log[0];
    // What still fits loads; the loaded scripts are untouched.
    EXPECT_FALSE(m_store.LoadText("d.iet", "[small]").Failed());
    EXPECT_EQ(m_store.Find("a.iet")->size(), 2000u);

    // A file past the size cap is refused before it is read.
    Write("big.iet", std::string(kMaxScriptFileBytes + 1, ';'));
    std::string big = "big.iet";
    EXPECT_TRUE(m_store.Load(big).Failed());
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[1], "1 big.iet: the script is " + std::to_string(kMaxScriptFileBytes + 1) + " bytes, more than the "
                            + std::to_string(kMaxScriptFileBytes) + " a script may have; it is not loaded");
}

TEST_F(ScriptStoreTest, LuaChunksRunOnceOrStayReported)
{
    Write("l.iet", "[lua]x = 1[/lua]\n[lua]boom()[/lua]");
    {
        // Without a Lua runner the chunk stays in its block and the log says so.
        std::string name = "l.iet";
        ASSERT_FALSE(m_store.Load(name).Failed());
        const CScriptStore::Blocks* blocks = m_store.Find(name);
        ASSERT_EQ(blocks->size(), 2u);
        EXPECT_EQ((*blocks)[0].Get("script"), "x = 1");
        // Both chunks are reported at level 2 with their line; only the first message's prefix is
        // checked.
        ASSERT_EQ(m_log.size(), 2u);
        EXPECT_EQ(m_log[0].rfind("2 l.iet(1): [Lua] ", 0), 0u) << m_log[0];
    }
    CScriptStore store;
    CFakeLua lua;
    std::vector<std::string> log;
    store.SetChunkRunner(&lua);
    store.SetLogger([&](int level, const std::string& text) { log.push_back(std::to_string(level) + " " + text); });
    ASSERT_FALSE(store.LoadText("l.iet", "[lua]x = 1[/lua]\n[lua]boom()[/lua]").Failed());
    // Chunks run in file order, each with the file name and its own line.
    EXPECT_EQ(lua.runs, (std::vector<std::string>{"l.iet:1:x = 1", "l.iet:2:boom()"}));
    ASSERT_EQ(log.size(), 1u);
    // Only the failing chunk is logged, at level 1, with the runner's message.
    EXPECT_EQ(log[0], "1 l.iet(2): [Lua] attempt to call a nil value");
    // Once a runner has taken a chunk, its block keeps an empty `script`, whether the run
    // succeeded or failed.
    for (const CScriptBlock& b : *store.Find("l.iet"))
        EXPECT_EQ(b.Get("script"), "");
}

namespace {

// A parser that counts the tags it reports, standing for a tool that listens in.
class CCountingParser : public CQelParser {
public:
    // Holds a reference to the caller's counter and bumps it before handing each tag to the base
    // class. The blocks therefore come out as the base parser would make them.
    CCountingParser(int charset, int& tags) : CQelParser(charset), m_tags(tags) {}

protected:
    void OnTag(const std::string& name, const Attributes& attributes) override
    {
        ++m_tags;
        CQelParser::OnTag(name, attributes);
    }

private:
    int& m_tags;
};

} // namespace

TEST_F(ScriptStoreTest, AGivenParserReadsTheScriptsIntoTheSameBlocks)
{
    const std::string script = "*a\n[x y=1]text@\n[lyc id=1]\n";
    // Loaded before the maker is set, so the default parser reads this copy.
    ASSERT_TRUE(m_store.LoadText("plain.iet", script).Succeeded());
    int tags = 0;
    m_store.SetParserMaker([&tags](int charset) -> std::unique_ptr<CQelParser> {
        return std::make_unique<CCountingParser>(charset, tags);
    });
    ASSERT_TRUE(m_store.LoadText("counted.iet", script).Succeeded());
    EXPECT_EQ(tags, 3); // x, @ and the lyc the parser drops for its missing file
    // Both parsers must yield the same blocks, even though one also counted tags.
    EXPECT_EQ(Render("counted.iet"), Render("plain.iet"));
}
