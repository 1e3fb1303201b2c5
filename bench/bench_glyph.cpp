// Glyph rasteriser speed: 2000 distinct kanji at 24 px rasterised cold (FreeType,
// the 65-level mapping, composition and atlas placement), the same glyphs through
// bare FreeType (load and render only) as the reference, and the cached lookup
// that every later use of a glyph costs.
#include "text/FontRenderer.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace quorvel;

namespace {

constexpr int kGlyphs = 2000;
constexpr uint8_t kSize = 24;

std::unique_ptr<CFontRenderer> MakeRenderer()
{
    auto r = std::make_unique<CFontRenderer>(std::make_shared<CSurfaceFactory>(), CFontRenderer::CGraphicLoaderList(),
                                             std::make_shared<CFileFactory>());
    r->SetCharset(2);
    r->SetFont(false, "ＭＳ ゴシック", kSize, false, false, false, false).Ignore(); // a missing face falls back
    return r;
}

// The first 2000 unified ideographs the face has.
const std::vector<uint32_t>& Kanji(CFontRenderer& r)
{
    static std::vector<uint32_t> codes;
    if (codes.empty() && r.GetOutlineFont()) {
        FT_Face face = r.GetOutlineFont()->GetFace();
        for (uint32_t cp = 0x4E00; cp < 0x9FFF && static_cast<int>(codes.size()) < kGlyphs; ++cp)
            if (FT_Get_Char_Index(face, cp))
                codes.push_back(cp);
    }
    return codes;
}

// CPU time of this thread, so that other load on the machine does not count.
double ThreadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ColdPass(CFontRenderer& r, const std::vector<uint32_t>& codes)
{
    CFontRenderer::DestroyCaches();
    double start = ThreadSeconds();
    for (uint32_t code : codes)
        benchmark::DoNotOptimize(r.RenderGlyph(code, 0xFFFFFF, 0, 0));
    return ThreadSeconds() - start;
}

double BarePass(FT_Face face, const std::vector<uint32_t>& codes)
{
    double start = ThreadSeconds();
    for (uint32_t code : codes) {
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (!FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL))
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    return ThreadSeconds() - start;
}

} // namespace

static void BM_GlyphCold(benchmark::State& state)
{
    auto r = MakeRenderer();
    const auto& codes = Kanji(*r);
    for (auto _ : state) {
        state.PauseTiming();
        CFontRenderer::DestroyCaches();
        state.ResumeTiming();
        for (uint32_t code : codes)
            benchmark::DoNotOptimize(r->RenderGlyph(code, 0xFFFFFF, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_GlyphCold)->Unit(benchmark::kMillisecond);

static void BM_GlyphColdShadowOutline(benchmark::State& state)
{
    auto r = MakeRenderer();
    r->SetShadow(true);
    r->SetOutline(true);
    const auto& codes = Kanji(*r);
    for (auto _ : state) {
        state.PauseTiming();
        CFontRenderer::DestroyCaches();
        state.ResumeTiming();
        for (uint32_t code : codes)
            benchmark::DoNotOptimize(r->RenderGlyph(code, 0xFFFFFF, 0x202020, 0x000000));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_GlyphColdShadowOutline)->Unit(benchmark::kMillisecond);

static void BM_FreeTypeBare(benchmark::State& state)
{
    auto r = MakeRenderer();
    const auto& codes = Kanji(*r);
    FT_Face face = r->GetOutlineFont()->GetFace();
    for (auto _ : state)
        BarePass(face, codes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_FreeTypeBare)->Unit(benchmark::kMillisecond);

// Both passes alternately in one run, timed in thread CPU time, so the ratio
// (cold rate / bare rate; goal at least 0.7) is measured under the same
// conditions whatever else the machine runs.
static void BM_GlyphColdVersusBare(benchmark::State& state)
{
    auto r = MakeRenderer();
    const auto& codes = Kanji(*r);
    FT_Face face = r->GetOutlineFont()->GetFace();
    double cold = 0;
    double bare = 0;
    for (auto _ : state) {
        cold += ColdPass(*r, codes);
        bare += BarePass(face, codes);
    }
    double n = static_cast<double>(state.iterations()) * static_cast<double>(codes.size());
    state.counters["cold_glyphs_per_s"] = n / cold;
    state.counters["bare_glyphs_per_s"] = n / bare;
    state.counters["cold_over_bare"] = bare / cold;
}
BENCHMARK(BM_GlyphColdVersusBare)->Unit(benchmark::kMillisecond);

static void BM_GlyphCached(benchmark::State& state)
{
    auto r = MakeRenderer();
    const auto& codes = Kanji(*r);
    CFontRenderer::DestroyCaches();
    for (uint32_t code : codes)
        r->RenderGlyph(code, 0xFFFFFF, 0, 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->RenderGlyph(codes[i], 0xFFFFFF, 0, 0));
        if (++i == codes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphCached);

BENCHMARK_MAIN();
