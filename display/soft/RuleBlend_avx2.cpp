// The AVX2 build of the rule blend; only called after a processor check. The
// alphas of sixteen rule values are computed in 16-bit lanes and blended into the
// target in the same pass, while the pixels are in registers: no picture with
// alpha is built in between. The blend is the widened form of the normal mode of
// the row kernel, d + ((o·(s − d) >> 8)·a >> 8), which gives the plain formulas'
// result for every alpha, so the groups need no split by alpha.
#include "display/soft/RuleBlend.h"

#include <immintrin.h>

namespace quorvel {

int32_t BlendRuleRowAvx2(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, const SRuleRamp& ramp,
                         int32_t opacity)
{
    if (!ramp.lanes)
        return 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi16(255);
    const __m256i base = _mm256_set1_epi16(ramp.base);
    const __m256i offset = _mm256_set1_epi16(static_cast<short>(ramp.offset));
    const __m256i multiplier = _mm256_set1_epi16(static_cast<short>(ramp.multiplier));
    const __m128i shift1 = _mm_cvtsi32_si128(ramp.shift1);
    const __m128i shift2 = _mm_cvtsi32_si128(ramp.shift2);
    // Saturated byte bounds of the rule; a bound that cannot be met never matches.
    const bool anyFull = ramp.fullEnd > 0;
    const bool anyNone = ramp.noneStart < 256;
    const __m128i fullMax = _mm_set1_epi8(static_cast<char>(anyFull ? ramp.fullEnd - 1 : 0));
    const __m128i noneMin = _mm_set1_epi8(static_cast<char>(anyNone ? ramp.noneStart : 255));
    const bool full = opacity == 255;
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i ones8 = _mm256_set1_epi32(0x01010101);
    auto colourLanes = [](int32_t v) {
        const uint64_t w = uint16_t(v);
        return _mm256_set1_epi64x(static_cast<long long>((w << 32) | (w << 16) | w));
    };
    // Twice the opacity, and twice the alpha of a fully shown pixel, in the colour lanes.
    const __m256i o2 = colourLanes(2 * opacity);
    const __m256i shown2 = colourLanes(510);
    // The doubled alphas of eight pixels (16-bit, in both halves of the register)
    // spread over the colour lanes of the pixels the low and the high unpacking
    // of those pixels hold; the alpha lanes get 0, which keeps the target's alpha.
    const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 2, 3, 2, 3, 2, 3, -1, -1, 8, 9, 8, 9, 8, 9, -1,
                                              -1, 10, 11, 10, 11, 10, 11, -1, -1);
    const __m256i spreadHi = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, -1, -1, 6, 7, 6, 7, 6, 7, -1, -1, 12, 13, 12, 13, 12,
                                              13, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1);

    auto blendHalf = [&](__m256i s, __m256i d, __m256i w) {
        if (!full)
            s = _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s, d), 7), o2));
        return _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s, d), 7), w));
    };
    // Eight pixels with their doubled alphas (as spread by spreadLo/spreadHi).
    auto blend8 = [&](uint8_t* dp, const uint8_t* sp, __m256i wLo, __m256i wHi) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        const __m256i lo = blendHalf(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), wLo);
        const __m256i hi = blendHalf(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), wHi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_packus_epi16(lo, hi));
    };
    // At full opacity and alpha the formula is s − (s > d ? 1 : 0), in bytes.
    auto opaque8 = [&](uint8_t* dp, const uint8_t* sp) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        const __m256i r = _mm256_sub_epi8(s, _mm256_min_epu8(_mm256_subs_epu8(s, d), ones8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(r, d, alphaMask));
    };

    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + i));
        uint8_t* dp = dst + size_t(i) * 4;
        const uint8_t* sp = src + size_t(i) * 4;
        if (anyNone && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(r, noneMin), r)) == 0xFFFF)
            continue;
        if (anyFull && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(r, fullMax), r)) == 0xFFFF) {
            if (full) {
                opaque8(dp, sp);
                opaque8(dp + 32, sp + 32);
            } else {
                blend8(dp, sp, shown2, shown2);
                blend8(dp + 32, sp + 32, shown2, shown2);
            }
            continue;
        }
        // alpha = clamp(base + (offset + 128·(255 − rule)) / vague, 0, 255), see SRuleRamp.
        const __m256i j = _mm256_xor_si256(_mm256_cvtepu8_epi16(r), k255);
        const __m256i n = _mm256_add_epi16(_mm256_slli_epi16(j, 7), offset);
        const __m256i t = _mm256_mulhi_epu16(n, multiplier);
        const __m256i q =
            _mm256_srl_epi16(_mm256_add_epi16(t, _mm256_srl_epi16(_mm256_sub_epi16(n, t), shift1)), shift2);
        const __m256i a = _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(q, base), zero), k255);
        const __m256i a2 = _mm256_add_epi16(a, a);
        const __m256i first = _mm256_permute4x64_epi64(a2, 0x44);
        const __m256i second = _mm256_permute4x64_epi64(a2, 0xEE);
        blend8(dp, sp, _mm256_shuffle_epi8(first, spreadLo), _mm256_shuffle_epi8(first, spreadHi));
        blend8(dp + 32, sp + 32, _mm256_shuffle_epi8(second, spreadLo), _mm256_shuffle_epi8(second, spreadHi));
    }
    return i;
}

} // namespace quorvel
