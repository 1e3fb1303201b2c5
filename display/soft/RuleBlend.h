// Software blending of a picture into a render target through a rule image: the
// rule value of each pixel and a threshold with a vague band give the pixel's
// alpha (255 where the rule is at or below threshold − vague, 0 at or above
// threshold + vague, a linear ramp between), and the picture blends in with that
// alpha like an image with alpha would. The mask is never stored: whole groups of
// pixels the rule hides are skipped, groups it shows fully take the opaque form.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

using RuleTable = std::array<uint8_t, 256>;

// The alpha of every rule value for a threshold and vagueness (wide arithmetic:
// both come from the script).
void BuildRuleTable(int32_t threshold, int32_t vague, RuleTable& table);

// Blends count pixels of src (B, G, R, A; the alpha byte is ignored) into dst with
// the alpha table[rule[i]] and the opacity, in normal mode; only the B, G and R
// bytes of dst change.
void BlendRuleRow(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, const RuleTable& table,
                  int32_t opacity);

} // namespace quorvel
