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

void BlendRuleRow(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, const RuleTable& table,
                  int32_t opacity)
{
    // The table falls with the rule value: rule values below fullEnd give 255,
    // those from noneStart on give 0.
    int32_t fullEnd = 0;
    while (fullEnd < 256 && table[static_cast<size_t>(fullEnd)] == 255)
        ++fullEnd;
    int32_t noneStart = 256;
    while (noneStart > 0 && table[static_cast<size_t>(noneStart - 1)] == 0)
        --noneStart;
    // Saturated byte bounds; a bound that cannot be met never matches.
    const bool anyFull = fullEnd > 0;
    const bool anyNone = noneStart < 256;
    const __m128i fullMax = _mm_set1_epi8(static_cast<char>(anyFull ? fullEnd - 1 : 0));
    const __m128i noneMin = _mm_set1_epi8(static_cast<char>(anyNone ? noneStart : 255));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));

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
