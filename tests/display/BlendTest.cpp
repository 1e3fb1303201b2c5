// The blend table, pixel exact, and the vector paths against the plain formulas.
#include "display/DisplayObject.h"
#include "display/soft/Blend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace quorvel;

namespace {

// Blends one source byte value (same in B, G, R) over one destination value.
int BlendOne(int d, int s, int sa, int mode, bool alpha, int o)
{
    // The target's alpha byte is set to 77, an arbitrary marker, so the check below can see
    // whether the blend wrote the fourth byte.
    uint8_t dst[4] = {uint8_t(d), uint8_t(d), uint8_t(d), 77};
    uint8_t src[4] = {uint8_t(s), uint8_t(s), uint8_t(s), uint8_t(sa)};
    BlendRowReference(dst, src, 1, mode, alpha, o);
    EXPECT_EQ(dst[3], 77) << "the target's alpha byte never changes";
    // All three colour bytes start equal, so B and R must also end equal; comparing the outer two
    // catches one channel being worked out differently from another.
    EXPECT_EQ(dst[0], dst[2]);
    return dst[0];
}

} // namespace

// Each case gives the mode, whether the source alpha byte is used, the layer opacity o, the
// destination d, the source s and the source alpha sa. The trailing comments work each expected
// byte by hand with integer shifts.
TEST(Blend, TableIsPixelExact)
{
    struct Case {
        int mode;
        bool alpha;
        int o, d, s, sa, expected;
    };
    // With alpha false the sa of 0 does not hide the source: normal at o 255 turns 100 into
    // exactly 200, and at o 128 it lands halfway at 150.
    const Case cases[] = {
        // normal
        {LAYER_MODE_NORMAL, true, 255, 100, 200, 128, 150}, // 100 + 100*128>>8
        {LAYER_MODE_NORMAL, true, 255, 200, 100, 128, 150}, // 200 + (-100*128>>8) = 200-50
        {LAYER_MODE_NORMAL, true, 255, 200, 101, 1, 199},   // arithmetic shift rounds down
        {LAYER_MODE_NORMAL, true, 128, 100, 200, 255, 149}, // 100 + ((128*100>>8)=50)*255>>8
        {LAYER_MODE_NORMAL, false, 255, 100, 200, 0, 200},
        {LAYER_MODE_NORMAL, false, 128, 100, 200, 0, 150},
        {LAYER_MODE_NORMAL, false, 128, 200, 100, 0, 150},
        // add
        {LAYER_MODE_ADD, true, 255, 100, 200, 128, 200},
        {LAYER_MODE_ADD, true, 255, 200, 200, 255, 255}, // clamps
        {LAYER_MODE_ADD, true, 128, 100, 200, 128, 150}, // (128*200>>8=100)*128>>8 = 50
        {LAYER_MODE_ADD, false, 255, 100, 200, 0, 255},
        {LAYER_MODE_ADD, false, 64, 100, 200, 0, 150},
        // multiply
        {LAYER_MODE_MULTIPLY, true, 255, 255, 0, 255, 0},     // 255*(255-254)>>8
        {LAYER_MODE_MULTIPLY, true, 255, 200, 255, 255, 199}, // divides by 256
        {LAYER_MODE_MULTIPLY, true, 128, 255, 0, 255, 128},   // k = (127*255>>8) = 126
        {LAYER_MODE_MULTIPLY, false, 255, 200, 100, 0, 78},
        {LAYER_MODE_MULTIPLY, false, 128, 255, 255, 0, 254}, // the worked example
        {LAYER_MODE_MULTIPLY, false, 128, 255, 0, 0, 127},
        // screen
        {LAYER_MODE_SCREEN, true, 255, 100, 200, 128, 161}, // t=100; 100+100-39
        {LAYER_MODE_SCREEN, true, 128, 100, 200, 255, 161}, // t=(128*200>>8=100)*255>>8=99; 100+99-(9900>>8=38)
        {LAYER_MODE_SCREEN, false, 255, 100, 200, 0, 222},  // 300 - 78
        {LAYER_MODE_SCREEN, false, 255, 255, 255, 0, 255},  // 510-254 = 256 -> clamps
        {LAYER_MODE_SCREEN, false, 128, 100, 200, 0, 161},  // t=100
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendOne(c.d, c.s, c.sa, c.mode, c.alpha, c.o), c.expected)
            << "mode " << c.mode << " alpha " << c.alpha << " o " << c.o << " d " << c.d << " s " << c.s << " sa "
            << c.sa;
    }
}

// A white source over 200 is tried in all four named modes, at full and at partial opacity.
TEST(Blend, TransparentSourcePixelsAreSkipped)
{
    // Multiply would darken by 1/256 even for a white source; sa = 0 must not touch.
    for (int mode : {LAYER_MODE_NORMAL, LAYER_MODE_ADD, LAYER_MODE_MULTIPLY, LAYER_MODE_SCREEN})
        for (int o : {255, 100})
            EXPECT_EQ(BlendOne(200, 255, 0, mode, true, o), 200) << mode;
}

// Random rows go through the SSE2 and AVX2 row functions and the reference, and the bytes must
// match exactly. The fixed seed makes any failure repeat on the next run.
TEST(Blend, VectorPathsMatchTheFormulas)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    // The raw value 3 is tried alongside the named modes, so the vector paths must also agree with
    // the reference on it.
    const int32_t modes[] = {LAYER_MODE_NORMAL, LAYER_MODE_ADD, LAYER_MODE_MULTIPLY, LAYER_MODE_SCREEN, 3};
    for (int32_t path : {BLEND_PATH_SSE2, BLEND_PATH_AVX2}) {
        BlendRowFunction fn = GetBlendRowFunction(path);
        if (!fn)
            continue; // this processor cannot run it
        for (int round = 0; round < 200; ++round) {
            // Counts cycle from 1 to 37. For example, 37 pixels is nine groups of 4 plus 1, and
            // four groups of 8 plus 5.
            const int32_t count = 1 + round % 37; // every remainder of the 4- and 8-pixel groups
            std::vector<uint8_t> src(count * 4), dst(count * 4);
            for (auto& b : src)
                b = uint8_t(byte(rng));
            for (auto& b : dst)
                b = uint8_t(byte(rng));
            // Runs of fully transparent and fully opaque pixels reach the skip
            // paths, for single groups and for pairs of groups of every width.
            if (round % 3 == 0)
                for (int32_t i = 0; i < count; ++i)
                    src[i * 4 + 3] = (i / (round % 2 ? 16 : 8)) % 2 ? 0 : 255;
            // Opacity covers the top value, one below it, the middle, the lowest non-zero value,
            // and one random value per round.
            const int32_t opacities[] = {255, 254, 128, 1, byte(rng)};
            for (int32_t mode : modes)
                for (int32_t o : opacities)
                    for (bool alpha : {true, false}) {
                        // Both copies start from the same destination, so any difference comes
                        // from the row function alone.
                        std::vector<uint8_t> expected = dst, actual = dst;
                        BlendRowReference(expected.data(), src.data(), count, mode, alpha, o);
                        fn(actual.data(), src.data(), count, mode, alpha, o);
                        // ASSERT stops at the first mismatch rather than reporting every later
                        // combination.
                        ASSERT_EQ(actual, expected)
                            << "path " << path << " mode " << mode << " o " << o << " alpha " << alpha;
                    }
        }
    }
}

// BlendRect over a 13×5 block must equal blending each row on its own with the reference.
TEST(Blend, RectanglesMatchRowByRow)
{
    std::mt19937 rng(99);
    // The two pitches differ from each other and from the width, 20 and 16 pixels against 13. A
    // rectangle blend that used the wrong pitch, or ran past the width, would then touch the wrong
    // bytes.
    const int32_t w = 13, h = 5, dstPitch = 20 * 4, srcPitch = 16 * 4;
    std::vector<uint8_t> src(size_t(srcPitch) * h), dst(size_t(dstPitch) * h);
    for (auto& b : src)
        b = uint8_t(rng());
    for (auto& b : dst)
        b = uint8_t(rng());
    for (int32_t mode : {LAYER_MODE_NORMAL, LAYER_MODE_ADD, LAYER_MODE_MULTIPLY, LAYER_MODE_SCREEN})
        for (int32_t o : {255, 77})
            for (bool alpha : {true, false}) {
                std::vector<uint8_t> expected = dst;
                // Each row is offset by its own buffer's pitch, as BlendRect must do.
                for (int32_t y = 0; y < h; ++y)
                    BlendRowReference(expected.data() + y * dstPitch, src.data() + y * srcPitch, w, mode, alpha, o);
                // SetBlendPath chooses the row function that BlendRect uses, so each path is set
                // before its call. The reference is included too.
                for (int32_t path : {BLEND_PATH_REFERENCE, BLEND_PATH_SSE2, BLEND_PATH_AVX2}) {
                    if (!GetBlendRowFunction(path))
                        continue;
                    SetBlendPath(path);
                    std::vector<uint8_t> actual = dst;
                    BlendRect(actual.data(), dstPitch, src.data(), srcPitch, w, h, mode, alpha, o);
                    ASSERT_EQ(actual, expected) << "path " << path << " mode " << mode;
                }
            }
}
