// The file functions of Lua against hostile game folders: links that lead out of
// the game or save folder, a FIFO where a file should be, precompiled chunks, the
// player's terminal and a script that writes without end into the save folder.
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "lua/Lua.h"
#include "lua/LuaTestSupport.h"
#include "resources/Disk.h"
#include "resources/WriteBudget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

class LuaFileRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lua.SetCharset(2);
        static int counter = 0;
        root = fs::temp_directory_path()
               / ("quorvel-luarules-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(root / "game" / "inner");
        fs::create_directories(root / "save");
        fs::create_directories(root / "outside");
        std::ofstream(root / "outside" / "secret.txt") << "secret";
        std::ofstream(root / "outside" / "evil.lua") << "pwned = true return 1";
        std::ofstream(root / "game" / "inner" / "mod.lua") << "return 7";
        fs::create_directory_symlink(root / "outside", root / "game" / "link");
        fs::create_directory_symlink(root / "outside", root / "save" / "link");
        fs::create_symlink(root / "outside" / "evil.lua", root / "game" / "evil.lua");
        fs::create_symlink(root / "outside" / "secret.txt", root / "save" / "secret.txt");
        fs::create_directory_symlink("inner", root / "game" / "near"); // stays inside
        EXPECT_EQ(::mkfifo((root / "game" / "fifo.lua").c_str(), 0644), 0);
        EXPECT_EQ(::mkfifo((root / "save" / "fifo.txt").c_str(), 0644), 0);
        test::EnterFolders(root);
    }
    void TearDown() override { test::LeaveFolders(root); }
    std::string Run(const std::string& body) { return test::RunBody(lua, body); }
    std::string Global(const std::string& expression) { return test::GlobalText(lua, expression); }
    std::string Outside()
    {
        std::string listing;
        for (const auto& entry : fs::directory_iterator(root / "outside"))
            listing += entry.path().filename().string() + ";";
        std::ifstream in(root / "outside" / "secret.txt");
        std::stringstream s;
        s << in.rdbuf();
        return listing + s.str();
    }

    CLua lua;
    fs::path root;
};

} // namespace

TEST_F(LuaFileRulesTest, LinksLeadingOutAndFifosAreRefusedByEveryFileFunction)
{
    const std::string before = Outside();
    // Each call either raises or returns nil; none reaches outside or waits.
    const char* const calls[] = {
        "return io.open('link/secret.txt')",
        "return io.open('link/new.txt', 'w')",
        "return io.open('link/secret.txt', 'a')",
        "return io.open('secret.txt', 'r+')",
        "return io.open('secret.txt', 'w')",
        "return io.open('fifo.txt')",
        "return io.open('fifo.lua')",
        "for l in io.lines('link/secret.txt') do end",
        "for l in io.lines('fifo.lua') do end",
        "io.input('link/secret.txt')",
        "io.output('link/new.txt')",
        "return dofile('evil.lua')",
        "return dofile('link/evil.lua')",
        "return loadfile('fifo.lua')",
        "return loadfile('link/evil.lua')",
        "return require('evil')",
        "return require('fifo')",
        "return os.remove('link/secret.txt')",
        "return io.open('secret.txt')",
        "return os.rename('fifo.txt', 'link/moved.txt')",
    };
    for (const char* call : calls) {
        // Refusals raise and failures return nil: either is fine here.
        (void)Run(std::string("got = nil local f = (function() ") + call + " end)() if f then got = f end");
        EXPECT_EQ(Global("got"), "nil") << call;
        EXPECT_EQ(Global("pwned"), "nil") << call;
        EXPECT_EQ(Outside(), before) << call;
    }
    EXPECT_TRUE(fs::is_symlink(root / "save" / "secret.txt"));
    EXPECT_TRUE(fs::exists(root / "save" / "fifo.txt"));
    // The disk layer says why a link was not followed.
    bool said = false;
    for (const std::string& line : CScriptLog::Instance().GetRecent())
        said = said || line.find("link") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(LuaFileRulesTest, LinksThatStayInsideStillWork)
{
    EXPECT_EQ(Run("got = dofile('near/mod.lua') + loadfile('inner/mod.lua')() + require('near.mod')"), "");
    EXPECT_EQ(Global("got"), "21");
}

TEST_F(LuaFileRulesTest, PrecompiledChunksAreRefusedFromFiles)
{
    // A binary chunk written by the script itself into the save folder.
    ASSERT_EQ(Run("local f = io.open('dumped.luac', 'wb') f:write(string.dump(function() return 5 end)) f:close()"),
              "");
    ASSERT_TRUE(fs::exists(root / "save" / "dumped.luac"));
    EXPECT_EQ(Run("got, why = loadfile('dumped.luac')"), "");
    EXPECT_EQ(Global("got"), "nil");
    EXPECT_NE(Global("why").find("dumped.luac"), std::string::npos);
    EXPECT_NE(Run("dofile('dumped.luac')").find("dumped.luac"), std::string::npos);
    fs::copy_file(root / "save" / "dumped.luac", root / "game" / "bin.lua");
    EXPECT_NE(Run("require('bin')").find("error loading module 'bin'"), std::string::npos);
}

TEST_F(LuaFileRulesTest, TheTerminalIsOutOfReach)
{
    // Reading the default input ends at once instead of waiting on standard input.
    EXPECT_EQ(Run("got = tostring(io.read()) .. tostring(io.stdin)"), "");
    EXPECT_EQ(Global("got"), "nilnil");
    EXPECT_EQ(Run("n = 0 for l in io.lines() do n = n + 1 end"), "");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Run("io.close(io.input())"), ""); // closing the empty input is harmless
}

TEST_F(LuaFileRulesTest, WritesIntoTheSaveFolderStopAtTheRunsBudget)
{
    CWriteBudget::Instance().SetLimit(10000);
    // Growth counts: a new file, then rewriting it in place and truncating it cost nothing more.
    EXPECT_EQ(Run("local f = io.open('a.bin', 'wb') f:write(string.rep('x', 6000)) f:close()"), "");
    EXPECT_EQ(CWriteBudget::Instance().GetUsed(), 6000u);
    EXPECT_EQ(Run("for i = 1, 5 do local f = io.open('a.bin', 'wb') f:write(string.rep('y', 6000)) f:close() end"), "");
    EXPECT_EQ(CWriteBudget::Instance().GetUsed(), 6000u);
    // Past the budget a write fails with the system's word for it, and the log says why once.
    EXPECT_EQ(Run("local f = io.open('b.bin', 'wb') f:setvbuf('no') ok1 = f:write(string.rep('z', 3000)) "
                  "got, why = f:write(string.rep('z', 3000)) f:close()"),
              "");
    EXPECT_EQ(Global("ok1 ~= nil"), "true");
    EXPECT_EQ(Global("got"), "nil");
    EXPECT_EQ(fs::file_size(root / "save" / "b.bin"), 3000u);
    EXPECT_EQ(Run("local f = io.open('a.bin', 'ab') f:setvbuf('no') got = f:write(string.rep('w', 2000)) f:close()"),
              "");
    EXPECT_EQ(Global("got"), "nil");
    size_t said = 0;
    for (const std::string& line : CScriptLog::Instance().GetRecent())
        said += line.find("SAVE_WRITE_LIMIT_MB") != std::string::npos;
    EXPECT_EQ(said, 1u);
}
