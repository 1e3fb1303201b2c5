// Mixing cost: 32 channels playing at once, at mixed source rates and layouts (a
// quarter of them at the device's own rate, the rest converted), whole and
// streamed, for one second of 48 kHz stereo pulled in device-sized blocks. The
// counter realtime_pct is the share of one core that keeping up in real time takes
// (shown with a unit of "s": seconds of work per 100 seconds of sound).
#include "sound/Mixer.h"
#include "sound/MixerSoundPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

using namespace quorvel;

namespace {

constexpr uint32_t kDeviceRate = 48000;
constexpr size_t kDeviceBlock = 512;

// Two seconds of a tone in memory.
class CToneSound : public ISound {
public:
    CToneSound(uint32_t rate, uint16_t channels) : m_rate(rate), m_channels(channels)
    {
        m_pcm.resize(size_t(rate) * 2 * channels * 2);
        for (size_t i = 0; i < m_pcm.size() / 2; ++i) {
            const auto v = int16_t(std::lrint(8000 * std::sin(double(i / channels) * 0.05)));
            m_pcm[2 * i] = uint8_t(uint16_t(v) & 0xFF);
            m_pcm[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
        }
    }
    CStatus Open(std::shared_ptr<CFile>) override { return CStatus::Ok(); }
    int64_t Read(void* buffer, size_t bytes) override
    {
        const size_t n = std::min(bytes, m_pcm.size() - m_pos);
        std::memcpy(buffer, m_pcm.data() + m_pos, n);
        m_pos += n;
        return int64_t(n);
    }
    void Rewind() override { m_pos = 0; }
    uint32_t SampleRate() const override { return m_rate; }
    uint16_t BitsPerSample() const override { return 16; }
    uint16_t Channels() const override { return m_channels; }
    uint64_t TotalBytes() const override { return m_pcm.size(); }

private:
    std::vector<uint8_t> m_pcm;
    size_t m_pos = 0;
    uint32_t m_rate;
    uint16_t m_channels;
};

void BM_Mix32Channels(benchmark::State& state)
{
    auto mixer = std::make_shared<CMixer>();
    mixer->SetOutputRate(int(kDeviceRate));
    auto factory = mixer->CreatePlayerFactory();
    const uint32_t rates[] = {48000, 44100, 22050, 32000};
    std::vector<std::unique_ptr<ISoundPlayer>> players;
    for (int i = 0; i < 32; ++i) {
        auto player = factory->Create();
        const bool whole = i % 8 != 0; // four streamed music-like channels
        if (player->Open(std::make_shared<CToneSound>(rates[i % 4], uint16_t(1 + i / 4 % 2)), whole).Failed()
            || player->Play(true).Failed()) {
            state.SkipWithError("a channel did not start");
            return;
        }
        player->SetVolume(500 + i * 10);
        players.push_back(std::move(player));
    }
    std::vector<int16_t> out(kDeviceBlock * 2);
    for (auto _ : state) {
        // One second of output; the main thread's refills are outside the timing
        // (they decode, which is the main thread's cost, not the mixer's).
        for (size_t done = 0; done < kDeviceRate; done += kDeviceBlock) {
            mixer->Mix(out.data(), kDeviceBlock);
            if (done % (kDeviceBlock * 16) == 0) {
                state.PauseTiming();
                for (auto& p : players)
                    p->Refill();
                state.ResumeTiming();
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of work per second of sound, in percent.
    state.counters["realtime_pct"] = benchmark::Counter(double(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32Channels)->Unit(benchmark::kMillisecond);

// The main thread's side of starting an effect: two seconds of 44.1 kHz stereo
// decoded whole and converted to the device's rate.
void BM_StartWholeEffect(benchmark::State& state)
{
    auto mixer = std::make_shared<CMixer>();
    mixer->SetOutputRate(int(kDeviceRate));
    auto player = mixer->CreatePlayerFactory()->Create();
    if (player->Open(std::make_shared<CToneSound>(44100, 2), true).Failed()) {
        state.SkipWithError("the channel did not open");
        return;
    }
    for (auto _ : state)
        if (player->Play(false).Failed())
            state.SkipWithError("the channel did not start");
}
BENCHMARK(BM_StartWholeEffect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
