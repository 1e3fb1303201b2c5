// The AVX2 build of the blend kernels; only called after a processor check.
#include "display/soft/Blend.h"
#include "display/soft/BlendKernels.h"

#include <immintrin.h>

namespace quorvel {

namespace {

// These are the 256-bit operations BlendRowSimd is instantiated with, each one AVX2 intrinsic or a
// short pair. One vector holds eight 4-byte pixels, which is what kPixels states.
struct SAvx2 {
    using T = __m256i;
    static constexpr int kPixels = 8;
    // Unaligned load and store, so rows need no 32-byte alignment; each touches exactly 32 bytes,
    // eight pixels.
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Zero() { return _mm256_setzero_si256(); }
    static T Set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T Set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T Set1_64(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
    // Lo and Hi widen bytes to 16-bit lanes with a zero high byte. AVX2 unpacks work inside each
    // 128-bit half, so Lo holds pixels 0, 1, 4 and 5 and Hi holds 2, 3, 6 and 7. Pack also works
    // per half, so Pack(Lo result, Hi result) restores the original pixel order.
    static T Lo(T v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static T Hi(T v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    // LoShift and HiShift put each byte in the high half of its 16-bit lane, which gives the byte
    // times 256 (128 becomes 32768), in the same pixel order as Lo and Hi.
    static T LoShift(T v) { return _mm256_unpacklo_epi8(_mm256_setzero_si256(), v); }
    static T HiShift(T v) { return _mm256_unpackhi_epi8(_mm256_setzero_si256(), v); }
    // Alpha of each pixel in its colour lanes, 0 in the alpha lane, in one shuffle.
    static T AlphaLo(T v)
    {
        const T m = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1, 3, -1, 3, -1, 3, -1, -1,
                                     -1, 7, -1, 7, -1, 7, -1, -1, -1);
        return _mm256_shuffle_epi8(v, m);
    }
    static T AlphaHi(T v)
    {
        const T m = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1, 11, -1, 11, -1, 11,
                                     -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1);
        return _mm256_shuffle_epi8(v, m);
    }
    static T Pack(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    // High 16 bits of each 16-by-16-bit product, unsigned or signed; for bytes x and y,
    // MulhiU(x·256, y) equals (x·y) >> 8.
    static T MulhiU(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T MulhiS(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    static T Shl8(T a) { return _mm256_slli_epi16(a, 8); }
    static T Shl7(T a) { return _mm256_slli_epi16(a, 7); }
    static T AddsU8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T Band(T a, T b) { return _mm256_and_si256(a, b); }
    static T Bandnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    // Takes bytes of a where the mask byte's top bit is set and bytes of b elsewhere; the
    // intrinsic takes its operands the other way round.
    static T Select(T mask, T a, T b) { return _mm256_blendv_epi8(b, a, mask); }
    static T Eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T Eq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
    static T Add8(T a, T b) { return _mm256_add_epi8(a, b); }
    static T SubsU8(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T Min8(T a, T b) { return _mm256_min_epu8(a, b); }
    static T Bor(T a, T b) { return _mm256_or_si256(a, b); }
    // testc is true when every bit set in alphaMask is also set in v, so with a mask over the
    // alpha bytes all eight alphas are 255. testz is true when v and the mask share no bit,
    // meaning all those alphas are 0.
    static bool AllAlphaFull(T v, T alphaMask) { return _mm256_testc_si256(v, alphaMask) != 0; }
    static bool AllAlphaZero(T v, T alphaMask) { return _mm256_testz_si256(v, alphaMask) != 0; }
};

} // namespace

// BlendRowSimd returns how many pixels it blended with eight-pixel vectors. The remaining count -
// done pixels start done·4 bytes further into both rows.
void BlendRowAvx2(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity)
{
    const int32_t done = BlendRowSimd<SAvx2>(dst, src, count, mode, srcAlpha, opacity);
    // The remainder goes through the 4-pixel version, then the plain one.
    BlendRowSse2(dst + done * 4, src + done * 4, count - done, mode, srcAlpha, opacity);
}

// Works row by row; pitches are in bytes and may differ between dst and src. Each row gets the
// same vector pass and remainder as BlendRowAvx2, but the SSE2 call is skipped when the vectors
// took the whole row.
void BlendRectAvx2(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch, int32_t width, int32_t height,
                   int32_t mode, bool srcAlpha, int32_t opacity)
{
    for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        const int32_t done = BlendRowSimd<SAvx2>(dst, src, width, mode, srcAlpha, opacity);
        if (done < width)
            BlendRowSse2(dst + done * 4, src + done * 4, width - done, mode, srcAlpha, opacity);
    }
}

} // namespace quorvel
