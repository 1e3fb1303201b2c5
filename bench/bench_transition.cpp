// Transition frames at 1280x720: a full-screen rule wipe (blended through the
// rule, and through a mask for comparison) and a cross-fade, next to the plain
// frame of the same scene.
#include "BenchScreen.h"
#include "display/MainScreen.h"
#include "display/ScreenTransition.h"
#include "display/soft/SoftRenderer.h"

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

constexpr int32_t W = bench::kScreenW;
constexpr int32_t H = bench::kScreenH;

struct SScene {
    SScene()
    {
        // Every frame is composed, so a frame's cost is measured even when nothing moved.
        screen = bench::MakeBenchScreen(true);
        // Old scene displayed, new scene pending: two opaque full-screen images.
        for (uint32_t colour : {0xFF336699u, 0xFFCC8844u}) {
            auto surface = std::make_shared<CSurface>();
            surface->create(W, H, SURFACE_FORMAT_RGB, false);
            surface->fill(colour);
            auto layer = screen->getLayerFactory()->create();
            layer->setSurface(surface);
            screen->GetRoot()
                ->set("bg", std::make_shared<CQelLayer>(layer, nullptr))
                .Ignore(); // a one-part id always fits
            if (colour == 0xFF336699u)
                screen->flip();
        }
        rule = std::make_shared<CSurface>();
        rule->create(W, H, SURFACE_FORMAT_GREY, false);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                rule->getRow(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
        screen->render();
        screen->render();
    }
    std::unique_ptr<CMainScreen> screen;
    std::shared_ptr<CSurface> rule;
};

} // namespace

static void BM_PlainFrame(benchmark::State& state)
{
    SScene scene;
    for (auto _ : state)
        scene.screen->render();
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond);

static void BM_CrossFadeFrame(benchmark::State& state)
{
    SScene scene;
    CScreenTransition* t = scene.screen->GetTransition();
    t->BeginCrossFade();
    t->setAlpha(128);
    scene.screen->render(); // the first frame renders the pending page
    for (auto _ : state)
        scene.screen->render();
}
BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMicrosecond);

// A rule wipe moving across the screen. Direct: blended through the rule straight
// into the frame. Masked: through a full-screen mask and the masked layer's
// rendering, as a scaled screen draws it.
static void RuleWipeFrames(benchmark::State& state, bool direct)
{
    SScene scene;
    CScreenTransition* t = scene.screen->GetTransition();
    t->SetDirectRuleBlend(direct);
    t->BeginRuleWipe(scene.rule, 32);
    scene.screen->render();
    int32_t threshold = 0;
    for (auto _ : state) {
        t->SetThreshold(threshold);
        threshold = (threshold + 3) % 287;
        scene.screen->render();
    }
}
static void BM_RuleWipeFrame(benchmark::State& state)
{
    RuleWipeFrames(state, true);
}
BENCHMARK(BM_RuleWipeFrame)->Unit(benchmark::kMicrosecond);
static void BM_RuleWipeFrameMasked(benchmark::State& state)
{
    RuleWipeFrames(state, false);
}
BENCHMARK(BM_RuleWipeFrameMasked)->Unit(benchmark::kMicrosecond);

static void BM_RuleMaskOnly(benchmark::State& state)
{
    SScene scene;
    std::vector<uint8_t> mask(size_t(W) * H);
    int32_t threshold = 0;
    for (auto _ : state) {
        CScreenTransition::ComputeMask(scene.rule->getRow(0), mask.data(), mask.size(), threshold, 32);
        threshold = (threshold + 3) % 287;
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_RuleMaskOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
