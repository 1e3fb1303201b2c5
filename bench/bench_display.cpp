// Compositor speed: the same frames composed by the engine's software renderer
// and by pixman (the reference, with images premultiplied once outside the
// timing). The run ends with a table of ratios ours / pixman.
#include "display/Layer.h"
#include "display/QelLayer.h"
#include "display/soft/Blend.h"
#include "display/soft/SoftRenderer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSpriteW = 600, kSpriteH = 700, kGlyph = 24, kGlyphs = 200;

// A character-like sprite: an opaque ellipse with a soft edge, transparent outside.
std::shared_ptr<CSurface> MakeSprite(uint32_t seed)
{
    auto s = std::make_shared<CSurface>();
    s->create(kSpriteW, kSpriteH, SURFACE_FORMAT_ARGB, false);
    const float cx = kSpriteW / 2.0f, cy = kSpriteH / 2.0f;
    for (int32_t y = 0; y < kSpriteH; ++y) {
        uint8_t* row = s->getRow(y);
        for (int32_t x = 0; x < kSpriteW; ++x) {
            const float dx = (x - cx) / (cx - 4), dy = (y - cy) / (cy - 4);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((1.0f - r) * 40.0f, 0.0f, 1.0f);
            row[x * 4 + 0] = uint8_t((x * 3 + seed) & 0xFF);
            row[x * 4 + 1] = uint8_t((y * 5 + seed * 7) & 0xFF);
            row[x * 4 + 2] = uint8_t(((x + y) + seed * 13) & 0xFF);
            row[x * 4 + 3] = uint8_t(a * 255.0f + 0.5f);
        }
    }
    return s;
}

std::shared_ptr<CSurface> MakeGlyph(uint32_t seed)
{
    auto s = std::make_shared<CSurface>();
    s->create(kGlyph, kGlyph, SURFACE_FORMAT_ARGB, false);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < kGlyph; ++y)
        for (int32_t x = 0; x < kGlyph; ++x) {
            uint8_t* p = s->getRow(y) + x * 4;
            const uint32_t k = rng() % 10;
            p[0] = p[1] = p[2] = 0xF0;
            p[3] = k < 4 ? 0 : k < 7 ? 255 : uint8_t(rng() & 0xFF);
        }
    return s;
}

std::shared_ptr<CSurface> MakeOpaque(uint32_t seed)
{
    auto s = std::make_shared<CSurface>();
    s->create(kWidth, kHeight, SURFACE_FORMAT_RGB, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = s->getRow(y) + x * 4;
            p[0] = uint8_t(x + seed);
            p[1] = uint8_t(y * 2 + seed);
            p[2] = uint8_t((x ^ y) + seed);
            p[3] = 255;
        }
    return s;
}

// The whole scene, built once per benchmark.
struct SScene {
    CSoftRenderer renderer{kWidth, kHeight};
    std::shared_ptr<CQelLayer> root = std::make_shared<CQelLayer>();
    std::shared_ptr<CSurface> background = MakeOpaque(1);
    std::shared_ptr<CSurface> fade = MakeOpaque(99);
    std::vector<std::shared_ptr<CSurface>> sprites, glyphs;
    std::vector<std::shared_ptr<CQelLayer>> spriteNodes;
    std::shared_ptr<CQelLayer> fadeNode;

    std::shared_ptr<CQelLayer> add(const std::string& id, const std::shared_ptr<CSurface>& s, int32_t x, int32_t y)
    {
        auto layer = std::make_shared<CLayer>(&renderer);
        layer->setSurface(s);
        layer->setAnchorX(s->getWidth() / 2);
        layer->setAnchorY(s->getHeight() / 2);
        layer->setLeft(x);
        layer->setTop(y);
        auto node = std::make_shared<CQelLayer>(layer, nullptr);
        (void)root->set(id, node); // the ids here are short
        return node;
    }

    SScene()
    {
        renderer.fill(0xFF000000u);
        add("0", background, 0, 0);
        for (int i = 0; i < 3; ++i) {
            sprites.push_back(MakeSprite(uint32_t(i * 31)));
            spriteNodes.push_back(add("1" + std::to_string(i), sprites.back(), 40 + i * 320, 10));
        }
        for (int i = 0; i < kGlyphs; ++i) {
            glyphs.push_back(MakeGlyph(uint32_t(i)));
            add("5" + std::to_string(1000 + i), glyphs.back(), 100 + (i % 40) * 26, 560 + (i / 40) * 28);
        }
        root->flip();
    }
    void transform(int32_t rotate)
    {
        for (auto& n : spriteNodes) {
            n->setXScale(PercentToFixed(80));
            n->setYScale(PercentToFixed(80));
            n->setRotate(rotate);
        }
    }
    void draw() { root->draw(CMatrix2D(), 255.0f); }
};

// The pixman side: premultiplied copies of the same images.
struct SPixman {
    std::vector<std::vector<uint32_t>> buffers;
    pixman_image_t* frame = nullptr;
    pixman_image_t* background = nullptr;
    pixman_image_t* fade = nullptr;
    std::vector<pixman_image_t*> sprites, glyphs;
    pixman_image_t* half = nullptr; // solid mask of opacity 128

    pixman_image_t* wrap(ISurface& s, bool alpha)
    {
        const int32_t w = s.getWidth(), h = s.getHeight();
        buffers.emplace_back(size_t(w) * h);
        uint32_t* out = buffers.back().data();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = s.getRow(y) + x * 4;
                const uint32_t a = alpha ? p[3] : 255;
                auto pm = [&](uint8_t c) { return (uint32_t(c) * a + 127) / 255; };
                out[size_t(y) * w + x] = (a << 24) | (pm(p[2]) << 16) | (pm(p[1]) << 8) | pm(p[0]);
            }
        return pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, out, w * 4);
    }

    explicit SPixman(SScene& scene)
    {
        buffers.reserve(300);
        buffers.emplace_back(size_t(kWidth) * kHeight, 0xFF000000u);
        frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, buffers.back().data(), kWidth * 4);
        background = wrap(*scene.background, false);
        fade = wrap(*scene.fade, false);
        for (auto& s : scene.sprites)
            sprites.push_back(wrap(*s, true));
        for (auto& g : scene.glyphs)
            glyphs.push_back(wrap(*g, true));
        pixman_color_t c = {0, 0, 0, 0x8080};
        half = pixman_image_create_solid_fill(&c);
    }
    ~SPixman()
    {
        for (auto* i : sprites)
            pixman_image_unref(i);
        for (auto* i : glyphs)
            pixman_image_unref(i);
        pixman_image_unref(background);
        pixman_image_unref(fade);
        pixman_image_unref(half);
        pixman_image_unref(frame);
    }

    void composeSprites(bool transformed, int32_t rotate)
    {
        for (size_t i = 0; i < sprites.size(); ++i) {
            const int32_t x = 40 + int32_t(i) * 320, y = 10;
            if (!transformed) {
                pixman_image_composite32(PIXMAN_OP_OVER, sprites[i], nullptr, frame, 0, 0, 0, 0, x, y, kSpriteW,
                                         kSpriteH);
                continue;
            }
            // Destination -> source: the inverse of translate(anchor) rotate scale translate(-anchor).
            const double a = rotate * 3.14159265358979 / 180.0, s = 0.8;
            const double cs = std::cos(a), sn = std::sin(a);
            const double ax = kSpriteW / 2.0, ay = kSpriteH / 2.0;
            const double ox = x + ax, oy = y + ay;
            // Bounding box of the turned sprite in frame pixels.
            const double hw = (std::fabs(cs) * kSpriteW + std::fabs(sn) * kSpriteH) * s / 2;
            const double hh = (std::fabs(sn) * kSpriteW + std::fabs(cs) * kSpriteH) * s / 2;
            const int32_t bx = int32_t(std::floor(ox - hw)), by = int32_t(std::floor(oy - hh));
            const int32_t bw = int32_t(std::ceil(2 * hw)), bh = int32_t(std::ceil(2 * hh));
            // source = A^-1 (dest - o) + anchor, with dest measured from (bx, by).
            pixman_transform_t t;
            const double ia = cs / s, ib = sn / s, ic = -sn / s, id = cs / s;
            const double tx = ax - (ia * (ox - bx) + ib * (oy - by));
            const double ty = ay - (ic * (ox - bx) + id * (oy - by));
            pixman_transform_init_identity(&t);
            t.matrix[0][0] = pixman_double_to_fixed(ia);
            t.matrix[0][1] = pixman_double_to_fixed(ib);
            t.matrix[0][2] = pixman_double_to_fixed(tx);
            t.matrix[1][0] = pixman_double_to_fixed(ic);
            t.matrix[1][1] = pixman_double_to_fixed(id);
            t.matrix[1][2] = pixman_double_to_fixed(ty);
            pixman_image_set_transform(sprites[i], &t);
            pixman_image_set_filter(sprites[i], PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_composite32(PIXMAN_OP_OVER, sprites[i], nullptr, frame, 0, 0, 0, 0, bx, by, bw, bh);
            pixman_image_set_transform(sprites[i], nullptr);
            pixman_image_set_filter(sprites[i], PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
    }

    void composeFrame(bool transformed)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, frame, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        composeSprites(transformed, 10);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const int32_t x = 100 + int32_t(i % 40) * 26, y = 560 + int32_t(i / 40) * 28;
            pixman_image_composite32(PIXMAN_OP_OVER, glyphs[i], nullptr, frame, 0, 0, 0, 0, x, y, kGlyph, kGlyph);
        }
    }
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

SPixman& Pixman()
{
    static SPixman p(Scene());
    return p;
}

void SetLabel(benchmark::State& state)
{
    static const char* const kPaths[] = {"reference", "sse2", "avx2"};
    state.SetLabel(kPaths[GetBestBlendPath()]);
}

// --- ours ---------------------------------------------------------------------------

void BM_Ours_Frame_1to1(benchmark::State& state)
{
    SScene& s = Scene();
    s.transform(0);
    for (auto& n : s.spriteNodes) {
        n->setXScale(0x10000);
        n->setYScale(0x10000);
    }
    s.draw();
    for (auto _ : state) {
        s.draw();
        benchmark::DoNotOptimize(s.renderer.getPixels());
    }
    SetLabel(state);
}

void BM_Ours_Frame_Transformed_Rebuild(benchmark::State& state)
{
    SScene& s = Scene();
    int32_t rotate = 10;
    for (auto _ : state) {
        rotate = -rotate; // same amount of work every frame, but new renderings
        s.transform(rotate);
        s.draw();
        benchmark::DoNotOptimize(s.renderer.getPixels());
    }
    SetLabel(state);
}

void BM_Ours_Frame_Transformed_Steady(benchmark::State& state)
{
    SScene& s = Scene();
    s.transform(10);
    s.draw();
    for (auto _ : state) {
        s.draw();
        benchmark::DoNotOptimize(s.renderer.getPixels());
    }
    SetLabel(state);
}

void BM_Ours_CrossFade(benchmark::State& state)
{
    SScene& s = Scene();
    CLayer layer(&s.renderer);
    layer.setSurface(s.fade);
    layer.setAlpha(128);
    for (auto _ : state) {
        layer.draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(s.renderer.getPixels());
    }
    SetLabel(state);
}

void BM_Ours_Sprite(benchmark::State& state, int32_t mode)
{
    SScene& s = Scene();
    CLayer layer(&s.renderer);
    layer.setSurface(s.sprites[0]);
    layer.setLeft(300);
    layer.setTop(10);
    layer.setLayerMode(mode);
    for (auto _ : state) {
        layer.draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(s.renderer.getPixels());
    }
    SetLabel(state);
}

// The plain formulas, for scale.
void BM_Ours_Frame_1to1_ScalarReference(benchmark::State& state)
{
    SScene& s = Scene();
    s.transform(0);
    for (auto& n : s.spriteNodes) {
        n->setXScale(0x10000);
        n->setYScale(0x10000);
    }
    const int32_t previous = SetBlendPath(BLEND_PATH_REFERENCE);
    for (auto _ : state)
        s.draw();
    SetBlendPath(previous);
}

// The same frames on the SSE2 baseline (what any x86-64 runs).
void BM_Ours_Frame_1to1_Sse2(benchmark::State& state)
{
    SScene& s = Scene();
    s.transform(0);
    for (auto& n : s.spriteNodes) {
        n->setXScale(0x10000);
        n->setYScale(0x10000);
    }
    const int32_t previous = SetBlendPath(BLEND_PATH_SSE2);
    for (auto _ : state)
        s.draw();
    SetBlendPath(previous);
}

void BM_Ours_Frame_Transformed_Rebuild_Sse2(benchmark::State& state)
{
    SScene& s = Scene();
    int32_t rotate = 10;
    const int32_t previous = SetBlendPath(BLEND_PATH_SSE2);
    for (auto _ : state) {
        rotate = -rotate;
        s.transform(rotate);
        s.draw();
    }
    SetBlendPath(previous);
}

// --- pixman -------------------------------------------------------------------------

void BM_Pixman_Frame_1to1(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        p.composeFrame(false);
}

void BM_Pixman_Frame_Transformed(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        p.composeFrame(true);
}

void BM_Pixman_CrossFade(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, p.fade, p.half, p.frame, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
}

void BM_Pixman_Sprite(benchmark::State& state, pixman_op_t op)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        pixman_image_composite32(op, p.sprites[0], nullptr, p.frame, 0, 0, 0, 0, 300, 10, kSpriteW, kSpriteH);
}

// --- present through SDL ------------------------------------------------------------

void BM_Present_SDL(benchmark::State& state)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* t =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight) : nullptr;
    if (!t) {
        state.SkipWithError("no SDL renderer");
    } else {
        SScene& s = Scene();
        for (auto _ : state) {
            SDL_UpdateTexture(t, nullptr, s.renderer.getPixels(), s.renderer.getPitch());
            SDL_RenderCopy(r, t, nullptr, nullptr);
            SDL_RenderPresent(r);
        }
        state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
    }
    if (t)
        SDL_DestroyTexture(t);
    if (r)
        SDL_DestroyRenderer(r);
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Keeps each benchmark's time per iteration for the ratio table.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

} // namespace

BENCHMARK(BM_Ours_Frame_1to1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_Frame_1to1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_Transformed_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_Transformed_Steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_Frame_Transformed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_CrossFade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_CrossFade)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, add, int32_t(LAYER_MODE_ADD))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, add, PIXMAN_OP_ADD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, multiply, int32_t(LAYER_MODE_MULTIPLY))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, multiply, PIXMAN_OP_MULTIPLY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, screen, int32_t(LAYER_MODE_SCREEN))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, screen, PIXMAN_OP_SCREEN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, normal, int32_t(LAYER_MODE_NORMAL))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, over, PIXMAN_OP_OVER)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_1to1_ScalarReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_1to1_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_Transformed_Rebuild_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Present_SDL)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    auto ratio = [&](const char* label, const std::string& ours, const std::string& theirs, double goal) {
        if (!t.count(ours) || !t.count(theirs))
            return;
        const double r = t[ours] / t[theirs];
        std::printf("%-34s %8.3f ms / %8.3f ms = %5.2f  (goal <= %.2f) %s\n", label, t[ours], t[theirs], r, goal,
                    r <= goal ? "ok" : "MISSED");
    };
    std::printf("\nRatios ours / pixman (CPU time per frame; wall time suffers from other load):\n");
    ratio("1:1 frame", "BM_Ours_Frame_1to1", "BM_Pixman_Frame_1to1", 1.0);
    ratio("cross-fade at 128", "BM_Ours_CrossFade", "BM_Pixman_CrossFade", 0.6);
    ratio("add sprite", "BM_Ours_Sprite/add", "BM_Pixman_Sprite/add", 1.0);
    ratio("multiply sprite", "BM_Ours_Sprite/multiply", "BM_Pixman_Sprite/multiply", 0.2);
    ratio("screen sprite", "BM_Ours_Sprite/screen", "BM_Pixman_Sprite/screen", 0.2);
    ratio("transformed frame, rebuild", "BM_Ours_Frame_Transformed_Rebuild", "BM_Pixman_Frame_Transformed", 1.0);
    ratio("normal sprite (for scale)", "BM_Ours_Sprite/normal", "BM_Pixman_Sprite/over", 99);
    if (t.count("BM_Ours_Frame_Transformed_Steady") && t.count("BM_Ours_Frame_1to1")) {
        const double r = t["BM_Ours_Frame_Transformed_Steady"] / t["BM_Ours_Frame_1to1"];
        std::printf("%-34s %8.3f ms / %8.3f ms = %5.2f  (goal <= 1.10) %s\n", "transformed steady / ours 1:1",
                    t["BM_Ours_Frame_Transformed_Steady"], t["BM_Ours_Frame_1to1"], r, r <= 1.1 ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
