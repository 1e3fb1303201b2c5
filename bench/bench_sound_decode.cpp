// Ogg Vorbis decoding speed of CVorbis next to bare vorbisfile on the same file
// held in memory, as a real-time factor ("rtf": seconds of audio decoded per
// second of wall time). Both decode the whole file per iteration, opening the
// stream once (CVorbis by its rewind, vorbisfile by ov_open_callbacks) and
// reading in 16 KiB pieces, the size of a streaming output buffer's half.
#include "common/BareVorbisMemory.h"
#include "resources/MemoryFile.h"
#include "sound/Vorbis.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using quorvel::test::SBareVorbisMemory;

// The longest stereo sound of Debian's sound-theme-freedesktop (48 kHz, 6 s).
const char* const kSoundPath = "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
constexpr size_t kPiece = 16 * 1024;

const std::string& SoundFile()
{
    static const std::string bytes = [] {
        std::ifstream in(kSoundPath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void SetRealTimeFactor(benchmark::State& state, uint64_t bytes, uint32_t rate, uint16_t channels)
{
    const double seconds = double(bytes) / (double(rate) * channels * 2);
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_CVorbisDecode(benchmark::State& state)
{
    const std::string& file = SoundFile();
    quorvel::CVorbis vorbis;
    if (file.empty()
        || vorbis.Open(std::make_shared<quorvel::CMemoryFile>(file.data(), file.size(), "bench.ogg")).Failed()) {
        state.SkipWithError("sound-theme-freedesktop is not installed");
        return;
    }
    std::string buffer(kPiece, '\0');
    uint64_t bytes = 0;
    for (auto _ : state) {
        vorbis.Rewind();
        bytes = 0;
        for (int64_t got; (got = vorbis.Read(buffer.data(), kPiece)) > 0;)
            bytes += uint64_t(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    SetRealTimeFactor(state, bytes, vorbis.SampleRate(), vorbis.Channels());
}
BENCHMARK(BM_CVorbisDecode)->Unit(benchmark::kMillisecond);

void BM_VorbisfileDecode(benchmark::State& state)
{
    const std::string& file = SoundFile();
    if (file.empty()) {
        state.SkipWithError("sound-theme-freedesktop is not installed");
        return;
    }
    std::string buffer(kPiece, '\0');
    uint64_t bytes = 0;
    uint32_t rate = 0;
    uint16_t channels = 0;
    const ov_callbacks callbacks = SBareVorbisMemory::Callbacks();
    for (auto _ : state) {
        SBareVorbisMemory memory{&file, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("vorbisfile cannot open the file");
            return;
        }
        rate = uint32_t(ov_info(&vf, -1)->rate);
        channels = uint16_t(ov_info(&vf, -1)->channels);
        bytes = 0;
        int section = 0;
        for (long got; (got = ov_read(&vf, buffer.data(), int(kPiece), 0, 2, 1, &section)) != 0;)
            if (got > 0)
                bytes += uint64_t(got);
        ov_clear(&vf);
        benchmark::DoNotOptimize(buffer.data());
    }
    SetRealTimeFactor(state, bytes, rate, channels);
}
BENCHMARK(BM_VorbisfileDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
