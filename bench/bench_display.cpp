// Compositor speed: the same frames composed by the engine's software renderer
// and by pixman (the reference, with images premultiplied once outside the
// timing). Every benchmark is repeated (12 times unless the command line says
// otherwise) and the run ends with a table of ratios ours / pixman of the median
// CPU times.
//
// The blend modes are compared with the fastest pixman formulation that gives
// the same pixels, and, for scale, with pixman's own operator of that name:
//   add       PIXMAN_OP_ADD of the premultiplied sprite into an a8r8g8b8 target;
//   multiply  d·(1 − k) with k = (1 − s)·sa: OVER of solid black through a
//             component-alpha mask holding k per channel;
//   screen    d + t − t·d with t = s·sa: OVER of solid white through a
//             component-alpha mask holding t per channel;
// the masks, like the premultiplied images, are made once outside the timing.
// Pixman divides its products by 255 with rounding; the engine's formulas shift
// right by 8 (divide by 256, truncating), so the pixels agree to within one or
// two steps, not bit for bit.
#include "display/Layer.h"
#include "display/QelLayer.h"
#include "display/soft/Blend.h"
#include "display/soft/Resample.h"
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

// Frame size, which is also the size of the background and fade images; the three sprites at x =
// 40, 360 and 680 end at most at x = 1280 and y = 710, inside it.
constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSpriteW = 600, kSpriteH = 700, kGlyph = 24, kGlyphs = 200;

// A character-like sprite: an opaque ellipse with a soft edge, transparent outside.
std::shared_ptr<CSurface> MakeSprite(uint32_t seed)
{
    auto s = std::make_shared<CSurface>();
    s->create(kSpriteW, kSpriteH, SURFACE_FORMAT_ARGB, false);
    // dx and dy are scaled so r reaches 1 four pixels inside the half-width and half-height; alpha
    // = (1 − r)·40 clamped to 0..1 is opaque up to r = 0.975 and falls to zero by r = 1, e.g. r =
    // 0.99 gives 0.4, stored as 102.
    const float cx = kSpriteW / 2.0f, cy = kSpriteH / 2.0f;
    for (int32_t y = 0; y < kSpriteH; ++y) {
        uint8_t* row = s->getRow(y);
        for (int32_t x = 0; x < kSpriteW; ++x) {
            const float dx = (x - cx) / (cx - 4), dy = (y - cy) / (cy - 4);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((1.0f - r) * 40.0f, 0.0f, 1.0f);
            // Bytes are B, G, R, A; the colour channels are gradients that wrap at 256, offset by
            // the seed so each sprite differs.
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
            // Of every ten values of k, four give a transparent pixel, three an opaque one and
            // three an alpha drawn by a second rng() call, so the draws used vary per pixel while
            // the seed still fixes the glyph.
            const uint32_t k = rng() % 10;
            p[0] = p[1] = p[2] = 0xF0;
            p[3] = k < 4 ? 0 : k < 7 ? 255 : uint8_t(rng() & 0xFF);
        }
    return s;
}

std::shared_ptr<CSurface> MakeOpaque(uint32_t seed)
{
    auto s = std::make_shared<CSurface>();
    // An RGB surface, yet all four bytes are written, with alpha 255.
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
    // Every layer made by add() draws into this renderer; the benchmarks read its pixels back with
    // GetPixels and BM_Present_SDL uploads them.
    CSoftRenderer renderer{kWidth, kHeight};
    std::shared_ptr<CQelLayer> root = std::make_shared<CQelLayer>();
    std::shared_ptr<CSurface> background = MakeOpaque(1);
    std::shared_ptr<CSurface> fade = MakeOpaque(99);
    std::vector<std::shared_ptr<CSurface>> sprites, glyphs;
    std::vector<std::shared_ptr<CQelLayer>> spriteNodes;
    std::shared_ptr<CQelLayer> fadeNode;

    // Makes one layer on the renderer showing the surface, anchored at its centre, places it at
    // (x, y) and files it under root with the given id; the returned node is what Transform later
    // scales and turns.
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
        // Opaque black, the same start as the pixman frame buffer.
        renderer.fill(0xFF000000u);
        // Ids: "0" for the background, "10" to "12" for the sprites, "51000" to "51199" for the
        // glyphs.
        add("0", background, 0, 0);
        for (int i = 0; i < 3; ++i) {
            sprites.push_back(MakeSprite(uint32_t(i * 31)));
            spriteNodes.push_back(add("1" + std::to_string(i), sprites.back(), 40 + i * 320, 10));
        }
        for (int i = 0; i < kGlyphs; ++i) {
            glyphs.push_back(MakeGlyph(uint32_t(i)));
            // Forty glyphs per row, 26 pixels apart, in five rows 28 pixels apart: the last glyph
            // sits at (1114, 672) and ends at (1138, 696).
            add("5" + std::to_string(1000 + i), glyphs.back(), 100 + (i % 40) * 26, 560 + (i / 40) * 28);
        }
        root->flip();
    }
    // Every sprite at 80 % scale and `rotate`, the angle the pixman side reads as degrees; the 1:1
    // benchmarks set the scale back to 0x10000 after calling this.
    void Transform(int32_t rotate)
    {
        for (auto& n : spriteNodes) {
            n->setXScale(PercentToFixed(80));
            n->setYScale(PercentToFixed(80));
            n->setRotate(rotate);
        }
    }
    // Identity matrix and full opacity 255.
    void draw() { root->draw(CMatrix2D(), 255.0f); }
};

// The pixman side: premultiplied copies of the same images.
struct SPixman {
    // Pixel storage for every image made with pixman_image_create_bits, which draws on the memory
    // it is given; the vector outlives the images because members are destroyed after the
    // destructor body unrefs them.
    std::vector<std::vector<uint32_t>> buffers;
    pixman_image_t* frame = nullptr;
    pixman_image_t* background = nullptr;
    pixman_image_t* fade = nullptr;
    std::vector<pixman_image_t*> sprites, glyphs;
    pixman_image_t* half = nullptr;       // solid mask of opacity 128
    pixman_image_t* frameAlpha = nullptr; // an a8r8g8b8 target, where ADD has its fast path
    pixman_image_t* black = nullptr;
    pixman_image_t* white = nullptr;
    pixman_image_t* multiplyMask = nullptr; // (1 − s)·sa per channel, component alpha
    pixman_image_t* screenMask = nullptr;   // s·sa per channel, component alpha

    // A pixman image of the surface's size whose pixels `convert` makes from the
    // surface's (each a pointer to four bytes B, G, R, A), kept in `buffers`.
    template <typename F> pixman_image_t* Converted(ISurface& s, pixman_format_code_t format, F convert)
    {
        const int32_t w = s.getWidth(), h = s.getHeight();
        buffers.emplace_back(size_t(w) * h);
        uint32_t* out = buffers.back().data();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out[size_t(y) * w + x] = convert(s.getRow(y) + x * 4);
        return pixman_image_create_bits(format, w, h, out, w * 4);
    }

    // A component-alpha mask made from a sprite, one value per channel.
    pixman_image_t* ChannelMask(ISurface& s, bool inverse)
    {
        pixman_image_t* image = Converted(s, PIXMAN_a8r8g8b8, [&](const uint8_t* p) {
            // k per channel with rounding division by 255: (255 − c)·a for multiply, c·a for
            // screen; e.g. c = 100, a = 255 gives 155 for multiply and 100 for screen. The alpha
            // byte stays in the top byte.
            auto k = [&](uint8_t c) { return ((inverse ? 255u - c : uint32_t(c)) * p[3] + 127) / 255; };
            return (uint32_t(p[3]) << 24) | (k(p[2]) << 16) | (k(p[1]) << 8) | k(p[0]);
        });
        // With component alpha each mask channel scales the matching source channel, which OVER of
        // a solid colour needs to give a per-channel result.
        pixman_image_set_component_alpha(image, 1);
        return image;
    }

    // The surface premultiplied, as pixman keeps images.
    pixman_image_t* Wrap(ISurface& s, bool alpha)
    {
        return Converted(s, alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, [&](const uint8_t* p) {
            const uint32_t a = alpha ? p[3] : 255;
            // Premultiplies with rounding: c = 200, a = 128 gives (25600 + 127) / 255 = 100; with
            // a = 255, as for the opaque images, every channel is unchanged.
            auto pm = [&](uint8_t c) { return (uint32_t(c) * a + 127) / 255; };
            // Packs into pixman's a8r8g8b8 word: p[2] (R) to bits 16-23, p[0] (B) to the low byte.
            return (a << 24) | (pm(p[2]) << 16) | (pm(p[1]) << 8) | pm(p[0]);
        });
    }

    explicit SPixman(SScene& scene)
    {
        // 209 buffers are made (frame, background, fade, 3 sprites, 200 glyphs, frameAlpha, 2
        // masks), within the 300 reserved, so the outer vector does not reallocate while images
        // are built.
        buffers.reserve(300);
        buffers.emplace_back(size_t(kWidth) * kHeight, 0xFF000000u);
        frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, buffers.back().data(), kWidth * 4);
        background = Wrap(*scene.background, false);
        fade = Wrap(*scene.fade, false);
        for (auto& s : scene.sprites)
            sprites.push_back(Wrap(*s, true));
        for (auto& g : scene.glyphs)
            glyphs.push_back(Wrap(*g, true));
        // Pixman colours are 16-bit: 0x8080 is 128 × 257, the 8-bit 128 that BM_Ours_CrossFade
        // sets with setAlpha.
        pixman_color_t c = {0, 0, 0, 0x8080};
        half = pixman_image_create_solid_fill(&c);
        buffers.emplace_back(size_t(kWidth) * kHeight, 0xFF000000u);
        frameAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, buffers.back().data(), kWidth * 4);
        const pixman_color_t opaqueBlack = {0, 0, 0, 0xFFFF}, opaqueWhite = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        black = pixman_image_create_solid_fill(&opaqueBlack);
        white = pixman_image_create_solid_fill(&opaqueWhite);
        // Both masks are made from the first sprite, the only one the single-sprite benchmarks
        // draw.
        multiplyMask = ChannelMask(*scene.sprites[0], true);
        screenMask = ChannelMask(*scene.sprites[0], false);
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
        for (auto* i : {frameAlpha, black, white, multiplyMask, screenMask})
            pixman_image_unref(i);
    }

    void ComposeSprites(bool transformed, int32_t rotate)
    {
        for (size_t i = 0; i < sprites.size(); ++i) {
            const int32_t x = 40 + int32_t(i) * 320, y = 10;
            // Untransformed, the sprite is composited at its full size with its top-left corner at
            // (x, y).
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
            // For the first sprite at 10°: hw ≈ 284.97 and hh ≈ 317.42 around (340, 360), so the
            // box starts at (55, 42) and is 570 × 635.
            const int32_t bx = int32_t(std::floor(ox - hw)), by = int32_t(std::floor(oy - hh));
            const int32_t bw = int32_t(std::ceil(2 * hw)), bh = int32_t(std::ceil(2 * hh));
            // source = A^-1 (dest - o) + anchor, with dest measured from (bx, by).
            pixman_transform_t t;
            // The inverse of s·R is R transposed over s: ia = cos/s, ib = sin/s, ic = −sin/s, id =
            // cos/s; tx and ty fold the box origin's offset from the centre into the translation
            // column.
            const double ia = cs / s, ib = sn / s, ic = -sn / s, id = cs / s;
            const double tx = ax - (ia * (ox - bx) + ib * (oy - by));
            const double ty = ay - (ic * (ox - bx) + id * (oy - by));
            pixman_transform_init_identity(&t);
            // Entries go in as 16.16 fixed point; the third row stays that of the identity.
            t.matrix[0][0] = pixman_double_to_fixed(ia);
            t.matrix[0][1] = pixman_double_to_fixed(ib);
            t.matrix[0][2] = pixman_double_to_fixed(tx);
            t.matrix[1][0] = pixman_double_to_fixed(ic);
            t.matrix[1][1] = pixman_double_to_fixed(id);
            t.matrix[1][2] = pixman_double_to_fixed(ty);
            pixman_image_set_transform(sprites[i], &t);
            pixman_image_set_filter(sprites[i], PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_composite32(PIXMAN_OP_OVER, sprites[i], nullptr, frame, 0, 0, 0, 0, bx, by, bw, bh);
            // The images are shared with the untransformed benchmarks, so transform and filter go
            // back to none and nearest after each use.
            pixman_image_set_transform(sprites[i], nullptr);
            pixman_image_set_filter(sprites[i], PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
    }

    void ComposeFrame(bool transformed)
    {
        // SRC copies the opaque background over the whole frame, so every frame starts from the
        // same pixels without a clear.
        pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, frame, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        // 10 degrees, the angle of BM_Ours_Frame_Transformed_Steady; the glyphs follow on the same
        // grid as in SScene.
        ComposeSprites(transformed, 10);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const int32_t x = 100 + int32_t(i % 40) * 26, y = 560 + int32_t(i / 40) * 28;
            pixman_image_composite32(PIXMAN_OP_OVER, glyphs[i], nullptr, frame, 0, 0, 0, 0, x, y, kGlyph, kGlyph);
        }
    }
};

SScene& Scene()
{
    // Built on first call and kept for the process; every benchmark shares it, so each one sets
    // the transform it needs, and settings left by one carry into the next.
    static SScene scene;
    return scene;
}

SPixman& Pixman()
{
    // Made from the scene's surfaces, so both sides composite the same source pixels; building it
    // on the first pixman benchmark keeps the conversion out of the timed loop.
    static SPixman p(Scene());
    return p;
}

void SetLabel(benchmark::State& state)
{
    // The index is the value GetDefaultBlendPath returns, naming the path the renderer picked.
    static const char* const kPaths[] = {"reference", "sse2", "avx2"};
    state.SetLabel(kPaths[GetDefaultBlendPath()]);
}

// --- ours ---------------------------------------------------------------------------

void BM_Ours_Frame_1to1(benchmark::State& state)
{
    SScene& s = Scene();
    // Transform(0) sets 80 % scale, which the loop below overrides with 0x10000, 1.0 in 16.16,
    // leaving the sprites unscaled and unturned.
    s.Transform(0);
    for (auto& n : s.spriteNodes) {
        n->setXScale(0x10000);
        n->setYScale(0x10000);
    }
    // One untimed draw first, so the timed frames are the steady case and not the first one after
    // the scale changed, which the Rebuild benchmark measures.
    s.draw();
    for (auto _ : state) {
        s.draw();
        benchmark::DoNotOptimize(s.renderer.GetPixels());
    }
    SetLabel(state);
}

void BM_Ours_Frame_Transformed_Rebuild(benchmark::State& state)
{
    SScene& s = Scene();
    // Starts at 10 and flips before each draw, so the timed frames alternate −10° and +10°.
    int32_t rotate = 10;
    for (auto _ : state) {
        rotate = -rotate; // same amount of work every frame, but new renderings
        s.Transform(rotate);
        s.draw();
        benchmark::DoNotOptimize(s.renderer.GetPixels());
    }
    SetLabel(state);
}

void BM_Ours_Frame_Transformed_Steady(benchmark::State& state)
{
    SScene& s = Scene();
    // The same 10° every frame after one untimed draw; main compares this with the 1:1 frame
    // against a goal of 1.10.
    s.Transform(10);
    s.draw();
    for (auto _ : state) {
        s.draw();
        benchmark::DoNotOptimize(s.renderer.GetPixels());
    }
    SetLabel(state);
}

void BM_Ours_CrossFade(benchmark::State& state)
{
    SScene& s = Scene();
    // A layer outside root drawn straight onto the renderer: the full-frame opaque fade at alpha
    // 128 over whatever the frame holds, matched with pixman's OVER through the half mask.
    CLayer layer(&s.renderer);
    layer.setSurface(s.fade);
    layer.setAlpha(128);
    for (auto _ : state) {
        layer.draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(s.renderer.GetPixels());
    }
    SetLabel(state);
}

void BM_Ours_Sprite(benchmark::State& state, int32_t mode)
{
    SScene& s = Scene();
    CLayer layer(&s.renderer);
    layer.setSurface(s.sprites[0]);
    // The position pixman composites the same sprite at; every draw blends onto the previous
    // result, on both sides.
    layer.setLeft(300);
    layer.setTop(10);
    layer.setLayerMode(mode);
    for (auto _ : state) {
        layer.draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(s.renderer.GetPixels());
    }
    SetLabel(state);
}

// The plain formulas, for scale.
void BM_Ours_Frame_1to1_ScalarReference(benchmark::State& state)
{
    SScene& s = Scene();
    s.Transform(0);
    for (auto& n : s.spriteNodes) {
        n->setXScale(0x10000);
        n->setYScale(0x10000);
    }
    // SetBlendPath returns the path in use, put back afterwards so later benchmarks run on the
    // default.
    const int32_t previous = SetBlendPath(BLEND_PATH_REFERENCE);
    for (auto _ : state)
        s.draw();
    SetBlendPath(previous);
}

// The same frames on the SSE2 baseline (what any x86-64 runs).
void BM_Ours_Frame_1to1_Sse2(benchmark::State& state)
{
    SScene& s = Scene();
    s.Transform(0);
    for (auto& n : s.spriteNodes) {
        n->setXScale(0x10000);
        n->setYScale(0x10000);
    }
    const int32_t previous = SetBlendPath(BLEND_PATH_SSE2);
    for (auto _ : state)
        s.draw();
    SetBlendPath(previous);
}

void RebuildOnPath(benchmark::State& state, int32_t path)
{
    SScene& s = Scene();
    int32_t rotate = 10;
    // Both the blending and the resampling path are set from `path`, and both are restored when
    // the loop ends.
    const int32_t previousBlend = SetBlendPath(path);
    const int32_t previousResample = SetResamplePath(path);
    for (auto _ : state) {
        rotate = -rotate;
        s.Transform(rotate);
        s.draw();
    }
    SetBlendPath(previousBlend);
    SetResamplePath(previousResample);
}

void BM_Ours_Frame_Transformed_Rebuild_Sse2(benchmark::State& state)
{
    RebuildOnPath(state, BLEND_PATH_SSE2);
}

// The plain per-pixel rebuild and blend, for scale.
void BM_Ours_Frame_Transformed_Rebuild_ScalarReference(benchmark::State& state)
{
    RebuildOnPath(state, BLEND_PATH_REFERENCE);
}

// --- pixman -------------------------------------------------------------------------

void BM_Pixman_Frame_1to1(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        p.ComposeFrame(false);
}

void BM_Pixman_Frame_Transformed(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        p.ComposeFrame(true);
}

void BM_Pixman_CrossFade(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, p.fade, p.half, p.frame, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
}

// Composites into the x8r8g8b8 frame with the operator named by the capture, at the same place as
// BM_Ours_Sprite.
void BM_Pixman_Sprite(benchmark::State& state, pixman_op_t op)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        pixman_image_composite32(op, p.sprites[0], nullptr, p.frame, 0, 0, 0, 0, 300, 10, kSpriteW, kSpriteH);
}

// Add into an a8r8g8b8 target: pixman's fast path for ADD.
void BM_Pixman_Sprite_AddAlphaTarget(benchmark::State& state)
{
    SPixman& p = Pixman();
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_ADD, p.sprites[0], nullptr, p.frameAlpha, 0, 0, 0, 0, 300, 10, kSpriteW,
                                 kSpriteH);
}

// Multiply and screen as OVER of a solid colour through a component-alpha mask.
void BM_Pixman_Sprite_OverSolidCa(benchmark::State& state, bool screen)
{
    SPixman& p = Pixman();
    // false picks the multiply pair, true the screen pair, both made from sprites[0] in SPixman.
    pixman_image_t* solid = screen ? p.white : p.black;
    pixman_image_t* mask = screen ? p.screenMask : p.multiplyMask;
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, p.frame, 0, 0, 0, 0, 300, 10, kSpriteW, kSpriteH);
}

// --- present through SDL ------------------------------------------------------------

void BM_Present_SDL(benchmark::State& state)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    // A hidden window on SDL's software renderer; a failure anywhere in the chain leaves t null
    // and skips the benchmark.
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* t =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight) : nullptr;
    if (!t) {
        state.SkipWithError("no SDL renderer");
    } else {
        SScene& s = Scene();
        for (auto _ : state) {
            // Each iteration uploads the renderer's current frame with its own pitch, copies it to
            // the target and presents it.
            SDL_UpdateTexture(t, nullptr, s.renderer.GetPixels(), s.renderer.getPitch());
            SDL_RenderCopy(r, t, nullptr, nullptr);
            SDL_RenderPresent(r);
        }
        state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
    }
    // Destroyed in reverse order of creation, each only if it was made.
    if (t)
        SDL_DestroyTexture(t);
    if (r)
        SDL_DestroyRenderer(r);
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Keeps each benchmark's median CPU time per iteration for the ratio table (or
// its one time when the run has no repetitions).
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed or skipped runs leave no time, so the ratios that need them are not printed.
            if (run.error_occurred)
                continue;
            // With repetitions only the median aggregate is kept; an iteration result counts only
            // when the run was not repeated. Keys come from run_name.str(), and main looks them up
            // by names such as BM_Ours_Sprite/add.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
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
BENCHMARK(BM_Pixman_Sprite_AddAlphaTarget)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, multiply, int32_t(LAYER_MODE_MULTIPLY))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, multiply, PIXMAN_OP_MULTIPLY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite_OverSolidCa, multiply, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, screen, int32_t(LAYER_MODE_SCREEN))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, screen, PIXMAN_OP_SCREEN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite_OverSolidCa, screen, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Sprite, normal, int32_t(LAYER_MODE_NORMAL))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixman_Sprite, over, PIXMAN_OP_OVER)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_1to1_ScalarReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_1to1_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_Transformed_Rebuild_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Frame_Transformed_Rebuild_ScalarReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Present_SDL)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Medians of 12 repetitions unless the command line asks for something else.
    std::vector<char*> args(argv, argv + argc);
    // Flags appended to the arguments; args holds pointers into these strings, so they must live
    // until the end of main.
    std::string repetitions = "--benchmark_repetitions=12", aggregates = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    // ours / the fastest of the given pixman formulations that ran.
    auto ratio = [&](const char* label, const std::string& ours, std::vector<std::string> theirs, double goal) {
        std::string best;
        for (const std::string& name : theirs)
            if (t.count(name) && (best.empty() || t[name] < t[best]))
                best = name;
        if (!t.count(ours) || best.empty())
            return;
        const double r = t[ours] / t[best];
        std::printf("%-34s %8.3f ms / %8.3f ms = %5.2f  (goal <= %.2f) %-6s vs %s\n", label, t[ours], t[best], r, goal,
                    r <= goal ? "ok" : "MISSED", best.c_str());
    };
    std::printf(
        "\nRatios ours / pixman (median CPU time per frame; wall time suffers from other load).\n"
        "Blend modes: pixman divides by 255 with rounding, ours by 256 (>> 8); pixels agree within 1-2 steps.\n");
    ratio("1:1 frame", "BM_Ours_Frame_1to1", {"BM_Pixman_Frame_1to1"}, 1.0);
    ratio("1:1 frame, SSE2 only", "BM_Ours_Frame_1to1_Sse2", {"BM_Pixman_Frame_1to1"}, 1.0);
    // Goals below 1 ask ours to beat pixman by that factor: 0.6 means at most 60 % of pixman's
    // time.
    ratio("cross-fade at 128", "BM_Ours_CrossFade", {"BM_Pixman_CrossFade"}, 0.6);
    ratio("add sprite, fastest pixman", "BM_Ours_Sprite/add",
          {"BM_Pixman_Sprite/add", "BM_Pixman_Sprite_AddAlphaTarget"}, 1.0);
    ratio("multiply sprite, fastest pixman", "BM_Ours_Sprite/multiply",
          {"BM_Pixman_Sprite/multiply", "BM_Pixman_Sprite_OverSolidCa/multiply"}, 1.0);
    ratio("multiply sprite, pixman MULTIPLY", "BM_Ours_Sprite/multiply", {"BM_Pixman_Sprite/multiply"}, 0.2);
    ratio("screen sprite, fastest pixman", "BM_Ours_Sprite/screen",
          {"BM_Pixman_Sprite/screen", "BM_Pixman_Sprite_OverSolidCa/screen"}, 1.0);
    ratio("screen sprite, pixman SCREEN", "BM_Ours_Sprite/screen", {"BM_Pixman_Sprite/screen"}, 0.2);
    ratio("transformed frame, rebuild", "BM_Ours_Frame_Transformed_Rebuild", {"BM_Pixman_Frame_Transformed"}, 0.7);
    ratio("transformed rebuild, SSE2 only", "BM_Ours_Frame_Transformed_Rebuild_Sse2", {"BM_Pixman_Frame_Transformed"},
          0.7);
    // A goal of 99 makes this line informational; it reads MISSED only past 99 times pixman's
    // time.
    ratio("normal sprite (for scale)", "BM_Ours_Sprite/normal", {"BM_Pixman_Sprite/over"}, 99);
    // Ours against ours: the steady transformed frame against the 1:1 frame, printed only when
    // both ran.
    if (t.count("BM_Ours_Frame_Transformed_Steady") && t.count("BM_Ours_Frame_1to1")) {
        const double r = t["BM_Ours_Frame_Transformed_Steady"] / t["BM_Ours_Frame_1to1"];
        std::printf("%-34s %8.3f ms / %8.3f ms = %5.2f  (goal <= 1.10) %s\n", "transformed steady / ours 1:1",
                    t["BM_Ours_Frame_Transformed_Steady"], t["BM_Ours_Frame_1to1"], r, r <= 1.1 ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
