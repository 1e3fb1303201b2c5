// A 1280x720 screen on the software renderer with no window, for the frame
// benchmarks: composing and presenting cost what they cost in the engine.
#pragma once

#include "display/MainScreen.h"
#include "display/soft/SoftRenderer.h"

#include <memory>

namespace quorvel::bench {

constexpr int32_t kScreenW = 1280;
constexpr int32_t kScreenH = 720;

// The screen composes every frame in full when `always`, else only what changed.
inline std::unique_ptr<CMainScreen> MakeBenchScreen(bool always)
{
    auto set = std::make_unique<CGraphicRenderer>();
    auto soft = std::make_unique<CSoftRenderer>(kScreenW, kScreenH);
    IGraphicRenderer* r = soft.get();
    (void)set->add(std::move(soft), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>());
    SScreenSettings settings;
    settings.cacheBudget = 1 << 28;
    auto screen = std::make_unique<CMainScreen>(std::move(set), nullptr, settings);
    screen->SetRedrawAlways(always);
    return screen;
}

} // namespace quorvel::bench
