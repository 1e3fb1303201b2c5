// Software drawing of image layers: placement, nearest and bilinear resampling,
// masks, blend modes through the layer, and the rendering cache.
#include "display/Layer.h"
#include "display/soft/Resample.h"
#include "display/soft/SoftRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace quorvel;

namespace {

std::shared_ptr<CSurface> MakeSurface(int32_t w, int32_t h, int32_t format, const std::vector<uint32_t>& pixels)
{
    auto s = std::make_shared<CSurface>();
    s->create(w, h, format, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = s->getRow(y) + x * s->getBytesPerPixel();
            const uint32_t v = pixels[size_t(y * w + x)];
            if (format == SURFACE_FORMAT_GREY)
                *p = uint8_t(v);
            else
                std::memcpy(p, &v, 4);
        }
    return s;
}

uint32_t At(ISurface& s, int32_t x, int32_t y)
{
    return s.getPixel(CPoint(x, y));
}

struct Frame {
    CSoftRenderer renderer{8, 8};
    Frame(uint32_t background = 0xFF000000u) { renderer.fill(background); }
    std::shared_ptr<CLayer> Layer(const std::shared_ptr<ISurface>& s)
    {
        auto l = std::make_shared<CLayer>(&renderer);
        l->setSurface(s);
        return l;
    }
};

} // namespace

TEST(LayerDraw, TranslationDrawsStraightFromTheSurface)
{
    Frame f;
    auto s = MakeSurface(2, 2, SURFACE_FORMAT_RGB, {0x112233, 0x445566, 0x778899, 0xAABBCC});
    auto l = f.Layer(s);
    l->setLeft(3);
    l->setTop(5);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(At(f.renderer, 3, 5), 0xFF112233u); // the target keeps its alpha byte
    EXPECT_EQ(At(f.renderer, 4, 6), 0xFFAABBCCu);
    EXPECT_EQ(At(f.renderer, 2, 5), 0xFF000000u);
    EXPECT_EQ(l->getRendered().get(), s.get()); // no copy
    l->setLeft(6);                              // half outside the target
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(At(f.renderer, 6, 6), 0xFF778899u);
    EXPECT_EQ(At(f.renderer, 7, 6), 0xFFAABBCCu);
    l->setClip(CRect(1, 0, 1, 2, true));
    l->setLeft(0);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(At(f.renderer, 0, 5), 0xFF445566u); // the clip's origin lands at the layer position
    EXPECT_EQ(l->getRendered().get(), s.get());
    EXPECT_EQ(l->GetRebuildCount(), 0);
}

TEST(LayerDraw, MaskAndNearestSampling)
{
    Frame f(0xFF000000u);
    auto s = MakeSurface(2, 1, SURFACE_FORMAT_RGB, {0xFFFFFF, 0xFFFFFF});
    auto mask = MakeSurface(2, 1, SURFACE_FORMAT_GREY, {255, 127});
    auto l = f.Layer(s);
    l->setMask(mask);
    ASSERT_EQ(l->getMask(), mask);
    l->draw(CMatrix2D(), 255);
    // alpha = 255 * (mask + 1) >> 8; then d += (s - d) * alpha >> 8
    EXPECT_EQ(At(f.renderer, 0, 0) & 0xFF, uint32_t((255 * 255) >> 8));
    EXPECT_EQ(At(f.renderer, 1, 0) & 0xFF, uint32_t((255 * ((255 * 128) >> 8)) >> 8));

    // Masks of another size or format, or over an 8-bit image, are refused.
    auto other = MakeSurface(1, 1, SURFACE_FORMAT_GREY, {0});
    l->setMask(other);
    EXPECT_EQ(l->getMask(), mask);
    auto grey = f.Layer(MakeSurface(2, 1, SURFACE_FORMAT_GREY, {0, 0}));
    grey->setMask(mask);
    EXPECT_FALSE(grey->getMask());
}

TEST(LayerDraw, BilinearMixesByTheGivenWeights)
{
    // A 2x1 black-and-white image stretched four times: every target pixel is the
    // weighted mix of the formula, divided by the weight sum with rounding.
    Frame f(0xFF000000u);
    auto s = MakeSurface(2, 1, SURFACE_FORMAT_ARGB, {0xFF000000u, 0xFFFFFFFFu});
    auto l = f.Layer(s);
    l->setXScale(4 << 16);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(l->GetRebuildCount(), 1);
    const CRect& b = l->GetBounds();
    EXPECT_EQ(b.getX(), 2); // corner pixel centres 0.5 and 1.5 map to 2 and 6
    EXPECT_EQ(b.getRight(), 6);
    ISurface& r = *l->getRendered();
    for (int32_t x = 0; x < r.getWidth(); ++x) {
        // Target pixel centre (bounds.x + x + 0.5) maps back to u = that / 4.
        const double u = (b.getX() + x + 0.5) / 4.0;
        const int64_t su = std::llround(u * 65536.0) - 32768;
        const int32_t fx = int32_t((su >> 8) & 0xFF);
        int64_t i0 = su >> 16, i1 = i0 + 1;
        i0 = std::clamp<int64_t>(i0, 0, 1);
        i1 = std::clamp<int64_t>(i1, 0, 1);
        int32_t w[4];
        BilinearWeights(fx, 0, w);
        const int32_t sum = w[0] + w[1] + w[2] + w[3];
        const int32_t value[2] = {0, 255};
        const int32_t acc = (w[0] + w[2]) * value[i0] + (w[1] + w[3]) * value[i1];
        const int32_t expected = (acc + sum / 2) / sum;
        EXPECT_EQ(At(r, x, 0) & 0xFF, uint32_t(expected)) << x;
        EXPECT_EQ(At(r, x, 0) >> 24, 255u) << x;
    }
}

TEST(LayerDraw, BilinearKeepsUniformColoursExact)
{
    // The four weights sum to 258-259; a plain sum >> 8 would brighten every pixel.
    for (uint32_t colour : {0xFF808080u, 0xFFC8641Eu, 0xFFFFFFFFu, 0x80402010u}) {
        Frame f(0xFF000000u);
        auto s = MakeSurface(3, 3, SURFACE_FORMAT_ARGB, std::vector<uint32_t>(9, colour));
        auto l = f.Layer(s);
        l->setXScale(PercentToFixed(170));
        l->setYScale(PercentToFixed(130));
        l->setRotate(17);
        l->draw(CMatrix2D(), 255);
        ISurface& r = *l->getRendered();
        int inside = 0;
        for (int32_t y = 0; y < r.getHeight(); ++y)
            for (int32_t x = 0; x < r.getWidth(); ++x) {
                const uint32_t p = At(r, x, y);
                if (p != 0) {
                    EXPECT_EQ(p, colour) << x << "," << y;
                    ++inside;
                }
            }
        EXPECT_GT(inside, 9);
    }
    // The rounded division by a weight sum equals the exact one everywhere.
    for (int32_t sum = 256; sum <= 263; ++sum)
        for (uint32_t n = 0; n <= uint32_t(255 * sum); ++n)
            ASSERT_EQ(DivideByWeightSum(n, sum), int32_t((n + uint32_t(sum / 2)) / uint32_t(sum))) << n << "/" << sum;
}

TEST(LayerDraw, RotatedOpaqueImageLeavesCornersAlone)
{
    // An opaque (format 1) image turned 45 degrees: the rendering has transparent
    // corners, which must not be drawn as black.
    Frame f(0xFF3C3C3Cu);
    auto s = MakeSurface(4, 4, SURFACE_FORMAT_RGB, std::vector<uint32_t>(16, 0xFFFFFFu));
    auto l = f.Layer(s);
    l->setLeft(2);
    l->setTop(2);
    l->setAnchorX(2);
    l->setAnchorY(2);
    l->setRotate(45);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(At(f.renderer, 4, 4), 0xFFFFFFFFu);
    const CRect& b = l->GetBounds();
    EXPECT_EQ(At(f.renderer, b.getX(), b.getY()), 0xFF3C3C3Cu);
}

TEST(LayerDraw, RenderingIsCachedUntilTheGeometryChanges)
{
    Frame f;
    auto s = MakeSurface(4, 4, SURFACE_FORMAT_ARGB, std::vector<uint32_t>(16, 0xFF00FF00u));
    auto l = f.Layer(s);
    l->setRotate(10);
    l->draw(CMatrix2D(), 255);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(l->GetRebuildCount(), 1);
    l->setLeft(2); // a move reuses the rendering
    l->setAlpha(100);
    l->setLayerMode(LAYER_MODE_ADD);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(l->GetRebuildCount(), 1);
    CMatrix2D parentMoved;
    parentMoved.translate(1, 1);
    l->update(parentMoved, 255);
    l->draw(parentMoved, 255);
    EXPECT_EQ(l->GetRebuildCount(), 1);
    l->setRotate(20);
    l->draw(parentMoved, 255);
    EXPECT_EQ(l->GetRebuildCount(), 2);
    CMatrix2D parentScaled = parentMoved;
    parentScaled.scale(2, 2);
    l->update(parentScaled, 255); // update first, as every frame does
    l->draw(parentScaled, 255);
    EXPECT_EQ(l->GetRebuildCount(), 3);
    l->setMask(MakeSurface(4, 4, SURFACE_FORMAT_GREY, std::vector<uint32_t>(16, 255)));
    l->draw(parentScaled, 255);
    EXPECT_EQ(l->GetRebuildCount(), 4);
}

TEST(LayerDraw, OpacityAndModeReachTheBlend)
{
    Frame f(0xFFFFFFFFu);
    auto s = MakeSurface(2, 1, SURFACE_FORMAT_RGB, {0xFFFFFF, 0x000000});
    auto l = f.Layer(s);
    l->setLayerMode(LAYER_MODE_MULTIPLY);
    l->setAlpha(128);
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(At(f.renderer, 0, 0), 0xFFFEFEFEu); // 254
    EXPECT_EQ(At(f.renderer, 1, 0), 0xFF7F7F7Fu); // 127
}

TEST(LayerDraw, VectorBilinearMatchesThePlainMix)
{
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int32_t fy = 0; fy < 256; ++fy)
        for (int32_t fx = 0; fx < 256; fx += 3) {
            int32_t w[4];
            BilinearWeights(fx, fy, w);
            const uint32_t p[4] = {next(), next(), next(), (fx & 1) ? 0xFFFFFFFFu : next()};
            ASSERT_EQ(BilinearMixSse2(p[0], p[1], p[2], p[3], w), BilinearMixReference(p[0], p[1], p[2], p[3], w))
                << fx << "," << fy;
        }
}

TEST(LayerDraw, ExtremeZoomRendersOnlyWhatTheTargetShows)
{
    // 4000 % of a 300x300 image would be a 12000x12000 rendering (144 M pixels);
    // only the 8x8 target's part is built.
    Frame f(0xFF000000u);
    auto s = MakeSurface(300, 300, SURFACE_FORMAT_ARGB, std::vector<uint32_t>(90000, 0xFF204060u));
    auto l = f.Layer(s);
    l->setAnchorX(150);
    l->setAnchorY(150);
    l->setXScale(PercentToFixed(4000));
    l->setYScale(PercentToFixed(4000));
    l->draw(CMatrix2D(), 255);
    ASSERT_TRUE(l->getRendered());
    EXPECT_EQ(l->getRendered()->getWidth(), 8);
    EXPECT_EQ(At(f.renderer, 3, 3), 0xFF1F3F5Fu); // alpha 255 over black: s - 1 where s > d
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(l->GetRebuildCount(), 2); // partial renderings are not reused
}
