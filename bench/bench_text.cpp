// Text page cost: a full 40-character x 4-line Japanese page (IPA Gothic, 24
// pixels, UTF-8) with a per-character alpha reveal, on the software renderer at
// 1280 x 720. Measured: laying the page out and drawing its first frame (glyphs
// already in the process-wide cache, as on every page after the first few),
// the layout alone, and one frame (tween tick + draw) while the reveal runs.
#include "display/Tween.h"
#include "display/soft/SoftRenderer.h"
#include "text/FontRenderer.h"
#include "text/TextRenderer.h"
#include "text/TextRendererFontSource.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace quorvel;

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

// 160 distinct-looking characters, four lines of forty.
std::string PageText()
{
    const std::string pool = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
                             "じめじめした所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて"
                             "人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族"
                             "であったそうだ。この書生というのは時々我々を捕えて煮て食うという話である。しかし";
    // Every character of the pool is three bytes long in UTF-8.
    return (pool + pool).substr(0, 160 * 3);
}

struct SPage {
    SPage() : target(kWidth, kHeight), layers(&target)
    {
        source = CTextRendererFontSource::Create(std::make_shared<CSurfaceFactory>(),
                                                 CFontRenderer::CGraphicLoaderList(), std::make_shared<CFileFactory>());
        CTextRenderer::CTweenInfo in;
        in.param = CTextRenderer::PARAM_ALPHA;
        in.diff = -255;
        in.msec = 300;
        in.delay = 30;
        reveal = {in};
    }

    std::unique_ptr<CTextRenderer> Layout()
    {
        auto r = std::make_unique<CTextRenderer>(&layers, source);
        r->SetCharset(2);
        CTextRenderer::CProperty p = r->Property();
        p.face = p.rubyface = "ＭＳ ゴシック";
        p.left = 40;
        p.top = 500;
        p.width = 1200;
        p.height = 200;
        r->SetProperty(p);
        const std::string text = PageText();
        // Forty characters (three UTF-8 bytes each) per line.
        for (int line = 0; line < 4; ++line) {
            r->AddText(text.substr(size_t(line) * 120, 120), nullptr);
            if (line < 3)
                r->NewLine();
        }
        return r;
    }

    CSoftRenderer target;
    CLayerFactory layers;
    std::shared_ptr<CTextRendererFontSource> source;
    CTextRenderer::CTweenSet reveal;
};

void BM_TextPageLayoutAndFirstDraw(benchmark::State& state)
{
    SPage page;
    page.Layout(); // fills the glyph cache
    for (auto _ : state) {
        auto r = page.Layout();
        r->ApplyTweens(page.reveal, true);
        CTweenRegistry::Instance().tick(1000);
        r->draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(r->GetGlyphCount());
        state.PauseTiming();
        r.reset();
        CTweenRegistry::Instance().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextPageLayoutAndFirstDraw)->Unit(benchmark::kMicrosecond);

void BM_TextPageLayoutOnly(benchmark::State& state)
{
    SPage page;
    page.Layout();
    for (auto _ : state) {
        auto r = page.Layout();
        r->Finalise();
        benchmark::DoNotOptimize(r->GetGlyphCount());
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextPageLayoutOnly)->Unit(benchmark::kMicrosecond);

// One 60 fps frame during the reveal (160 glyphs x 30 ms + 300 ms = 5.1 s):
// every glyph sprite is drawn, the revealing ones at partial alpha.
void BM_TextRevealFrame(benchmark::State& state)
{
    SPage page;
    auto r = page.Layout();
    CTweenRegistry& registry = CTweenRegistry::Instance();
    registry.clear();
    uint32_t now = 1000;
    uint32_t start = now;
    r->ApplyTweens(page.reveal, false);
    for (auto _ : state) {
        now += 16;
        if (now - start > 5100) {
            state.PauseTiming();
            r->FinishReveal();
            registry.tick(now);
            r->ApplyTweens(page.reveal, false);
            start = now;
            state.ResumeTiming();
        }
        registry.tick(now);
        r->draw(CMatrix2D(), 255.0f);
    }
    state.counters["glyphs"] = r->GetGlyphCount();
    r.reset();
    registry.clear();
}
BENCHMARK(BM_TextRevealFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
