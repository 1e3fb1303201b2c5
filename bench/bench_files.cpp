// File-name normalisation cost: every file open normalises its name.
#include "resources/FileName.h"

#include <benchmark/benchmark.h>

static void BM_FileNameNormalize(benchmark::State& state)
{
    const std::string path = "image\\bg\\..\\chara\\.\\face\\smile_01.png";
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvel::CFileName::Normalize(path));
}
BENCHMARK(BM_FileNameNormalize);

BENCHMARK_MAIN();
