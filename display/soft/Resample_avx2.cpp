// The AVX2 build of the bilinear run; only called after a processor check.
#include "display/soft/ResampleKernels.h"

#include <immintrin.h>

namespace quorvel {

namespace {

struct SAvx2Run {
    using T = __m256i;
    using F = __m256;
    static constexpr int kPixels = 8;
    static T zero() { return _mm256_setzero_si256(); }
    static T set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T ramp(uint32_t v, int32_t d)
    {
        const uint32_t s = uint32_t(d);
        return _mm256_setr_epi32(int(v), int(v + s), int(v + 2 * s), int(v + 3 * s), int(v + 4 * s), int(v + 5 * s),
                                 int(v + 6 * s), int(v + 7 * s));
    }
    static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T srl16(T a, int n) { return _mm256_srli_epi16(a, n); }
    static T add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T srl32(T a, int n) { return _mm256_srli_epi32(a, n); }
    static T srl64(T a, int n) { return _mm256_srli_epi64(a, n); }
    static T band(T a, T b) { return _mm256_and_si256(a, b); }
    static T bor(T a, T b) { return _mm256_or_si256(a, b); }
    static T bandnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T packus16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T unpackhi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T unpacklo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    static T unpackhi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
    static T widenLo(T a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    static T widenHi(T a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    static T madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T evenDwords(T a, T b)
    {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    template <int K> static T broadcast32(T a) { return _mm256_shuffle_epi32(a, K * 0x55); }
    template <int K> static F broadcastf(F a) { return _mm256_shuffle_ps(a, a, K * 0x55); }
    static F set1f(float v) { return _mm256_set1_ps(v); }
    static F cvtf(T a) { return _mm256_cvtepi32_ps(a); }
    static T cvttf(F a) { return _mm256_cvttps_epi32(a); }
    static F mulf(F a, F b) { return _mm256_mul_ps(a, b); }
    static F divf(F a, F b) { return _mm256_div_ps(a, b); }
    // Eight bytes for the first lane's pixel, eight for the second lane's.
    static T load8(const uint8_t* const* p, int64_t offset)
    {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0] + offset));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[1] + offset));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    static void store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

} // namespace

int32_t BilinearRunAvx2(const SBilinearRun& run, bool opaque)
{
    return opaque ? BilinearRunSimd<SAvx2Run, true>(run) : BilinearRunSimd<SAvx2Run, false>(run);
}

} // namespace quorvel
