// The fast forms of the transformed-layer rebuild and of the blend against the
// plain per-pixel forms: random jobs and random scenes must give the same bits on
// every path this processor runs.
#include "display/Layer.h"
#include "display/soft/Blend.h"
#include "display/soft/Resample.h"
#include "display/soft/SoftRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace quorvel;

namespace {

// Random bytes with long runs of fully transparent and fully opaque alpha, so
// the transparent and the opaque shortcuts of every path are reached.
std::shared_ptr<CSurface> RandomSurface(std::mt19937& rng, int32_t w, int32_t h, int32_t format)
{
    auto s = std::make_shared<CSurface>();
    EXPECT_FALSE(s->create(w, h, format, false));
    const int32_t style = int32_t(rng() % 3);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = s->getRow(y);
        for (int32_t x = 0; x < w * s->getBytesPerPixel(); ++x)
            row[x] = uint8_t(rng());
        if (format != SURFACE_FORMAT_ARGB)
            continue;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t band = (x / 5 + y / 3) % 4;
            if (style == 1 && band < 2)
                row[x * 4 + 3] = band == 0 ? 0 : 255;
            else if (style == 2)
                row[x * 4 + 3] = (x + y) % 7 < 3 ? 0 : 255;
        }
    }
    return s;
}

// The paths to compare with the plain one.
std::vector<int32_t> FastPaths()
{
    std::vector<int32_t> paths;
    for (int32_t path : {BLEND_PATH_SSE2, BLEND_PATH_AVX2})
        if (GetBlendRowFunction(path))
            paths.push_back(path);
    return paths;
}

std::vector<uint8_t> Pixels(ISurface& s)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < s.getHeight(); ++y)
        out.insert(out.end(), s.getRow(y), s.getRow(y) + size_t(s.getWidth()) * 4);
    return out;
}

} // namespace

TEST(Resample, FastPathsMatchThePlainFormOverRandomJobs)
{
    // Turned, scaled and mirrored inverse matrices, source rectangles partly off
    // the surface, masks, nearest and bilinear, targets from 1x1 up, placed
    // inside, across and wholly outside the picture.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 400; ++round) {
        const int32_t sw = 1 + int32_t(rng() % 23), sh = 1 + int32_t(rng() % 19);
        const int32_t format = rng() % 3 ? SURFACE_FORMAT_ARGB : SURFACE_FORMAT_RGB;
        auto source = RandomSurface(rng, sw, sh, format);
        auto mask = RandomSurface(rng, sw, sh, SURFACE_FORMAT_GREY);
        SResampleJob job;
        job.source = source.get();
        job.mask = rng() % 4 == 0 ? mask.get() : nullptr;
        job.sourceRect = rng() % 3 ? CRect(0, 0, sw, sh, true)
                                   : CRect(int32_t(rng() % 5) - 2, int32_t(rng() % 5) - 2, 1 + int32_t(rng() % 25),
                                           1 + int32_t(rng() % 25), true);
        job.filter = rng() % 5 != 0;
        // The forward transform, then its inverse, as the layer builds it.
        const float angle = unit(rng) * 3.2f * (round % 4 == 0 ? 0.0f : 1.0f);
        float sx = 0.3f + 3.0f * std::abs(unit(rng)), sy = 0.3f + 3.0f * std::abs(unit(rng));
        if (rng() % 3 == 0)
            sx = -sx;
        if (rng() % 4 == 0)
            sy = -sy;
        if (round % 7 == 0)
            sy = sx; // even scale: rows that run exactly along a source edge
        CMatrix2D world;
        world.translate(20.0f + unit(rng) * 30.0f, 15.0f + unit(rng) * 30.0f);
        world.rotate(angle);
        world.scale(sx, sy);
        job.inverse = world;
        job.inverse.invert();
        job.left = int32_t(rng() % 60) - 20;
        job.top = int32_t(rng() % 50) - 15;
        const int32_t outW = round % 10 == 0 ? 1 : 1 + int32_t(rng() % 71);
        const int32_t outH = round % 10 == 0 ? 1 : 1 + int32_t(rng() % 41);

        CSurface expected;
        ASSERT_FALSE(expected.create(outW, outH, SURFACE_FORMAT_ARGB, false));
        SetResamplePath(BLEND_PATH_REFERENCE);
        Resample(job, expected);
        for (int32_t path : FastPaths()) {
            CSurface actual;
            ASSERT_FALSE(actual.create(outW, outH, SURFACE_FORMAT_ARGB, false));
            for (int32_t y = 0; y < outH; ++y)
                std::memset(actual.getRow(y), 0xA5, size_t(outW) * 4); // every pixel must be written
            SetResamplePath(path);
            Resample(job, actual);
            ASSERT_EQ(Pixels(actual), Pixels(expected))
                << "round " << round << " path " << path << " filter " << job.filter << " mask " << bool(job.mask);
        }
    }
}

TEST(Resample, ScenesDrawTheSameOnEveryPath)
{
    // Whole frames of layers with every mode, opacity, turn, scale and mirror,
    // odd sizes down to 1x1, some touching or leaving the frame's edges.
    std::mt19937 rng(777);
    for (int scene = 0; scene < 40; ++scene) {
        std::vector<std::shared_ptr<CSurface>> keep;
        const int32_t count = 1 + int32_t(rng() % 6);
        struct SLayerSetup {
            int32_t w, h, format, left, top, alpha, rotate, xs, ys, mode;
            bool rx, ry, mask;
        };
        std::vector<SLayerSetup> setups;
        for (int32_t i = 0; i < count; ++i) {
            SLayerSetup s;
            s.w = rng() % 8 == 0 ? 1 : 1 + int32_t(rng() % 57);
            s.h = rng() % 8 == 0 ? 1 : 1 + int32_t(rng() % 43);
            s.format = rng() % 3 ? SURFACE_FORMAT_ARGB : SURFACE_FORMAT_RGB;
            const int32_t place = int32_t(rng() % 4);
            s.left = place == 0 ? -s.w / 2 : place == 1 ? 97 - s.w / 2 : place == 2 ? 200 : int32_t(rng() % 97);
            s.top = int32_t(rng() % 61) - 10;
            const int32_t alphas[] = {255, 254, 128, 1, int32_t(rng() % 256)};
            s.alpha = alphas[rng() % 5];
            s.rotate = rng() % 4 == 0 ? 0 : int32_t(rng() % 720) - 360;
            s.xs = 20 + int32_t(rng() % 300);
            s.ys = rng() % 3 == 0 ? s.xs : 20 + int32_t(rng() % 300);
            const int32_t modes[] = {LAYER_MODE_NORMAL, LAYER_MODE_ADD, LAYER_MODE_MULTIPLY, LAYER_MODE_SCREEN};
            s.mode = modes[rng() % 4];
            s.rx = rng() % 3 == 0;
            s.ry = rng() % 4 == 0;
            s.mask = rng() % 6 == 0;
            setups.push_back(s);
            keep.push_back(RandomSurface(rng, s.w, s.h, s.format));
            keep.push_back(RandomSurface(rng, s.w, s.h, SURFACE_FORMAT_GREY));
        }
        auto draw = [&](int32_t path) {
            SetBlendPath(path);
            SetResamplePath(path);
            CSoftRenderer renderer(97, 61);
            renderer.fill(0xFF203040u);
            for (size_t i = 0; i < setups.size(); ++i) {
                const SLayerSetup& s = setups[i];
                CLayer layer(&renderer);
                layer.setSurface(keep[i * 2]);
                if (s.mask)
                    layer.setMask(keep[i * 2 + 1]);
                layer.setAnchorX(s.w / 2);
                layer.setAnchorY(s.h / 2);
                layer.setLeft(s.left);
                layer.setTop(s.top);
                layer.setAlpha(s.alpha);
                layer.setRotate(s.rotate);
                layer.setXScale(PercentToFixed(s.xs));
                layer.setYScale(PercentToFixed(s.ys));
                layer.setReverseX(s.rx);
                layer.setReverseY(s.ry);
                layer.setLayerMode(s.mode);
                layer.draw(CMatrix2D(), 255.0f);
            }
            return Pixels(renderer);
        };
        const std::vector<uint8_t> expected = draw(BLEND_PATH_REFERENCE);
        for (int32_t path : FastPaths())
            ASSERT_EQ(draw(path), expected) << "scene " << scene << " path " << path;
    }
}
