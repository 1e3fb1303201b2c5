// Frames at 1280x720 in which little changes: one 128x128 sprite with alpha
// moving over a full-screen background, composed and presented only where it
// was and is, next to the whole frame composed (the same scene, every frame).
#include "BenchScreen.h"
#include "display/MainScreen.h"
#include "display/soft/SoftRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace quorvel;

namespace {

constexpr int32_t W = bench::kScreenW;
constexpr int32_t H = bench::kScreenH;

struct SScene {
    explicit SScene(bool always)
    {
        screen = bench::MakeBenchScreen(always);
        auto bgSurface = std::make_shared<CSurface>();
        (void)bgSurface->create(W, H, SURFACE_FORMAT_RGB, false);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t v = 0xFF000000u | uint32_t(x * 3 ^ y * 5) * 0x010101u;
                std::memcpy(bgSurface->getRow(y) + x * 4, &v, 4);
            }
        auto spriteSurface = std::make_shared<CSurface>();
        (void)spriteSurface->create(128, 128, SURFACE_FORMAT_ARGB, false);
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x) {
                const uint32_t edge = x < 8 || y < 8 || x >= 120 || y >= 120;
                const uint32_t v = (edge ? 0x80000000u : 0xFF000000u) | 0xE0C020u | uint32_t(x);
                std::memcpy(spriteSurface->getRow(y) + x * 4, &v, 4);
            }
        auto bg = screen->getLayerFactory()->create();
        bg->setSurface(bgSurface);
        sprite = screen->getLayerFactory()->create();
        sprite->setSurface(spriteSurface);
        screen->GetRoot()->set("bg", std::make_shared<CQelLayer>(bg, nullptr)).Ignore();
        (void)screen->GetRoot()->set("ch", std::make_shared<CQelLayer>(sprite, nullptr));
        screen->flip();
        for (int i = 0; i < 3; ++i) {
            screen->update();
            screen->render();
        }
    }
    void Step()
    {
        x = (x + 3) % (W - 128);
        sprite->setLeft(x);
        sprite->setTop(300);
        screen->update();
        screen->render();
    }
    std::unique_ptr<CMainScreen> screen;
    std::shared_ptr<ILayer> sprite;
    int32_t x = 0;
};

} // namespace

// The whole frame composed and presented (the reference a moving sprite is measured against).
static void BM_FullFrame(benchmark::State& state)
{
    SScene scene(true);
    for (auto _ : state)
        scene.Step();
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

// Only the sprite's old and new rectangles composed.
static void BM_SpriteMovesFrame(benchmark::State& state)
{
    SScene scene(false);
    for (auto _ : state)
        scene.Step();
}
BENCHMARK(BM_SpriteMovesFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
