// Rule alphas computed sixteen at a time equal the table of the ramp for every
// rule value, over vaguenesses at and around the limits of the lane form, and a
// row blended through the rule equals the table-built picture blended by the
// plain formulas on every pixel path.
#include "display/DisplayObject.h"
#include "display/soft/Blend.h"
#include "display/soft/RuleBlend.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

using namespace quorvel;

TEST(RuleBlend, LaneAlphasEqualTheTable)
{
    std::vector<uint8_t> rule(256 + 7);
    for (size_t g = 0; g < rule.size(); ++g)
        rule[g] = static_cast<uint8_t>(g % 256);
    std::vector<uint8_t> alpha(rule.size());
    const int32_t vagues[] = {INT_MIN, -300, -1,  0,   1,   2,    3,     5,     7,     32,     127,
                              128,     129,  255, 256, 300, 1000, 16384, 32767, 32768, 100000, INT_MAX};
    std::mt19937 rng(5);
    int32_t laneRamps = 0;
    for (const int32_t v : vagues) {
        std::vector<int32_t> thresholds = {INT_MIN, INT_MIN + 1, -70000, -33000, 70000, INT_MAX - 1, INT_MAX};
        for (int32_t t = -300; t <= 560; t += 1 + int32_t(rng() % 5))
            thresholds.push_back(t);
        for (const int32_t t : thresholds) {
            SRuleRamp ramp;
            BuildRuleRamp(t, v, ramp);
            laneRamps += ramp.lanes;
            ComputeRuleAlphas(rule.data(), alpha.data(), int32_t(rule.size()), ramp);
            for (size_t g = 0; g < rule.size(); ++g)
                ASSERT_EQ(alpha[g], ramp.table[rule[g]]) << "vague " << v << " threshold " << t << " rule " << rule[g];
        }
    }
    // Every vagueness from 1 to 32767 took the lane form.
    EXPECT_GT(laneRamps, 1000);
}

TEST(RuleBlend, RowsEqualTheTableBuiltPicture)
{
    std::mt19937 rng(11);
    // Widths around the group and chunk sizes; a smooth rule (whole groups hidden,
    // shown or on the ramp) and a random one (groups of every kind mixed).
    for (const int32_t width : {5, 16, 32, 47, 530, 1100}) {
        for (const bool smooth : {true, false}) {
            std::vector<uint8_t> src(size_t(width) * 4), dst0(size_t(width) * 4), rule(static_cast<size_t>(width));
            for (auto& b : src)
                b = uint8_t(rng());
            for (auto& b : dst0)
                b = uint8_t(rng());
            for (int32_t x = 0; x < width; ++x)
                rule[size_t(x)] = smooth ? uint8_t(x * 3 / 2) : uint8_t(rng());
            for (const int32_t v : {0, 1, 32, 255, 300, 40000}) {
                for (int32_t t = -v - 1; t <= 256 + v; t += 1 + int32_t(rng() % 61)) {
                    SRuleRamp ramp;
                    BuildRuleRamp(t, v, ramp);
                    const int32_t opacity = rng() % 2 ? 255 : int32_t(rng() % 256);
                    // The reference: the picture with the table's alphas, blended by
                    // the formulas.
                    std::vector<uint8_t> withAlpha = src, want = dst0;
                    for (int32_t x = 0; x < width; ++x)
                        withAlpha[size_t(x) * 4 + 3] = ramp.table[rule[size_t(x)]];
                    BlendRowReference(want.data(), withAlpha.data(), width, LAYER_MODE_NORMAL, true, opacity);
                    for (int32_t path = BLEND_PATH_REFERENCE; path <= BLEND_PATH_AVX2; ++path) {
                        if (!GetBlendRowFunction(path))
                            continue;
                        SetBlendPath(path);
                        std::vector<uint8_t> got = dst0;
                        BlendRuleRow(got.data(), src.data(), rule.data(), width, ramp, opacity);
                        ASSERT_EQ(got, want) << "width " << width << " smooth " << smooth << " vague " << v
                                             << " threshold " << t << " opacity " << opacity << " path " << path;
                    }
                }
            }
        }
    }
}
