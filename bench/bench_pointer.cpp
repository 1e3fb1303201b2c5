// Pointer hit testing: one update pass over 1,000 image layers (half of them
// turned and scaled) with the pointer at one place and the left button going
// down, as a frame of a busy scene sees it. The frame budget at 60 Hz is
// 16.7 ms; the hit tests should take well under 5 % of it.
#include "display/Layer.h"
#include "display/PointerEvents.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace quorvel;

namespace {

void BM_HitTest1000Layers(benchmark::State& state)
{
    auto surface = std::make_shared<CSurface>();
    surface->create(64, 64, SURFACE_FORMAT_ARGB, false);
    surface->fill(0x80FF0000u);
    auto handler = std::make_shared<const CScriptBlock>(CScriptBlock::KIND_TAG, 1, "setonclick");
    std::vector<std::shared_ptr<CLayer>> layers;
    for (int i = 0; i < 1000; ++i) {
        auto layer = std::make_shared<CLayer>(nullptr);
        layer->setSurface(surface);
        layer->setLeft((i * 37) % 1200);
        layer->setTop((i * 53) % 660);
        if (i % 2) {
            layer->setRotate(i % 360);
            layer->setXScale(0x18000);
        }
        layer->setOnClick(handler);
        layer->setOnRollover(handler);
        layer->setOnRollout(handler);
        layers.push_back(layer);
    }
    CPointerEvents events;
    int64_t dispatched = 0;
    events.SetDispatcher([&dispatched](const CScriptBlock&) { ++dispatched; });
    SPointerState pointer;
    pointer.present = true;
    pointer.clientX = 640.0f;
    pointer.clientY = 360.0f;
    pointer.game = CPoint(640, 360);
    pointer.leftPushed = true;
    pointer.leftHeld = true;
    // The screen fit of a 1280x720 game in a 1920x1080 window.
    CMatrix2D screen;
    screen.scale(1.5f, 1.5f);
    for (auto _ : state) {
        events.beginFrame();
        events.Sample(nullptr);
        events.SetPointer(pointer);
        CPointerEvents::CScope scope(&events);
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            (*it)->update(screen, 255.0f);
        benchmark::DoNotOptimize(dispatched);
    }
    state.counters["targets"] = static_cast<double>(events.Targets().size());
}
BENCHMARK(BM_HitTest1000Layers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
