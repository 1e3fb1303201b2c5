#include "display/soft/RuleBlend.h"

#include "display/DisplayObject.h"
#include "display/soft/Blend.h"

#include <cstring>
#include <emmintrin.h>

namespace quorvel {

void BuildRuleTable(int32_t t, int32_t v, RuleTable& table)
{
    const int64_t low = int64_t(t) - v;
    const int64_t high = int64_t(t) + v;
    for (int32_t g = 0; g < 256; ++g) {
        int64_t m;
        if (g <= low)
            m = 255;
        else if (g >= high)
            m = 0;
        else {
            const int64_t value = (high - g) * 256 / (2 * int64_t(v));
            m = value > 255 ? 255 : value;
        }
        table[static_cast<size_t>(g)] = static_cast<uint8_t>(m);
    }
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

void BuildRuleRamp(int32_t t, int32_t v, SRuleRamp& ramp)
{
    BuildRuleTable(t, v, ramp.table);
    ramp.fullEnd = 0;
    while (ramp.fullEnd < 256 && ramp.table[static_cast<size_t>(ramp.fullEnd)] == 255)
        ++ramp.fullEnd;
    ramp.noneStart = 256;
    while (ramp.noneStart > 0 && ramp.table[static_cast<size_t>(ramp.noneStart - 1)] == 0)
        --ramp.noneStart;
    // Inside the band the table gives (high − g)·256 / (2v) = floor(128·x / v)
    // with x = high − g. Counting x from its value at g = 255, x = x0 + j with
    // j = 255 − g, and 128·x0 = base·v + offset (0 ≤ offset < v), so
    //   alpha = base + floor((offset + 128·j) / v).
    // The numerator stays below 2^16 for v ≤ 32767. Outside the band the same
    // expression is ≥ 256 (g ≤ low) or ≤ 0 (g ≥ high), so clamping it to 0..255
    // gives the table everywhere.
    ramp.lanes = v >= 1 && v <= 32767;
    if (!ramp.lanes)
        return;
    const int64_t x0 = int64_t(t) + v - 255;
    const int64_t base = FloorDiv(128 * x0, v);
    ramp.offset = static_cast<uint16_t>(128 * x0 - base * v);
    // base + quotient saturates the same way as the clamp: the quotient is at
    // most 32640.
    ramp.base = static_cast<int16_t>(base < -32768 ? -32768 : base > 32767 ? 32767 : base);
    // Exact unsigned division of 16-bit numerators by v: with l = ⌈log2 v⌉ and
    // m = ⌊2^16·(2^l − v) / v⌋ + 1, q = (t + ((n − t) >> min(l, 1))) >> max(l − 1, 0)
    // where t = (m·n) >> 16. m fits 16 bits since v ≤ 2^15.
    int32_t l = 0;
    while ((int64_t(1) << l) < v)
        ++l;
    ramp.multiplier = static_cast<uint16_t>((int64_t(65536) * ((int64_t(1) << l) - v)) / v + 1);
    ramp.shift1 = l < 1 ? l : 1;
    ramp.shift2 = l > 1 ? l - 1 : 0;
}

namespace {

// The lane parameters of a ramp, set up once per row.
struct SRampLanes {
    explicit SRampLanes(const SRuleRamp& ramp)
        : base(_mm_set1_epi16(ramp.base)),
          offset(_mm_set1_epi16(static_cast<short>(ramp.offset))),
          multiplier(_mm_set1_epi16(static_cast<short>(ramp.multiplier))),
          shift1(_mm_cvtsi32_si128(ramp.shift1)),
          shift2(_mm_cvtsi32_si128(ramp.shift2))
    {
    }
    // The alphas of 16 rule values.
    __m128i Alphas(__m128i r) const
    {
        const __m128i j = _mm_xor_si128(r, _mm_set1_epi32(-1));
        return _mm_packus_epi16(Half(_mm_unpacklo_epi8(j, _mm_setzero_si128())),
                                Half(_mm_unpackhi_epi8(j, _mm_setzero_si128())));
    }
    __m128i Half(__m128i j) const
    {
        const __m128i n = _mm_add_epi16(_mm_slli_epi16(j, 7), offset);
        const __m128i t = _mm_mulhi_epu16(n, multiplier);
        const __m128i q = _mm_srl_epi16(_mm_add_epi16(t, _mm_srl_epi16(_mm_sub_epi16(n, t), shift1)), shift2);
        return _mm_adds_epi16(q, base);
    }
    __m128i base, offset, multiplier, shift1, shift2;
};

} // namespace

void ComputeRuleAlphas(const uint8_t* rule, uint8_t* alpha, int32_t count, const SRuleRamp& ramp)
{
    int32_t i = 0;
    if (ramp.lanes) {
        const SRampLanes lanes(ramp);
        for (; i + 16 <= count; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + i),
                             lanes.Alphas(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + i))));
    }
    for (; i < count; ++i)
        alpha[i] = ramp.table[rule[i]];
}

void BlendRuleRow(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, const SRuleRamp& ramp,
                  int32_t opacity)
{
    // The AVX2 version blends whole groups as it computes their alphas; the rest
    // of the row (and rows of the other paths) take the chunked form below.
    if (GetBlendPath() == BLEND_PATH_AVX2) {
        const int32_t done = BlendRuleRowAvx2(dst, src, rule, count, ramp, opacity);
        dst += size_t(done) * 4;
        src += size_t(done) * 4;
        rule += done;
        count -= done;
    }
    const RuleTable& table = ramp.table;
    // Saturated byte bounds; a bound that cannot be met never matches.
    const bool anyFull = ramp.fullEnd > 0;
    const bool anyNone = ramp.noneStart < 256;
    const __m128i fullMax = _mm_set1_epi8(static_cast<char>(anyFull ? ramp.fullEnd - 1 : 0));
    const __m128i noneMin = _mm_set1_epi8(static_cast<char>(anyNone ? ramp.noneStart : 255));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    const SRampLanes lanes(ramp);

    // The picture with its alpha is built a chunk at a time in a small buffer
    // that stays in the cache, then blended by the row kernel, which passes over
    // fully transparent groups and takes fully opaque ones the short way.
    constexpr int32_t kChunk = 512;
    alignas(32) uint8_t tmp[kChunk * 4];
    while (count > 0) {
        const int32_t n = count < kChunk ? count : kChunk;
        int32_t i = 0;
        int32_t first = -1; // the first pixel of the chunk that shows at all
        int32_t last = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + i));
            uint8_t* out = tmp + size_t(i) * 4;
            if (anyNone && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(r, noneMin), r)) == 0xFFFF) {
                std::memset(out, 0, 64);
                continue;
            }
            if (first < 0)
                first = i;
            last = i + 16;
            if (anyFull && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(r, fullMax), r)) == 0xFFFF) {
                for (int k = 0; k < 4; ++k) {
                    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i + 4 * k) * 4));
                    _mm_store_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_or_si128(s, alpha));
                }
                continue;
            }
            if (ramp.lanes) {
                // The alphas of the group, moved into the top byte of each pixel.
                const __m128i a = lanes.Alphas(r);
                const __m128i aw[2] = {_mm_unpacklo_epi8(zero, a), _mm_unpackhi_epi8(zero, a)};
                for (int k = 0; k < 4; ++k) {
                    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i + 4 * k) * 4));
                    const __m128i ak =
                        k % 2 == 0 ? _mm_unpacklo_epi16(zero, aw[k / 2]) : _mm_unpackhi_epi16(zero, aw[k / 2]);
                    _mm_store_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                                    _mm_or_si128(_mm_and_si128(s, colour), ak));
                }
                continue;
            }
            for (int k = 0; k < 16; ++k) {
                uint32_t p;
                std::memcpy(&p, src + size_t(i + k) * 4, 4);
                p = (p & 0x00FFFFFFu) | (uint32_t(table[rule[i + k]]) << 24);
                std::memcpy(out + k * 4, &p, 4);
            }
        }
        for (; i < n; ++i) {
            uint32_t p;
            std::memcpy(&p, src + size_t(i) * 4, 4);
            p = (p & 0x00FFFFFFu) | (uint32_t(table[rule[i]]) << 24);
            std::memcpy(tmp + size_t(i) * 4, &p, 4);
            if (p >> 24) {
                if (first < 0)
                    first = i;
                last = i + 1;
            }
        }
        if (first >= 0)
            BlendRow(dst + size_t(first) * 4, tmp + size_t(first) * 4, last - first, LAYER_MODE_NORMAL, true, opacity);
        dst += size_t(n) * 4;
        src += size_t(n) * 4;
        rule += n;
        count -= n;
    }
}

} // namespace quorvel
