// The AVX2 build of the blend kernels; only called after a processor check.
#include "display/soft/Blend.h"
#include "display/soft/BlendKernels.h"

#include <immintrin.h>

namespace quorvel {

namespace {

struct SAvx2 {
    using T = __m256i;
    static constexpr int kPixels = 8;
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T lo(T v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static T hi(T v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static T pack(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T mul(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T shr8(T a) { return _mm256_srli_epi16(a, 8); }
    static T alpha(T v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
    static T band(T a, T b) { return _mm256_and_si256(a, b); }
    static T bandnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T bor(T a, T b) { return _mm256_or_si256(a, b); }
    static T eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static bool allSet(T v) { return _mm256_movemask_epi8(v) == -1; }
};

} // namespace

void BlendRowAvx2(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity)
{
    const int32_t done = BlendRowSimd<SAvx2>(dst, src, count, mode, srcAlpha, opacity);
    // The remainder goes through the 4-pixel version, then the plain one.
    BlendRowSse2(dst + done * 4, src + done * 4, count - done, mode, srcAlpha, opacity);
}

} // namespace quorvel
