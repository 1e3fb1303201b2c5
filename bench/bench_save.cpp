// Saving and loading games: a large scene (200 image layers with properties and
// tweens, 20 000 variables, a full backlog) saved through the save path and loaded
// through the load path, each next to plain file I/O of the same bytes in the same
// folder; and the autosave written when a typical scene enters a click wait.
//
// A save is crash-safe: its bytes go to a temporary file that is synced, renamed
// over the old file, and the folder is synced too. That disk work runs on the save
// writer's thread, so the game waits only for capturing and serialising the scene
// and queueing the bytes: the "stall" rows measure that, each save starting with
// nothing queued (the previous write is waited for outside the timing), as a
// player's saves do, seconds apart. The "on disk" row adds the wait until the
// file is synced and renamed. The plain reference (fopen/fwrite/fclose) leaves
// its bytes in the page cache with no sync; the synced reference
// (open/write/fsync/close/rename/folder fsync) is as durable as a save. Syncs
// wait on the disk without using the CPU, so real times are what matter.
#include "display/Png.h"
#include "display/Surface.h"
#include "interpreter/ScriptHarness.h"
#include "save/SaveData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace quorvel;

namespace {

// A small opaque picture shared by every layer.
std::string PicturePng()
{
    CSurface s;
    (void)s.create(32, 24, SURFACE_FORMAT_ARGB, false); // the picture is a fixture; a failure shows in the log
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t v = 0xFF000000u | uint32_t(x * 8 << 16) | uint32_t(y * 10 << 8) | 0x40u;
            std::memcpy(s.getRow(y) + x * 4, &v, 4);
        }
    std::string out;
    CPng().Encode(&s, -1, CPng::TextMap(), out).Ignore();
    return out;
}

// The script of a scene: layers (every fourth with a running tween), variables
// (half short strings, half numbers), backlog pages of three lines, and two
// message layers with a page of text each, ending in a click wait.
std::string SceneScript(int layers, int variables, int pages, bool autosave)
{
    std::string s;
    s.reserve(size_t(variables) * 32 + size_t(layers) * 160 + size_t(pages) * 160 + 1024);
    if (autosave)
        s += "[autosave allow=2]\n";
    s += "[backlog allow=1]\n";
    for (int i = 0; i < layers; ++i) {
        const std::string id = "ly" + std::to_string(i);
        s += "[lyc id=" + id + " file=pic.png]\n";
        s += "[lyprop id=" + id + " left=" + std::to_string(i * 6 % 1200) + " top=" + std::to_string(i * 3 % 680)
             + " alpha=" + std::to_string(128 + i % 128) + "]\n";
        if (i % 4 == 0)
            s += "[lytween id=" + id + " param=left from=0 to=40 msec=600000]\n";
    }
    for (int i = 0; i < variables; ++i) {
        if (i % 2)
            s += "[var name=f.v" + std::to_string(i) + " data=" + std::to_string(i * 37) + "]\n";
        else
            s += "[var name=f.v" + std::to_string(i) + " data=name" + std::to_string(i) + "]\n";
    }
    s += "[font left=40 top=500 width=1200 height=200 size=24 color=FFFFFF]\n";
    for (int p = 0; p < pages; ++p)
        s += "\\Page " + std::to_string(p)
             + ": the first line of the page.[r]A second line, a little longer than the "
               "first.[r]And the third.[rp]\n";
    s += "[chgmsg id=m2][font left=40 top=40 width=600 height=100 size=20 color=FFFF00]\\A name[/chgmsg]\n";
    s += "\\The last page of text in the main message layer.[r]Its second line waits for a click.@\n";
    s += "[stop]\n";
    return s;
}

// One scene at a time: the interpreter works on process-wide state (the current
// folder, the variable store), so a new scene replaces the old one.
struct SScene {
    SScene(int layers, int variables, int pages, bool autosave)
        : harness({{"main.iet", SceneScript(layers, variables, pages, autosave)}, {"pic.png", PicturePng()}}, "utf-8",
                  1280, 720)
    {
        harness.script->SetDebugMode(0);
        for (int i = 0; i < 2000 && harness.script->GetState() != STATE_CLICK_WAIT; ++i)
            harness.Frame(16);
        ok = !harness.failedToStart && harness.script->GetState() == STATE_CLICK_WAIT;
        // The bytes a save of this scene produces, for the references.
        if (ok && harness.script->SaveGame("scene.dat", true).Succeeded()) {
            harness.script->GetSaveData().Flush();
            std::ifstream in(harness.Dir() / "scene.dat", std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ok = ok && !bytes.empty();
        if (!ok) {
            std::fprintf(stderr, "scene: started %d, state %d, save bytes %zu\n", int(!harness.failedToStart),
                         int(harness.script->GetState()), bytes.size());
            for (const std::string& line : harness.Log())
                std::fprintf(stderr, "  %s\n", line.c_str());
        }
    }
    std::string Path(const char* name) const { return (harness.Dir() / name).string(); }

    test::CScriptHarness harness;
    std::string bytes;
    bool ok = false;
};

enum ESceneKind {
    SCENE_LARGE,
    SCENE_TYPICAL
};

std::unique_ptr<SScene> g_scene;
ESceneKind g_sceneKind = SCENE_LARGE;

SScene* Scene(benchmark::State& state, ESceneKind kind)
{
    if (!g_scene || g_sceneKind != kind) {
        g_scene.reset();
        g_sceneKind = kind;
        g_scene = kind == SCENE_LARGE ? std::make_unique<SScene>(200, 20000, 105, false)
                                      : std::make_unique<SScene>(20, 500, 5, true);
    }
    if (!g_scene->ok) {
        state.SkipWithError("the scene did not reach its click wait or could not be saved");
        return nullptr;
    }
    state.counters["file_bytes"] = double(g_scene->bytes.size());
    return g_scene.get();
}

void SetBytesProcessed(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Plain writing: no temporary file, no sync.
bool PlainWrite(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return true;
    bool failed = std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size();
    return std::fclose(f) != 0 || failed;
}

// As durable as a save: a temporary file written and synced, renamed over the
// target, the folder synced.
bool SyncedWrite(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const std::string temp = folder + "/." + name + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;
    bool failed = ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size());
    failed = ::fsync(fd) != 0 || failed;
    failed = ::close(fd) != 0 || failed;
    failed = failed || std::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0;
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    failed = dir < 0 || ::fsync(dir) != 0 || failed;
    if (dir >= 0)
        ::close(dir);
    return failed;
}

// Saves a scene once per iteration. A stall row times what the game's thread
// waits for and finishes the queued write outside the timing, as a player's
// saves come seconds apart; an on-disk row waits for the write inside it.
// False when the scene is not there (the row is skipped).
bool TimeSaves(benchmark::State& state, ESceneKind kind, const char* file, bool withBacklog, bool untilOnDisk)
{
    SScene* scene = Scene(state, kind);
    if (!scene)
        return false;
    CSaveData& saves = scene->harness.script->GetSaveData();
    for (auto _ : state) {
        if (scene->harness.script->SaveGame(file, withBacklog).Failed()) {
            state.SkipWithError("the save failed");
            return false;
        }
        if (untilOnDisk) {
            saves.Flush();
        } else {
            state.PauseTiming();
            saves.Flush();
            state.ResumeTiming();
        }
    }
    state.SetLabel(untilOnDisk ? "on disk: the stall, then temp file + fsync + rename + folder fsync"
                               : "stall: capture, serialise, queue for the writer thread");
    return true;
}

} // namespace

static void BM_SaveLargeScene(benchmark::State& state)
{
    if (TimeSaves(state, SCENE_LARGE, "large.dat", true, false))
        SetBytesProcessed(state, g_scene->bytes.size());
}
BENCHMARK(BM_SaveLargeScene)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SaveLargeSceneOnDisk(benchmark::State& state)
{
    if (TimeSaves(state, SCENE_LARGE, "large.dat", true, true))
        SetBytesProcessed(state, g_scene->bytes.size());
}
BENCHMARK(BM_SaveLargeSceneOnDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SaveLargeReferencePlain(benchmark::State& state)
{
    SScene* scene = Scene(state, SCENE_LARGE);
    if (!scene)
        return;
    const std::string path = scene->Path("reference.dat");
    for (auto _ : state)
        if (PlainWrite(path, scene->bytes)) {
            state.SkipWithError("the plain write failed");
            break;
        }
    state.SetLabel("reference: fopen/fwrite/fclose, no fsync");
    SetBytesProcessed(state, scene->bytes.size());
}
BENCHMARK(BM_SaveLargeReferencePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SaveLargeReferenceSynced(benchmark::State& state)
{
    SScene* scene = Scene(state, SCENE_LARGE);
    if (!scene)
        return;
    const std::string folder = scene->harness.Dir().string();
    for (auto _ : state)
        if (SyncedWrite(folder, "reference.dat", scene->bytes)) {
            state.SkipWithError("the synced write failed");
            break;
        }
    state.SetLabel("reference: open/write/fsync/close/rename + folder fsync");
    SetBytesProcessed(state, scene->bytes.size());
}
BENCHMARK(BM_SaveLargeReferenceSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LoadLargeScene(benchmark::State& state)
{
    SScene* scene = Scene(state, SCENE_LARGE);
    if (!scene)
        return;
    for (auto _ : state)
        if (scene->harness.script->LoadFile("scene.dat", true).Failed()) {
            state.SkipWithError("the load failed");
            break;
        }
    state.SetLabel("load path: read, parse and check, reset, parse again, replay");
    SetBytesProcessed(state, scene->bytes.size());
}
BENCHMARK(BM_LoadLargeScene)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LoadLargeReferencePlain(benchmark::State& state)
{
    SScene* scene = Scene(state, SCENE_LARGE);
    if (!scene)
        return;
    const std::string path = scene->Path("scene.dat");
    std::string buffer;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("the plain read failed");
            break;
        }
        buffer.resize(scene->bytes.size());
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    state.SetLabel("reference: fopen/fread/fclose");
    SetBytesProcessed(state, scene->bytes.size());
}
BENCHMARK(BM_LoadLargeReferencePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file part of a load alone: the save folder's reader (path check, header,
// bytes) next to the plain read.
static void BM_LoadLargeReadFile(benchmark::State& state)
{
    SScene* scene = Scene(state, SCENE_LARGE);
    if (!scene)
        return;
    CSaveData& saves = scene->harness.script->GetSaveData();
    std::string stream;
    for (auto _ : state) {
        char kind = 0;
        if (saves.ReadFile("scene.dat", kind, stream).Failed()) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetLabel("save folder reader: path check, header, bytes");
    SetBytesProcessed(state, scene->bytes.size());
}
BENCHMARK(BM_LoadLargeReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least any load of this scene must do for its variables alone, whatever the
// file layout: fill a hash map with the 20 000 names and values (copied from
// strings already in memory, no parsing) and free the one it replaces. The
// load's ratio to plain reading cannot go below this row's.
static void BM_LoadLargeFloorVariableStore(benchmark::State& state)
{
    SScene* scene = Scene(state, SCENE_LARGE);
    if (!scene)
        return;
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto* entry : scene->harness.script->GetVariables().Ordered())
        values.emplace_back(entry->first, entry->second.ToString());
    auto store = std::make_unique<std::unordered_map<std::string, std::string>>();
    for (auto _ : state) {
        auto next = std::make_unique<std::unordered_map<std::string, std::string>>();
        next->reserve(values.size());
        for (const auto& [name, value] : values)
            next->emplace(name, value);
        store = std::move(next);
        benchmark::DoNotOptimize(store.get());
    }
    state.counters["variables"] = double(values.size());
    state.SetLabel("floor: a fresh hash map of every variable, the old one freed");
}
BENCHMARK(BM_LoadLargeFloorVariableStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// What entering a click wait writes with autosave allow=2: the game without the
// backlog, crash-safe like every save.
static void BM_AutosaveAtClickWait(benchmark::State& state)
{
    if (!TimeSaves(state, SCENE_TYPICAL, "autosave.dat", false, false))
        return;
    std::error_code ec;
    state.counters["file_bytes"] = double(std::filesystem::file_size(g_scene->harness.Dir() / "autosave.dat", ec));
}
BENCHMARK(BM_AutosaveAtClickWait)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_AutosaveAtClickWaitOnDisk(benchmark::State& state)
{
    (void)TimeSaves(state, SCENE_TYPICAL, "autosave.dat", false, true);
}
BENCHMARK(BM_AutosaveAtClickWaitOnDisk)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene.reset(); // before the process-wide registries it uses go away
    return 0;
}
