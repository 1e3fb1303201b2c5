// Script front-end speed: tokenizing a large generated scenario (Shift_JIS text,
// tags, labels, comments) next to a plain memchr scan of the same bytes for '['
// (the least work any tokenizer must do), evaluating a typical '$' expression, and
// variable lookup in a store of 100 000 variables.
#include "base/Charset.h"
#include "script/QelParser.h"
#include "script/QelVariables.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Process CPU time in seconds: other programs on a shared machine do not count.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const std::string& Script()
{
    static const std::string script = [] {
        const std::string lines[] = {
            FromUtf8("「これはベンチマーク用の文章です。ソフトウェアの表示を確認します。」[r]\n", 0),
            FromUtf8("地の文が続きます。ーー長い行もあります、ソ表能予。@\n", 0),
            "[lyc id=bg file=\"bg\\\\room.png\" left=0 top=0]\n",
            "[var name=f.count data=\"$f.count + 1\"]\n",
            FromUtf8("; コメント行\n", 0),
            FromUtf8("彼女は静かに頷いた。[l]そして、窓の外を見た。\n", 0),
            "\n",
        };
        std::string s = "[&linetag allow=0]\n";
        s.reserve(10u << 20);
        for (int n = 0; s.size() < (10u << 20); ++n) {
            s += "*label_" + std::to_string(n) + "\n";
            for (const std::string& line : lines)
                s += line;
        }
        return s;
    }();
    return script;
}

size_t CountBrackets(const std::string& s)
{
    size_t count = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while ((p = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(end - p)))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

// Throughput of the reference scan in bytes per second, measured once.
double MemchrBytesPerSecond()
{
    static const double rate = [] {
        const std::string& s = Script();
        double start = CpuSeconds();
        size_t total = 0;
        int rounds = 20;
        for (int i = 0; i < rounds; ++i)
            total += CountBrackets(s);
        benchmark::DoNotOptimize(total);
        double seconds = CpuSeconds() - start;
        return static_cast<double>(s.size()) * rounds / seconds;
    }();
    return rate;
}

// Bytes per second, and how many times slower than the memchr scan of the same
// bytes (1.0 would be as fast as the physical reference).
void ReportAgainstMemchr(benchmark::State& state, size_t size, double seconds)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    double rate = seconds > 0 ? static_cast<double>(size) * static_cast<double>(state.iterations()) / seconds : 0;
    state.counters["memchr_MBps"] = MemchrBytesPerSecond() / 1e6;
    state.counters["x_memchr_time"] = rate > 0 ? MemchrBytesPerSecond() / rate : 0;
}

void BM_MemchrScan(benchmark::State& state)
{
    const std::string& s = Script();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountBrackets(s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

// The tokenizer alone: callbacks do nothing.
void BM_Tokenize(benchmark::State& state)
{
    const std::string& s = Script();
    CScriptParser parser(0);
    parser.AddRawTag("lua");
    parser.SetLineTag(false, 0);
    double start = CpuSeconds();
    for (auto _ : state)
        parser.Parse(s.c_str());
    double seconds = CpuSeconds() - start;
    ReportAgainstMemchr(state, s.size(), seconds);
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

// The loading parse: tokenizer plus block building, required-attribute checks
// and directives.
void BM_ParseToBlocks(benchmark::State& state)
{
    const std::string& s = Script();
    size_t blocks = 0;
    double start = CpuSeconds();
    for (auto _ : state) {
        CQelParser parser(0, nullptr);
        parser.Parse(s.c_str());
        blocks = parser.Blocks().size();
        benchmark::DoNotOptimize(blocks);
    }
    double seconds = CpuSeconds() - start;
    ReportAgainstMemchr(state, s.size(), seconds);
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ParseToBlocks)->Unit(benchmark::kMillisecond);

void BM_EvaluateTypical(benchmark::State& state)
{
    CQelVariables vars(0);
    vars.AddQuote('\'');
    vars.SetInt("f.a", 5);
    vars.SetString("f.name", "x");
    const std::string expression = "f.a + 1 < 10 && f.name == 'x'";
    for (auto _ : state)
        benchmark::DoNotOptimize(vars.Evaluate(expression));
}
BENCHMARK(BM_EvaluateTypical);

void BM_VariableLookup(benchmark::State& state)
{
    CQelVariables vars(0);
    std::vector<std::string> names;
    names.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        names.push_back("f.var" + std::to_string(i));
        vars.SetInt(names.back(), i);
    }
    std::mt19937 rng(1);
    std::vector<uint32_t> order(4096);
    for (uint32_t& o : order)
        o = rng() % names.size();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.GetInt(names[order[i]]));
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_VariableLookup);

void BM_VariableLookupInExpression(benchmark::State& state)
{
    CQelVariables vars(0);
    for (int i = 0; i < 100000; ++i)
        vars.SetInt("f.var" + std::to_string(i), i);
    const std::string expression = "f.var54321 + f.var99999";
    for (auto _ : state)
        benchmark::DoNotOptimize(vars.Evaluate(expression));
}
BENCHMARK(BM_VariableLookupInExpression);

} // namespace

BENCHMARK_MAIN();
