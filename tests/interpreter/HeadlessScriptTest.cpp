// Runs small games through the engine program, headless, and checks the variables
// it writes at exit (-vars) and its script log (-log).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kEngine = std::string(QUORVEL_BINARY_DIR) + "/quorvel";
const std::string kGames = std::string(QUORVEL_SOURCE_DIR) + "/tests/games";

class HeadlessScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorvel-script-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        tmp = made;
    }
    void TearDown() override { std::system(("rm -rf '" + tmp + "'").c_str()); }

    int Run(const std::string& game, const std::string& args)
    {
        std::string command = "'" + kEngine + "' '" + kGames + "/" + game + "' -headless -savedir '" + tmp + "/save' -log '"
            + tmp + "/log.txt' -vars '" + tmp + "/vars.txt' -seed 7 " + args + " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(tmp + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::map<std::string, std::string> Vars()
    {
        std::map<std::string, std::string> vars;
        std::istringstream in(Read("vars.txt"));
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                vars[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return vars;
    }
    std::string tmp;
};

} // namespace

TEST_F(HeadlessScriptTest, ControlFlowMacrosAndVarEndTheProgram)
{
    ASSERT_EQ(Run("script_flow", "-frames 100"), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.branch"], "second");
    EXPECT_EQ(vars["f.i"], "3");
    EXPECT_EQ(vars["f.remembered"], "x3");
    EXPECT_EQ(vars["f.tagged"], "yes");
    EXPECT_EQ(vars["f.list.size"], "3");
    EXPECT_EQ(vars["f.joined"], "a+b+c");
    EXPECT_EQ(vars["s.engineversion"], "1.39.0.1060");
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("\nmain.iet(12): [nosuchtag] 未知のタグ、または未定義のマクロです。\n"), std::string::npos) << log;
    // Two call levels deep: four spaces before the file name.
    EXPECT_NE(log.find("\n    main.iet(20): [jump file=\"\" label=\"nowhere\"] 指定された場所は見つかりません。\n"), std::string::npos) << log;
    // The script exited before the frame limit.
    EXPECT_EQ(log.find("ended after 100 frames"), std::string::npos) << log;
}

TEST_F(HeadlessScriptTest, PlainWaitIgnoresControlSkip)
{
    // Control also runs frames back to back (fast mode); on the virtual clock each
    // such frame takes 1 ms.
    std::ofstream(tmp + "/input.txt") << "1 down ctrl\n";
    ASSERT_EQ(Run("script_wait", "-frames 450 -input '" + tmp + "/input.txt'"), 0);
    EXPECT_EQ(Vars().count("f.done"), 0u);
    EXPECT_EQ(Vars()["s.status.controlskip"], "1");
    ASSERT_EQ(Run("script_wait", "-frames 600 -input '" + tmp + "/input.txt'"), 0);
    EXPECT_EQ(Vars()["f.done"], "1");
}

TEST_F(HeadlessScriptTest, EndlessJumpLoopStillEndsAtTheFrameLimit)
{
    ASSERT_EQ(Run("script_endless", "-frames 3"), 0);
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("blocks ran in one frame without waiting"), std::string::npos);
    EXPECT_NE(log.find("ended after 3 frames"), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}
