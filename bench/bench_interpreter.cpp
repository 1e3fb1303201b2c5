// Interpreter speed: blocks executed per second in a tight loop of var and if
// tags, and the cost of a jump to a label in a file of 100 000 blocks.
#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "interpreter/MainScript.h"
#include "resources/Disk.h"
#include "script/QelVariables.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quorvel;

namespace {

// A game folder in /tmp with one boot script.
struct SGame {
    explicit SGame(const std::string& script)
    {
        dir = std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "main.iet", std::ios::binary) << script;
        CDynamicVariables& dv = CDynamicVariables::Instance();
        dv.Clear();
        dv.SetString("ini.Boot", "main.iet");
        dv.SetString("ini.Charset", "utf-8");
        CDisk::SetCurrentDirectory(CDisk::FromNative(dir.string()));
    }
    ~SGame() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

static void BM_TightLoopBlocks(benchmark::State& state)
{
    const int iterations = 10000;
    // Each iteration executes 5 blocks: loop, var, if, var, /if, plus /loop = 6.
    SGame game("[var name=f.i data=0][loop estimate=\"f.i < " + std::to_string(iterations)
               + "\"][var name=f.i data=\"$f.i + 1\"][if estimate=\"f.i % 2 == 0\"][var name=f.even "
                 "data=$f.i][/if][/loop][stop]");
    int64_t blocks = 0;
    for (auto _ : state) {
        CMainScript script(nullptr, nullptr);
        (void)script.Initialize(); // the benchmark measures the attempt either way
        script.Update(1000);
        blocks += int64_t(iterations) * 6;
        benchmark::DoNotOptimize(script.GetVariables().GetInt("f.i"));
    }
    state.counters["ns/block"] =
        benchmark::Counter(double(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["blocks/s"] = benchmark::Counter(double(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TightLoopBlocks)->Unit(benchmark::kMillisecond);

static void BM_GotoInLargeFile(benchmark::State& state)
{
    std::string text;
    text.reserve(100000 * 24);
    for (int i = 0; i < 50000; ++i)
        text += "*l" + std::to_string(i) + "\n[var name=f.x data=1]\n";
    SGame game(text);
    CMainScript script(nullptr, nullptr);
    (void)script.Initialize(); // the benchmark measures the attempt either way
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(script.Goto("", "l" + std::to_string(i)));
        i = (i + 7919) % 50000;
    }
}
BENCHMARK(BM_GotoInLargeFile);

BENCHMARK_MAIN();
