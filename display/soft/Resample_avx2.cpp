// The AVX2 build of the bilinear run; only called after a processor check.
#include "display/soft/ResampleKernels.h"

#include <immintrin.h>

namespace quorvel {

namespace {

// The operation set of BilinearRunSimd over 256-bit registers. The unpack, pack and shuffle
// operations here work inside each 128-bit half, so each half is one lane of four pixels: pixels
// 0..3 in the low half, 4..7 in the high half.
struct SAvx2Run {
    using T = __m256i;
    using F = __m256;
    static constexpr int kPixels = 8;
    static T Zero() { return _mm256_setzero_si256(); }
    static T Set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T Set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    // Positions v + k·d for k = 0..7 in unsigned arithmetic, so wrap-around is defined. For
    // example, v = 0x18000 and d = 0x8000 give 0x18000, 0x20000, 0x28000, 0x30000, and the high
    // lane starts at 0x38000.
    static T Ramp(uint32_t v, int32_t d)
    {
        const uint32_t s = uint32_t(d);
        return _mm256_setr_epi32(int(v), int(v + s), int(v + 2 * s), int(v + 3 * s), int(v + 4 * s), int(v + 5 * s),
                                 int(v + 6 * s), int(v + 7 * s));
    }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T Srl16(T a, int n) { return _mm256_srli_epi16(a, n); }
    static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Srl32(T a, int n) { return _mm256_srli_epi32(a, n); }
    static T Srl64(T a, int n) { return _mm256_srli_epi64(a, n); }
    static T Band(T a, T b) { return _mm256_and_si256(a, b); }
    static T Bor(T a, T b) { return _mm256_or_si256(a, b); }
    static T Bandnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T Eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T Packus16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T Unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T Unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T Unpackhi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T Unpacklo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    static T Unpackhi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
    static T WidenLo(T a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    static T WidenHi(T a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    // Shuffle index (2, 0, 2, 0) takes dwords 0 and 2 of a, then 0 and 2 of b, in each half. This
    // gathers the or-ed alpha dwords of both pixel pairs in order.
    static T EvenDwords(T a, T b)
    {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    // K·0x55 repeats K in all four 2-bit fields; K = 2 gives 0xAA. Each half then holds its own
    // dword K, so the low half gets pixel K and the high half gets pixel 4 + K, matching the
    // pointers that mix loads per lane.
    template <int K> static T Broadcast32(T a) { return _mm256_shuffle_epi32(a, K * 0x55); }
    template <int K> static F Broadcastf(F a) { return _mm256_shuffle_ps(a, a, K * 0x55); }
    static F Set1f(float v) { return _mm256_set1_ps(v); }
    static F Cvtf(T a) { return _mm256_cvtepi32_ps(a); }
    static T Cvttf(F a) { return _mm256_cvttps_epi32(a); }
    static F Mulf(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Divf(F a, F b) { return _mm256_div_ps(a, b); }
    // Eight bytes for the first lane's pixel, eight for the second lane's.
    static T Load8(const uint8_t* const* p, int64_t offset)
    {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0] + offset));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[1] + offset));
        // The low half reads pixel k of lane 0 and the high half reads pixel 4 + k. The loads zero
        // each half's upper eight bytes, which Unpacklo8 never reads.
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

} // namespace

int32_t BilinearRunAvx2(const SBilinearRun& run, bool opaque)
{
    // Choosing the instantiation here fixes the opaque branch at compile time. The result is count
    // rounded down to a multiple of eight; for example, 21 gives 16.
    return opaque ? BilinearRunSimd<SAvx2Run, true>(run) : BilinearRunSimd<SAvx2Run, false>(run);
}

} // namespace quorvel
