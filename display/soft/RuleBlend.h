// Software blending of a picture into a render target through a rule image: the
// rule value of each pixel and a threshold with a vague band give the pixel's
// alpha (255 where the rule is at or below threshold − vague, 0 at or above
// threshold + vague, a linear ramp between), and the picture blends in with that
// alpha like an image with alpha would. The mask is never stored: whole groups of
// pixels the rule hides are skipped, groups it shows fully take the opaque form,
// and groups on the ramp get their alphas computed sixteen at a time.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

using RuleTable = std::array<uint8_t, 256>;

// The alpha of every rule value for a threshold and vagueness (wide arithmetic:
// both come from the script).
void BuildRuleTable(int32_t threshold, int32_t vague, RuleTable& table);

// The alphas of one threshold and vagueness, as a table and in the form the
// vector code computes them in.
struct SRuleRamp {
    RuleTable table{};
    // Rule values below fullEnd give 255, those from noneStart on give 0.
    int32_t fullEnd = 0;
    int32_t noneStart = 256;
    // Whether the ramp is computed in 16-bit lanes (a vagueness from 1 to 32767):
    // alpha = clamp(base + (offset + 128·(255 − rule)) / vague, 0, 255), the
    // division done exactly by a multiply and two shifts.
    bool lanes = false;
    int16_t base = 0;
    uint16_t offset = 0;
    uint16_t multiplier = 0;
    int32_t shift1 = 0;
    int32_t shift2 = 0;
};

void BuildRuleRamp(int32_t threshold, int32_t vague, SRuleRamp& ramp);

// The alphas of count rule values (the lane form where the ramp has one, the
// table otherwise); what the blend uses, for tests.
void ComputeRuleAlphas(const uint8_t* rule, uint8_t* alpha, int32_t count, const SRuleRamp& ramp);

// Blends count pixels of src (B, G, R, A; the alpha byte is ignored) into dst with
// the alpha of each rule value and the opacity, in normal mode; only the B, G and
// R bytes of dst change.
void BlendRuleRow(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, const SRuleRamp& ramp,
                  int32_t opacity);
// The AVX2 version for whole groups of sixteen pixels of a ramp with the lane
// form; returns how many pixels it did (0 without the lane form). Only called
// after a processor check.
int32_t BlendRuleRowAvx2(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, const SRuleRamp& ramp,
                         int32_t opacity);

} // namespace quorvel
