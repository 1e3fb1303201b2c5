// Movie playback cost: a 10-second 1280x720 H.264 + AAC clip played full-window
// by the movie player on the real clock, against FFmpeg's own program decoding
// the same file to nothing. The decode is the same on both sides (FFmpeg's
// decoders with their default threading); what the engine adds is the scaling
// into the game area, the queues, the copy into the screen, the compose and the
// mix. Counters:
//   cpu_ratio       the process's CPU time (every thread) while the movie plays,
//                   over the CPU time of `ffmpeg -i FILE -f null -`;
//   ours_cpu_s, ffmpeg_cpu_s  the two CPU times in seconds;
//   worst_frame_ms, p99_frame_ms  the wall time of the frame loop's screen update
//                   and render, its worst frame and its 99th percentile.
// The frame loop runs at 60 frames a second, sleeping out each frame, and the
// sound device is a thread that pulls the engine's mixer at the real rate, so the
// picture follows the played sound as it does in a game. Frames are composed by
// the software renderer into its frame buffer; presenting them to a window is
// the backend's cost and is left out. The clip is made once with the ffmpeg
// program in a folder under /tmp and reused by later runs.
#include "display/DisplayChanges.h"
#include "display/MainScreen.h"
#include "display/soft/SoftRenderer.h"
#include "platform/headless/HeadlessPlatform.h"
#include "resources/Disk.h"
#include "sound/Mixer.h"
#include "video/MovieInput.h"
#include "video/MoviePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace quorvel;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeviceRate = 48000;
constexpr size_t kDeviceBlock = 1024; // about 21 ms, as a desktop sound device takes it
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);

const char kFolder[] = "/tmp/quorvel-bench-movie";
const char kClipName[] = "clip720.mp4";

// The clip, made with the ffmpeg program unless an earlier run made it. False
// when it could not be made.
bool MakeClip()
{
    const std::filesystem::path clip = std::filesystem::path(kFolder) / kClipName;
    std::error_code ec;
    if (std::filesystem::exists(clip, ec))
        return true;
    std::filesystem::create_directories(kFolder, ec);
    // Made under another name first, so that an interrupted run leaves no half clip.
    const std::string part = clip.string() + ".part.mp4";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 "
                                "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 "
                                "-c:v libx264 -preset medium -pix_fmt yuv420p -c:a aac '"
                                + part + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    std::filesystem::rename(part, clip, ec);
    return !ec;
}

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double CpuSeconds(const rusage& usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// CPU seconds (user and system) of `ffmpeg -i clip -f null -` as a child; negative
// when it could not run. Measured once a process: every case compares with it.
double FfmpegCpuSeconds()
{
    static const double seconds = [] {
        const std::string clip = std::string(kFolder) + "/" + kClipName;
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-threads", "0",
                                         "-i",     clip,       "-f", "null",  "-"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
            return -1.0;
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1.0;
        return CpuSeconds(usage);
    }();
    return seconds;
}

// The headless backend with the real clock: ticks are the steady clock's
// milliseconds, sleeping sleeps, and presenting costs nothing (no window).
class CRealClockPlatform : public CHeadlessPlatform {
public:
    uint32_t GetTicks() override
    {
        return uint32_t(1000 + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count());
    }
    bool HasVirtualClock() const override { return false; }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void Present(const uint8_t*, int32_t, int32_t, int32_t) override {}
    void PresentAreas(const uint8_t*, int32_t, int32_t, int32_t, const std::vector<CRect>&) override {}

private:
    Clock::time_point m_start = Clock::now();
};

// A sound device: a thread that takes a block from the mixer each time the last
// one has had time to play.
class CSoundDevice {
public:
    explicit CSoundDevice(std::shared_ptr<CMixer> mixer) : m_mixer(std::move(mixer))
    {
        m_mixer->SetOutputRate(kDeviceRate);
        m_thread = std::thread([this] { Run(); });
    }
    ~CSoundDevice()
    {
        m_quit = true;
        m_thread.join();
    }

private:
    void Run()
    {
        std::vector<int16_t> block(kDeviceBlock * 2);
        const auto period = std::chrono::nanoseconds(int64_t(kDeviceBlock) * 1'000'000'000 / kDeviceRate);
        auto next = Clock::now();
        while (!m_quit) {
            m_mixer->Mix(block.data(), kDeviceBlock);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    std::shared_ptr<CMixer> m_mixer;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

// Plays the clip at a game (and window) size of width x height on the real clock.
void BM_PlayMovie720p(benchmark::State& state)
{
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    if (!MakeClip()) {
        state.SkipWithError("the clip could not be made (is the ffmpeg program installed?)");
        return;
    }
    const double ffmpegCpu = FfmpegCpuSeconds();
    if (ffmpegCpu <= 0) {
        state.SkipWithError("the ffmpeg program did not decode the clip");
        return;
    }
    // Game files are found from the current folder.
    std::error_code ec;
    std::filesystem::current_path(kFolder, ec);

    CRealClockPlatform platform;
    SWindowDesc window;
    window.width = width;
    window.height = height;
    (void)platform.CreateWindow(window);
    auto renderers = std::make_unique<CGraphicRenderer>();
    auto soft = std::make_unique<CSoftRenderer>(width, height);
    IGraphicRenderer* r = soft.get();
    (void)renderers->add(std::move(soft), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>());
    SScreenSettings settings;
    settings.gameWidth = width;
    settings.gameHeight = height;
    settings.cacheBudget = 0;
    CMainScreen screen(std::move(renderers), &platform, settings);
    if (screen.HasFailed()) {
        state.SkipWithError("no screen");
        return;
    }
    auto mixer = std::make_shared<CMixer>();
    CSoundDevice device(mixer);
    auto player = std::make_shared<CMoviePlayer>(&screen, mixer->CreatePlayerFactory());
    screen.SetVideo(player);

    double ourCpu = 0;
    std::vector<double> frameMs;
    for (auto _ : state) {
        frameMs.clear();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        player->play(kClipName);
        auto next = Clock::now();
        while (player->isPlaying()) {
            const auto start = Clock::now();
            screen.update();
            screen.render();
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            next += kFramePeriod;
            if (next < Clock::now())
                next = Clock::now(); // a late frame does not make the next ones hurry
            std::this_thread::sleep_until(next);
        }
        getrusage(RUSAGE_SELF, &after);
        ourCpu = CpuSeconds(after) - CpuSeconds(before);
    }
    screen.SetVideo(nullptr);
    if (frameMs.size() < 60 * 9) {
        state.SkipWithError("the movie ended early: it did not play");
        return;
    }
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const size_t p99 = size_t(std::ceil(0.99 * double(sorted.size()))) - 1;
    state.counters["cpu_ratio"] = ourCpu / ffmpegCpu;
    state.counters["ours_cpu_s"] = ourCpu;
    state.counters["ffmpeg_cpu_s"] = ffmpegCpu;
    state.counters["worst_frame_ms"] = sorted.back();
    state.counters["p99_frame_ms"] = sorted[p99];
    state.counters["frames"] = double(sorted.size());
}
BENCHMARK(BM_PlayMovie720p)
    ->Args({1280, 720})
    ->Args({800, 600})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The floor of any player that shows a movie through software: the clip decoded
// by the same FFmpeg decoders on the real clock (each picture when it is due,
// not as fast as the machine goes, as ffmpeg's own run does) and each picture
// turned into B, G, R, A at the game size, with nothing else: no queue, no
// thread of ours, no sound, no compose. Its cpu_ratio against ffmpeg's run is what
// playing itself costs before any engine work.
void BM_PlayFloor720p(benchmark::State& state)
{
    if (!MakeClip()) {
        state.SkipWithError("the clip could not be made (is the ffmpeg program installed?)");
        return;
    }
    const double ffmpegCpu = FfmpegCpuSeconds();
    if (ffmpegCpu <= 0) {
        state.SkipWithError("the ffmpeg program did not decode the clip");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        auto file = std::make_shared<CFile>();
        if (file->Open(CDisk::FromNative(std::string(kFolder) + "/" + kClipName))) {
            state.SkipWithError("the clip cannot be opened");
            return;
        }
        CMovieInput input;
        if (input.Open(file, true, false).Failed()) {
            state.SkipWithError("the clip cannot be read");
            return;
        }
        std::vector<uint8_t> pixels(size_t(input.Width()) * size_t(input.Height()) * 4 + 256);
        SwsContext* scaler = nullptr;
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        CMovieInput::EStream stream = CMovieInput::STREAM_VIDEO;
        while (input.Decode(stream) == CMovieInput::RESULT_FRAME) {
            const AVFrame* frame = input.Frame();
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(input.FrameTime())));
            scaler =
                sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), input.Width(),
                                     input.Height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
            int strides[4] = {input.Width() * 4, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            benchmark::DoNotOptimize(pixels.data());
        }
        getrusage(RUSAGE_SELF, &after);
        sws_freeContext(scaler);
        cpu = CpuSeconds(after) - CpuSeconds(before);
    }
    state.counters["cpu_ratio"] = cpu / ffmpegCpu;
    state.counters["floor_cpu_s"] = cpu;
    state.counters["ffmpeg_cpu_s"] = ffmpegCpu;
}
BENCHMARK(BM_PlayFloor720p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
