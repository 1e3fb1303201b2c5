// The lint's speed: quorvel-lint's whole work (CLinter::Run: reading the folder,
// parsing, every check, the images it decodes) on a generated Shift_JIS game of
// 100 000 script lines, next to the engine's parser alone on the same scripts.
// The goal is a lint at most three times the parser; the x_parser_time counter
// says how many times it takes.
#include "base/Charset.h"
#include "base/Multibyte.h"
#include "diag/Linter.h"
#include "display/Png.h"
#include "display/Surface.h"
#include "script/QelParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace {

constexpr int kFiles = 100;
constexpr int kLinesPerFile = 1000;

// Process CPU time in seconds: other programs on a shared machine do not count.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One chapter: labels every ten lines, text, tags that name images, sounds and
// other places, branches, ruby and links, as a scenario has them.
std::string Chapter(int file)
{
    const std::string next = "chapter" + std::to_string((file + 1) % kFiles) + ".iet";
    const std::string lines[] = {
        "[lyc id=bg file=image/bg" + std::to_string(file % 4) + ".png]\n",
        FromUtf8("\\「これはベンチマーク用の文章です。ソフトウェアの表示を確認します。」[rp]\n", 0),
        "[if estimate=\"f.a == 1\"][var name=f.b data=1][else][var name=f.b data=2][/if]\n",
        FromUtf8("彼女は[ruby text=しず]静[/ruby]かに頷いた。そして、窓の外を見た。@\n", 0),
        "[splay file=bgm]\n",
        FromUtf8("; コメント行\n", 0),
        "[call file=" + next + " label=scene_0]\n",
        FromUtf8("[link label=scene_0]選択肢[/link]\n", 0),
        "[var name=f.count data=\"$f.count + 1\"]\n",
    };
    std::string text;
    for (int n = 0; n < kLinesPerFile;) {
        text += "*scene_" + std::to_string(n / 10) + "\n";
        ++n;
        for (const std::string& line : lines) {
            if (n++ >= kLinesPerFile)
                break;
            text += line;
        }
    }
    return text;
}

struct SGame {
    std::filesystem::path folder;
    std::vector<std::string> scripts; // the bytes of each chapter
    ~SGame()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const SGame& Game()
{
    static const SGame game = [] {
        SGame g;
        g.folder = std::filesystem::temp_directory_path() / ("quorvel-bench-lint-" + std::to_string(::getpid()));
        std::filesystem::create_directories(g.folder / "image");
        auto write = [&g](const std::string& name, const std::string& bytes) {
            std::ofstream(g.folder / name, std::ios::binary) << bytes;
        };
        write("system.ini", "[SYSTEM]\nBOOT=chapter0.iet\n[WINDOW]\nWIDTH=800\nHEIGHT=600\n");
        CSurface surface;
        std::string png;
        if (!surface.create(800, 600, SURFACE_FORMAT_RGB, false)) {
            surface.fill(0x336699u);
            if (CPng().Encode(&surface, -1, CPng::TextMap(), png).Failed())
                png.clear();
        }
        for (int i = 0; i < 4; ++i)
            write("image/bg" + std::to_string(i) + ".png", png);
        write("bgm.wav", "RIFF");
        for (int i = 0; i < kFiles; ++i) {
            g.scripts.push_back(Chapter(i));
            write("chapter" + std::to_string(i) + ".iet", g.scripts.back());
        }
        // A game's folders are old, not written a moment ago: the disk layer does
        // not keep a listing of a folder changed in the last seconds (its times
        // might not show a change yet), which would measure a rescan per lookup.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const std::filesystem::path& folder : {g.folder, g.folder / "image"})
            std::filesystem::last_write_time(folder, old);
        return g;
    }();
    return game;
}

// The engine's parser on every chapter, as the script store runs it.
double ParseAll()
{
    size_t blocks = 0;
    for (const std::string& script : Game().scripts) {
        CQelParser parser(CHARSET_SHIFT_JIS, nullptr);
        parser.Parse(script.c_str());
        blocks += parser.Blocks().size();
    }
    benchmark::DoNotOptimize(blocks);
    return static_cast<double>(blocks);
}

double ParserSeconds()
{
    static const double seconds = [] {
        ParseAll();
        const int rounds = 5;
        const double start = CpuSeconds();
        for (int i = 0; i < rounds; ++i)
            ParseAll();
        return (CpuSeconds() - start) / rounds;
    }();
    return seconds;
}

void BM_ParserAlone(benchmark::State& state)
{
    double blocks = 0;
    for (auto _ : state)
        blocks = ParseAll();
    state.counters["blocks"] = blocks;
    state.counters["lines"] = kFiles * kLinesPerFile;
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond);

void BM_LintWholeGame(benchmark::State& state)
{
    const std::string folder = Game().folder.string();
    size_t findings = 0;
    const double start = CpuSeconds();
    for (auto _ : state) {
        CLintReport report;
        if (CLinter::Run(folder, report).Failed())
            state.SkipWithError("the generated game cannot be linted");
        findings = report.Findings().size();
    }
    const double seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["lines"] = kFiles * kLinesPerFile;
    state.counters["x_parser_time"] = seconds / ParserSeconds();
}
BENCHMARK(BM_LintWholeGame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
