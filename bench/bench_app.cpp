// Start-up parsing costs: the command line and a typical system.ini, and the
// per-frame cost of sampling the input state.
#include "app/CommandLine.h"
#include "app/Ini.h"
#include "app/Startup.h"
#include "base/ScriptLog.h"
#include "platform/Input.h"
#include "platform/headless/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// Settings text in the shape the parser reads: CRLF line ends, a comment line, three sections and
// one value made of bytes from 0x80 up; the benchmark passes sizeof kIni - 1 so the terminating
// NUL is not parsed.
const char kIni[] =
    "; game settings\r\n"
    "[SYSTEM]\r\nBOOT=main.iet\r\nSAVEPATH=save\r\nCHARSET=Shift_JIS\r\nFORCE_SOFTWARE_RENDER=0\r\n"
    "[WINDOW]\r\nWIDTH=1280\r\nHEIGHT=720\r\nFPS=60\r\nFRAMELESS=0\r\nRESIZABLE=1\r\nFIXED_ASPECT_RATIO=1\r\n"
    "SIDECUT=0\r\nSCREEN_SAVER=0\r\nSCREEN_SAVER_TITLE=\x83\x5E\x83\x43\x83\x67\x83\x8B\r\n"
    "[WINDOWS]\r\nWIDTH=1280\r\nHEIGHT=720\r\n";

void BM_ParseCommandLine(benchmark::State& state)
{
    // One line with a double-quoted path holding a space, options with numbers, a comma list of
    // frame:file pairs, a single-quoted value with a space and a slash switch.
    const std::string line = "\"/home/user/games/my game\" -headless -frames 600 -shot 600:f.png,1:a.png -seed 42 "
                             "-log - -savedir '/tmp/save dir' /s";
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseCommandLine(line));
}
BENCHMARK(BM_ParseCommandLine);

void BM_ParseSystemIni(benchmark::State& state)
{
    // One CIni is parsed again on every iteration; reading WIDTH afterwards keeps the parse's
    // result in use.
    CIni ini;
    for (auto _ : state) {
        ini.Parse(kIni, sizeof kIni - 1);
        benchmark::DoNotOptimize(ini.GetInt("WINDOW", "WIDTH", 800));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof kIni - 1));
}
BENCHMARK(BM_ParseSystemIni);

void BM_InputUpdate(benchmark::State& state)
{
    CHeadlessPlatform platform;
    CInput input(platform);
    // t grows by 16 before every update, so each Update sees a later time than the one before.
    uint32_t t = 1000;
    for (auto _ : state) {
        input.Update(t += 16);
        benchmark::DoNotOptimize(input.IsDecide(1));
    }
}
BENCHMARK(BM_InputUpdate);

// A whole headless run of 600 frames of a 1024x576 game (start-up, frame pacing
// on the virtual clock, presenting every frame, shutdown).
void BM_HeadlessRun600Frames(benchmark::State& state)
{
    const std::string line = std::string("\"") + QUORVEL_SOURCE_DIR
                             + "/tests/games/widescreen\" -headless -frames 600 "
                               "-savedir \"/tmp/quorvel-bench-save\"";
    for (auto _ : state) {
        RunEngineWith(line, "/tmp/quorvel", nullptr);
        // Clearing the recent lines after each run keeps whatever the run wrote from piling up
        // towards the 4096-line trim across iterations.
        CScriptLog::Instance().ClearRecent();
    }
}
BENCHMARK(BM_HeadlessRun600Frames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
