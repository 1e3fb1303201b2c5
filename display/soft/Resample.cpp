#include "display/soft/Resample.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

// Reciprocals for the weight sums (which lie between 256 and 262): a division by
// the sum becomes one multiplication, exact over the whole range a sum of four
// weighted bytes can take.
struct SReciprocals {
    uint64_t value[8];
    SReciprocals()
    {
        for (int32_t i = 0; i < 8; ++i)
            value[i] = (uint64_t(1) << 32) / uint64_t(256 + i) + 1;
    }
};
const SReciprocals g_reciprocals;

inline int32_t Divide(uint32_t sum, int32_t weightSum)
{
    const uint64_t n = uint64_t(sum) + uint64_t(weightSum >> 1);
    return static_cast<int32_t>((n * g_reciprocals.value[weightSum - 256]) >> 32);
}

} // namespace

void BilinearWeights(int32_t fx, int32_t fy, int32_t w[4])
{
    w[0] = (((255 - fx) * (256 - fy)) >> 8) + 1;
    w[1] = ((fx * (256 - fy)) >> 8) + 1;
    w[2] = (((255 - fx) * (fy + 1)) >> 8) + 1;
    w[3] = ((fx * (fy + 1)) >> 8) + 1;
}

int32_t DivideByWeightSum(uint32_t sum, int32_t weightSum)
{
    return Divide(sum, weightSum);
}

uint32_t BilinearMixReference(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, const int32_t w[4])
{
    const int32_t sum = w[0] + w[1] + w[2] + w[3];
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) {
        const int shift = c * 8;
        const uint32_t acc = ((p00 >> shift) & 0xFF) * uint32_t(w[0]) + ((p10 >> shift) & 0xFF) * uint32_t(w[1])
                             + ((p01 >> shift) & 0xFF) * uint32_t(w[2]) + ((p11 >> shift) & 0xFF) * uint32_t(w[3]);
        result |= uint32_t(Divide(acc, sum)) << shift;
    }
    return result;
}

namespace {

inline __attribute__((always_inline)) uint32_t MixSse2(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11,
                                                       const int32_t w[4])
{
    // Channels of the two pixels of a row interleaved as 16-bit pairs, so one
    // multiply-add gives w0·c0 + w1·c1 per channel in 32 bits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p10))), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p01)), _mm_cvtsi32_si128(int(p11))), zero);
    const __m128i wTop = _mm_set1_epi32(w[0] | (w[1] << 16));
    const __m128i wBottom = _mm_set1_epi32(w[2] | (w[3] << 16));
    const int32_t sum = w[0] + w[1] + w[2] + w[3];
    __m128i n = _mm_add_epi32(_mm_madd_epi16(top, wTop), _mm_madd_epi16(bottom, wBottom));
    n = _mm_add_epi32(n, _mm_set1_epi32(sum >> 1));
    // The same reciprocal division as Divide, two lanes per 64-bit multiply.
    const __m128i r = _mm_set1_epi32(int(uint32_t(g_reciprocals.value[sum - 256])));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(n, r), 32);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), r), 32);
    const __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), zero);
    return uint32_t(_mm_cvtsi128_si32(packed));
}

} // namespace

uint32_t BilinearMixSse2(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, const int32_t w[4])
{
    return MixSse2(p00, p10, p01, p11, w);
}

namespace {
bool g_resampleReference = false;
}

bool SetResampleReference(bool reference)
{
    const bool previous = g_resampleReference;
    g_resampleReference = reference;
    return previous;
}

namespace {

// The per-row work, specialised so that the choices made once per image do not
// cost a branch or a call per pixel.
template <bool kReference, bool kFilter, bool kOpaque, bool kMask>
void ResampleRows(const SResampleJob& job, ISurface& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    ISurface& src = *job.source;
    const int32_t outW = out.getWidth();
    const int32_t outH = out.getHeight();
    const int32_t rx = job.sourceRect.getX();
    const int32_t ry = job.sourceRect.getY();
    const uint8_t* base = src.getRow(0);
    const int64_t pitch = src.getPitch();
    const uint8_t* maskBase = kMask ? job.mask->getRow(0) : nullptr;
    const int64_t maskPitch = kMask ? job.mask->getPitch() : 0;
    const CMatrix2D& m = job.inverse;
    const int64_t dU = std::llround(double(m.a) * 65536.0);
    const int64_t dV = std::llround(double(m.c) * 65536.0);

    for (int32_t y = 0; y < outH; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(out.getRow(y));
        if (!row)
            continue;
        // Source position of the first pixel centre of the row, relative to the
        // source rectangle; later pixels step by the inverse's first column.
        const double cx = job.left + 0.5, cy = job.top + y + 0.5;
        int64_t u = std::llround((double(m.a) * cx + double(m.b) * cy + double(m.tx)) * 65536.0);
        int64_t v = std::llround((double(m.c) * cx + double(m.d) * cy + double(m.ty)) * 65536.0);
        for (int32_t x = 0; x < outW; ++x, u += dU, v += dV) {
            const int64_t iu = (u >> 16) + rx;
            const int64_t iv = (v >> 16) + ry;
            if (iu < x0 || iu >= x1 || iv < y0 || iv >= y1) {
                row[x] = 0;
                continue;
            }
            uint32_t pixel;
            int32_t maskValue = 255;
            if constexpr (!kFilter) {
                std::memcpy(&pixel, base + iv * pitch + iu * 4, 4);
                if (kOpaque)
                    pixel |= 0xFF000000u;
                if (kMask)
                    maskValue = maskBase[iv * maskPitch + iu];
            } else {
                const int64_t su = u - 32768, sv = v - 32768;
                const int32_t fx = static_cast<int32_t>((su >> 8) & 0xFF);
                const int32_t fy = static_cast<int32_t>((sv >> 8) & 0xFF);
                int64_t ua = (su >> 16) + rx, va = (sv >> 16) + ry;
                int64_t ub = ua + 1, vb = va + 1;
                if (ua < x0 || ub >= x1) {
                    ua = std::clamp<int64_t>(ua, x0, x1 - 1);
                    ub = std::clamp<int64_t>(ub, x0, x1 - 1);
                }
                if (va < y0 || vb >= y1) {
                    va = std::clamp<int64_t>(va, y0, y1 - 1);
                    vb = std::clamp<int64_t>(vb, y0, y1 - 1);
                }
                int32_t w[4];
                BilinearWeights(fx, fy, w);
                const uint8_t* rowA = base + va * pitch;
                const uint8_t* rowB = base + vb * pitch;
                uint32_t p00, p10, p01, p11;
                std::memcpy(&p00, rowA + ua * 4, 4);
                std::memcpy(&p10, rowA + ub * 4, 4);
                std::memcpy(&p01, rowB + ua * 4, 4);
                std::memcpy(&p11, rowB + ub * 4, 4);
                if (!kOpaque && ((p00 | p10 | p01 | p11) >> 24) == 0) {
                    // Four fully transparent neighbours mix to a fully transparent
                    // pixel; its colour bytes are never blended, so it is written as 0.
                    row[x] = 0;
                    continue;
                }
                pixel = kReference ? BilinearMixReference(p00, p10, p01, p11, w) : MixSse2(p00, p10, p01, p11, w);
                if (kOpaque)
                    pixel |= 0xFF000000u;
                if (kMask) {
                    const int32_t sum = w[0] + w[1] + w[2] + w[3];
                    const uint8_t* ma = maskBase + va * maskPitch;
                    const uint8_t* mb = maskBase + vb * maskPitch;
                    maskValue = Divide(uint32_t(ma[ua] * w[0] + ma[ub] * w[1] + mb[ua] * w[2] + mb[ub] * w[3]), sum);
                }
            }
            if (kMask) {
                const uint32_t alpha = ((pixel >> 24) * uint32_t(maskValue + 1)) >> 8;
                pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
            }
            row[x] = pixel;
        }
    }
}

template <bool kReference, bool kFilter>
void ResampleRowsFor(const SResampleJob& job, ISurface& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const bool opaque = job.source->getFormat() != SURFACE_FORMAT_ARGB;
    if (opaque)
        job.mask ? ResampleRows<kReference, kFilter, true, true>(job, out, x0, y0, x1, y1)
                 : ResampleRows<kReference, kFilter, true, false>(job, out, x0, y0, x1, y1);
    else
        job.mask ? ResampleRows<kReference, kFilter, false, true>(job, out, x0, y0, x1, y1)
                 : ResampleRows<kReference, kFilter, false, false>(job, out, x0, y0, x1, y1);
}

} // namespace

void Resample(const SResampleJob& job, ISurface& out)
{
    ISurface& src = *job.source;
    // The rectangle actually sampled: the source rectangle within the surface.
    const int32_t rx = job.sourceRect.getX();
    const int32_t ry = job.sourceRect.getY();
    const int32_t x0 = std::max(rx, 0), y0 = std::max(ry, 0);
    const int32_t x1 = std::min(rx + job.sourceRect.getWidth(), src.getWidth());
    const int32_t y1 = std::min(ry + job.sourceRect.getHeight(), src.getHeight());
    src.lock();
    if (job.mask)
        job.mask->lock();
    out.lock();
    if (!src.getRow(0) || x0 >= x1 || y0 >= y1) {
        for (int32_t y = 0; y < out.getHeight(); ++y)
            if (uint8_t* row = out.getRow(y))
                std::memset(row, 0, size_t(out.getWidth()) * 4);
    } else if (job.filter) {
        g_resampleReference ? ResampleRowsFor<true, true>(job, out, x0, y0, x1, y1)
                            : ResampleRowsFor<false, true>(job, out, x0, y0, x1, y1);
    } else {
        ResampleRowsFor<false, false>(job, out, x0, y0, x1, y1);
    }
    out.unlock();
    if (job.mask)
        job.mask->unlock();
    src.unlock();
}

} // namespace quorvel
