// Pack archive costs: loading the index of an archive with 100 000 entries (each
// index format), and opening and reading 10 000 random entries through the file
// layer, next to reading the same byte ranges with plain read() from the one
// archive file (the physical reference). The engine/plain ratio is printed at the end.
#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PackWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 100000;
constexpr int kReads = 10000;

struct CFixture {
    fs::path dir;
    std::vector<std::string> names;
    std::vector<CPackFile::CPackedFile> picks; // the entries read, with their places
    std::vector<std::string> pickNames;
    int64_t pickBytes = 0;

    CFixture()
    {
        dir = fs::temp_directory_path() / ("quorvel-bench-archive-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        CDisk::SetCurrentDirectory(CDisk::FromNative(dir.string()));
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> sizeDist(1, 1024);
        std::vector<CPackWriter::CItem> items(kEntries);
        std::string blob(1024, '\0');
        for (size_t i = 0; i < blob.size(); ++i)
            blob[i] = static_cast<char>(i * 7);
        for (int i = 0; i < kEntries; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "image\\set%03d\\file%06d.png", i % 500, i);
            items[static_cast<size_t>(i)].name = name;
            items[static_cast<size_t>(i)].data = blob.substr(0, static_cast<size_t>(sizeDist(rng)));
        }
        CPackWriter::SortItems(items);
        for (const auto& item : items)
            names.push_back(item.name);
        for (const char* format : {"pf0", "pf1", "pf2"}) {
            CPackWriter::EFormat f;
            CPackWriter::ParseFormat(format, f).Ignore(); // the formats named here all exist
            FILE* out = std::fopen((dir / (std::string(format) + ".pfs")).c_str(), "wb");
            if (CPackWriter::Write(out, 0, f, items, std::string(format) + ".pfs").Failed())
                std::abort();
            std::fclose(out);
        }
        // A game folder was unpacked long before it is played. A folder changed in
        // the last seconds has its listing read again on every loose-file miss
        // (CDirectoryCache), which is not the cost a game sees.
        timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
        ::utimensat(AT_FDCWD, dir.c_str(), old, 0);
        std::uniform_int_distribution<int> pick(0, kEntries - 1);
        CPackArchive::Instance().SetMainArchivePath(Engine("pf2.pfs"));
        if (CPackArchive::Instance().LoadIndex(Engine("pf2.pfs")))
            std::abort();
        for (int i = 0; i < kReads; ++i) {
            const std::string& n = names[static_cast<size_t>(pick(rng))];
            pickNames.push_back(n);
            picks.push_back(*CPackArchive::Instance().Find(Engine("pf2.pfs"), n));
            pickBytes += picks.back().size;
        }
    }
    ~CFixture() { fs::remove_all(dir); }

    std::string Engine(const std::string& file) const { return CDisk::FromNative((dir / file).string()); }
};

CFixture& Fixture()
{
    static CFixture fixture;
    return fixture;
}

void BM_IndexLoad(benchmark::State& state)
{
    static const char* const kFormats[] = {"pf0.pfs", "pf1.pfs", "pf2.pfs"};
    CFixture& fx = Fixture();
    const std::string path = fx.Engine(kFormats[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        CPackArchive::Instance().Clear();
        state.ResumeTiming();
        if (CPackArchive::Instance().LoadIndex(path))
            state.SkipWithError("index did not load");
    }
    state.SetLabel(kFormats[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_IndexLoad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_OpenReadRandomEntries(benchmark::State& state)
{
    CFixture& fx = Fixture();
    CPackArchive::Instance().Clear();
    CPackArchive::Instance().SetMainArchivePath(fx.Engine("pf2.pfs"));
    if (CPackArchive::Instance().LoadIndex(fx.Engine("pf2.pfs")))
        state.SkipWithError("the archive cannot be read");
    std::vector<char> buffer(1024);
    for (auto _ : state) {
        for (const std::string& name : fx.pickNames) {
            CQelPackFile file;
            if (file.Open(name)) {
                state.SkipWithError("entry not found");
                return;
            }
            benchmark::DoNotOptimize(file.Read(buffer.data(), buffer.size()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
    state.SetBytesProcessed(state.iterations() * fx.pickBytes);
}
BENCHMARK(BM_OpenReadRandomEntries)->Unit(benchmark::kMillisecond);

// The physical reference: the same byte ranges, read with lseek and read from the
// archive file opened once (the file layer keeps its archive files open too, so
// this is the fair comparison; opening the file per entry would flatter it).
void BM_PlainReadSameBytes(benchmark::State& state)
{
    CFixture& fx = Fixture();
    int fd = ::open((fx.dir / "pf2.pfs").c_str(), O_RDONLY);
    std::vector<char> buffer(1024);
    for (auto _ : state) {
        for (const auto& entry : fx.picks) {
            ::lseek(fd, entry.offset, SEEK_SET);
            benchmark::DoNotOptimize(::read(fd, buffer.data(), static_cast<size_t>(entry.size)));
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kReads);
    state.SetBytesProcessed(state.iterations() * fx.pickBytes);
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

// Prints the usual table, then how many times slower the file layer is than plain read().
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Single runs, or the mean when repetitions are asked for.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                m_times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto engine = m_times.find("BM_OpenReadRandomEntries");
        auto plain = m_times.find("BM_PlainReadSameBytes");
        if (engine != m_times.end() && plain != m_times.end() && plain->second.first > 0 && plain->second.second > 0)
            std::printf("open+read of %d random entries through the file layer: %.2fx the real time, %.2fx the CPU "
                        "time of plain read()\n",
                        kReads, engine->second.first / plain->second.first,
                        engine->second.second / plain->second.second);
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
