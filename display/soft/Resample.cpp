/*
 * Maps each target pixel back into a source surface and writes either the nearest source pixel or
 * a bilinear mix, with an optional 8-bit mask scaling alpha. Resample clips the source rectangle
 * to the surface, locks source, mask and output, and dispatches on filter, opacity and mask to
 * template row loops. Each row's start position and step come from the inverse matrix in 16.16
 * fixed point. The reference path samples every pixel through SamplePixel. The fast path solves
 * which pixels land inside, zeroes the rest, sends edge pixels through SamplePixel and hands the
 * interior to BilinearRun, which chains the AVX2, SSE2 and plain runs. Every path divides by the
 * weight sum through the same reciprocal table.
 */
#include "display/soft/Resample.h"

#include "display/soft/Blend.h"
#include "display/soft/ResampleKernels.h"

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
    // value[i] is floor(2^32 / (256 + i)) + 1, rounded up so the product never falls short of the
    // quotient; for 259 it is 16582886.
    uint64_t value[8];
    SReciprocals()
    {
        for (int32_t i = 0; i < 8; ++i)
            value[i] = (uint64_t(1) << 32) / uint64_t(256 + i) + 1;
    }
};
// Built once at static initialisation. Divide indexes it by weightSum − 256, so weight sums must
// lie in 256..263.
const SReciprocals g_reciprocals;

// Adds half the divisor, multiplies by the reciprocal and keeps the high 32 bits, giving a rounded
// sum / weightSum. Example: a uniform byte 200 with weights summing to 259 gives sum 51800 and n
// 51929, and (51929 · 16582886) >> 32 = 200, so the colour is kept.
inline int32_t Divide(uint32_t sum, int32_t weightSum)
{
    const uint64_t n = uint64_t(sum) + uint64_t(weightSum >> 1);
    return static_cast<int32_t>((n * g_reciprocals.value[weightSum - 256]) >> 32);
}

} // namespace

// Each weight is a product of complementary 8-bit fractions shifted down by 8, plus 1 so that none
// is ever 0. fx = fy = 0 gives 256, 1, 1, 1 (sum 259); fx = fy = 128 gives 64, 65, 64, 65 (sum
// 258).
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

// Channel c is bits c·8 to c·8+7 of each pixel, alpha included, and each channel is divided
// independently. A weighted sum stays at most 255 · 263 before Divide.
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

// Interleaving p00 with p10 and widening gives 16-bit lanes c(p00), c(p10) for each channel. wTop
// holds w0 in the low half and w1 in the high half of every 32-bit lane, so madd yields c00·w0 +
// c10·w1 in each of the four channel lanes.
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
    // Adds half the weight sum for rounding, as Divide does.
    n = _mm_add_epi32(n, _mm_set1_epi32(sum >> 1));
    // The same reciprocal division as Divide, two lanes per 64-bit multiply.
    const __m128i r = _mm_set1_epi32(int(uint32_t(g_reciprocals.value[sum - 256])));
    // mul_epu32 uses lanes 0 and 2 only, so shifting n by 32 brings lanes 1 and 3 down for a
    // second multiply. The high half of each 64-bit product is the quotient.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(n, r), 32);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), r), 32);
    // Puts the four quotients back in channel order.
    const __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    // The saturating packs narrow each 32-bit quotient to a byte, and the low 32 bits then hold
    // the four channels in their original byte order.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), zero);
    return uint32_t(_mm_cvtsi128_si32(packed));
}

} // namespace

uint32_t BilinearMixSse2(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, const int32_t w[4])
{
    return MixSse2(p00, p10, p01, p11, w);
}

namespace {

// The vector operations of the bilinear run on SSE2.
struct SSse2Run {
    using T = __m128i;
    using F = __m128;
    // Four 4-byte pixels per 128-bit vector; BilinearRunSimd is instantiated with this type.
    static constexpr int kPixels = 4;
    static T Zero() { return _mm_setzero_si128(); }
    static T Set1_16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T Set1_32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    // Gives the positions of four consecutive pixels, v + k·d for k = 0..3. It uses unsigned
    // arithmetic so the values wrap the same way the scalar u += du does.
    static T Ramp(uint32_t v, int32_t d)
    {
        const uint32_t s = uint32_t(d);
        return _mm_setr_epi32(int(v), int(v + s), int(v + 2 * s), int(v + 3 * s));
    }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T Srl16(T a, int n) { return _mm_srli_epi16(a, n); }
    static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T Srl32(T a, int n) { return _mm_srli_epi32(a, n); }
    static T Srl64(T a, int n) { return _mm_srli_epi64(a, n); }
    static T Band(T a, T b) { return _mm_and_si128(a, b); }
    static T Bor(T a, T b) { return _mm_or_si128(a, b); }
    static T Bandnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T Eq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T Packs32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T Packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    static T Unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T Unpacklo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T Unpackhi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T Unpacklo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T Unpackhi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    static T WidenLo(T a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    static T WidenHi(T a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
    static T Madd(T a, T b) { return _mm_madd_epi16(a, b); }
    // Returns dwords 0 and 2 of a, then dwords 0 and 2 of b. It goes through a float shuffle
    // because SSE2 has no integer shuffle that takes two sources.
    static T EvenDwords(T a, T b)
    {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    // K · 0x55 repeats K in all four 2-bit fields of the shuffle immediate, so K = 2 gives 0xAA
    // and copies lane K to every lane.
    template <int K> static T Broadcast32(T a) { return _mm_shuffle_epi32(a, K * 0x55); }
    template <int K> static F Broadcastf(F a) { return _mm_shuffle_ps(a, a, K * 0x55); }
    static F Set1f(float v) { return _mm_set1_ps(v); }
    static F Cvtf(T a) { return _mm_cvtepi32_ps(a); }
    static T Cvttf(F a) { return _mm_cvttps_epi32(a); }
    static F Mulf(F a, F b) { return _mm_mul_ps(a, b); }
    static F Divf(F a, F b) { return _mm_div_ps(a, b); }
    // Loads eight bytes, two horizontally adjacent pixels, from p[0] + offset; only the first
    // pointer of p is read.
    static T Load8(const uint8_t* const* p, int64_t offset)
    {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0] + offset));
    }
    static void Store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

// The formula pixel by pixel over a run whose neighbours are all inside.
template <bool kOpaque> void BilinearRunPlain(const SBilinearRun& run)
{
    // u and v are 16.16 positions relative to run.base: bits 16 and up select the pixel, and bits
    // 8..15 are the 8-bit fraction. Example: u = 0x18000 reads columns 1 and 2 with fx = 128.
    uint32_t u = run.u, v = run.v;
    for (int32_t i = 0; i < run.count; ++i, u += uint32_t(run.du), v += uint32_t(run.dv)) {
        const uint8_t* a = run.base + int64_t(v >> 16) * run.pitch + int64_t(u >> 16) * 4;
        const uint8_t* b = a + run.pitch;
        uint32_t p00, p10, p01, p11;
        std::memcpy(&p00, a, 4);
        std::memcpy(&p10, a + 4, 4);
        std::memcpy(&p01, b, 4);
        std::memcpy(&p11, b + 4, 4);
        // Without forced opacity, four neighbours whose alpha is 0 produce a pixel written as 0,
        // matching SamplePixel.
        if (!kOpaque && ((p00 | p10 | p01 | p11) >> 24) == 0) {
            run.out[i] = 0;
            continue;
        }
        int32_t w[4];
        BilinearWeights(int32_t((u >> 8) & 0xFF), int32_t((v >> 8) & 0xFF), w);
        const uint32_t pixel = BilinearMixReference(p00, p10, p01, p11, w);
        // An opaque source has its alpha forced to 255 after mixing.
        run.out[i] = kOpaque ? pixel | 0xFF000000u : pixel;
    }
}

// Skips n pixels of a run. The positions advance by n steps with the same 32-bit wraparound as
// stepping n times, and out and count move together.
SBilinearRun Advance(SBilinearRun run, int32_t n)
{
    run.u += uint32_t(run.du) * uint32_t(n);
    run.v += uint32_t(run.dv) * uint32_t(n);
    run.count -= n;
    run.out += n;
    return run;
}

} // namespace

// Each faster stage returns how many leading pixels it wrote, and Advance hands the rest on. AVX2
// runs first only if selected, SSE2 runs for any non-reference path, and the plain loop finishes
// whatever remains, which is the whole run on the reference path.
void BilinearRun(const SBilinearRun& run, bool opaque, int32_t path)
{
    SBilinearRun rest = run;
    if (path == BLEND_PATH_AVX2)
        rest = Advance(rest, BilinearRunAvx2(rest, opaque));
    if (path != BLEND_PATH_REFERENCE)
        rest = Advance(rest, opaque ? BilinearRunSimd<SSse2Run, true>(rest) : BilinearRunSimd<SSse2Run, false>(rest));
    opaque ? BilinearRunPlain<true>(rest) : BilinearRunPlain<false>(rest);
}

// A stored path of 0 or more overrides the default blend path. With no stored paths, or a negative
// value, the default is used.
int32_t GetResamplePath()
{
    const SPixelPaths* paths = SPixelPaths::Find();
    return paths && paths->resample >= 0 ? paths->resample : GetDefaultBlendPath();
}

// A path is stored only if GetBlendRowFunction returns a function for it, so an unknown path
// changes nothing. The path in force before the call is returned either way.
int32_t SetResamplePath(int32_t path)
{
    const int32_t previous = GetResamplePath();
    if (GetBlendRowFunction(path))
        SPixelPaths::Instance().resample = path;
    return previous;
}

namespace {

// x in [0, n) with lo <= a + x·d < hi, as [first, end); exact in integers, so
// it picks the same pixels as testing each position of the stepped sequence.
struct SSpan {
    int32_t first = 0;
    int32_t end = 0;
};

// Rounds toward negative infinity for b > 0, so FloorDiv(−7, 2) is −4 where a / b gives −3.
int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// For d > 0 the bounds are ceilings, written as −floor(−p / d). For d < 0 the inequalities flip,
// so end comes from lo and first from hi. Example: a = 0, d = 65536, lo = 0, hi = 3·65536 and n =
// 10 give [0, 3). Clamping keeps 0 <= first <= end <= n, so an empty answer has first == end.
SSpan SolveSpan(int64_t a, int64_t d, int64_t lo, int64_t hi, int32_t n)
{
    int64_t first = 0, end = n;
    if (d == 0) {
        if (a < lo || a >= hi)
            end = 0;
    } else if (d > 0) {
        first = -FloorDiv(a - lo, d); // ceil((lo − a) / d)
        end = -FloorDiv(a - hi, d);   // ceil((hi − a) / d)
    } else {
        end = FloorDiv(a - lo, -d) + 1;
        first = FloorDiv(a - hi, -d) + 1;
    }
    first = std::clamp<int64_t>(first, 0, n);
    end = std::clamp<int64_t>(end, first, n);
    return {int32_t(first), int32_t(end)};
}

// Returns the overlap of two spans; an empty overlap comes back with end == first rather than end
// < first.
SSpan Intersect(SSpan a, SSpan b)
{
    const int32_t first = std::max(a.first, b.first);
    return {first, std::max(first, std::min(a.end, b.end))};
}

// Everything one image needs per pixel, fixed for the whole image.
struct SSampler {
    const uint8_t* base;
    int64_t pitch;
    const uint8_t* maskBase;
    int64_t maskPitch;
    // rx, ry is the source rectangle's origin in surface pixels and may be negative. x0..x1 and
    // y0..y1 are the part of the rectangle inside the surface, the only pixels ever read.
    int32_t rx, ry, x0, y0, x1, y1;
};

// One target pixel at source position (u, v) (16.16, relative to the source
// rectangle): the definition every faster form must reproduce.
template <bool kReference, bool kFilter, bool kOpaque, bool kMask>
inline uint32_t SamplePixel(const SSampler& s, int64_t u, int64_t v)
{
    // Adding rx, ry turns the rectangle-relative integer part into a surface column and row. Any
    // position outside the clipped rectangle is transparent.
    const int64_t iu = (u >> 16) + s.rx;
    const int64_t iv = (v >> 16) + s.ry;
    if (iu < s.x0 || iu >= s.x1 || iv < s.y0 || iv >= s.y1)
        return 0;
    uint32_t pixel;
    int32_t maskValue = 255;
    if constexpr (!kFilter) {
        std::memcpy(&pixel, s.base + iv * s.pitch + iu * 4, 4);
        if (kOpaque)
            pixel |= 0xFF000000u;
        if (kMask)
            maskValue = s.maskBase[iv * s.maskPitch + iu];
    } else {
        // Subtracting half a pixel (32768) makes the two neighbours the pixels whose centres lie
        // on either side of the position. Example: u = 0x18000 gives su = 0x10000, so ua is column
        // 1 + rx with fx = 0.
        const int64_t su = u - 32768, sv = v - 32768;
        const int32_t fx = static_cast<int32_t>((su >> 8) & 0xFF);
        const int32_t fy = static_cast<int32_t>((sv >> 8) & 0xFF);
        int64_t ua = (su >> 16) + s.rx, va = (sv >> 16) + s.ry;
        int64_t ub = ua + 1, vb = va + 1;
        // At an edge both neighbours are clamped into the clipped rectangle, so a pixel outside is
        // replaced by the nearest edge pixel. The test lets the common case skip the clamps.
        if (ua < s.x0 || ub >= s.x1) {
            ua = std::clamp<int64_t>(ua, s.x0, s.x1 - 1);
            ub = std::clamp<int64_t>(ub, s.x0, s.x1 - 1);
        }
        if (va < s.y0 || vb >= s.y1) {
            va = std::clamp<int64_t>(va, s.y0, s.y1 - 1);
            vb = std::clamp<int64_t>(vb, s.y0, s.y1 - 1);
        }
        int32_t w[4];
        BilinearWeights(fx, fy, w);
        const uint8_t* rowA = s.base + va * s.pitch;
        const uint8_t* rowB = s.base + vb * s.pitch;
        uint32_t p00, p10, p01, p11;
        std::memcpy(&p00, rowA + ua * 4, 4);
        std::memcpy(&p10, rowA + ub * 4, 4);
        std::memcpy(&p01, rowB + ua * 4, 4);
        std::memcpy(&p11, rowB + ub * 4, 4);
        if (!kOpaque && ((p00 | p10 | p01 | p11) >> 24) == 0) {
            // Four fully transparent neighbours mix to a fully transparent
            // pixel; its colour bytes are never blended, so it is written as 0.
            return 0;
        }
        pixel = kReference ? BilinearMixReference(p00, p10, p01, p11, w) : MixSse2(p00, p10, p01, p11, w);
        if (kOpaque)
            pixel |= 0xFF000000u;
        // The mask value is mixed from the same four positions and weights as the colour.
        if (kMask) {
            const int32_t sum = w[0] + w[1] + w[2] + w[3];
            const uint8_t* ma = s.maskBase + va * s.maskPitch;
            const uint8_t* mb = s.maskBase + vb * s.maskPitch;
            maskValue = Divide(uint32_t(ma[ua] * w[0] + ma[ub] * w[1] + mb[ua] * w[2] + mb[ub] * w[3]), sum);
        }
    }
    if (kMask) {
        // alpha · (m + 1) >> 8 leaves alpha unchanged for m = 255 and gives 0 for m = 0. Alpha 200
        // with m = 127 becomes 100.
        const uint32_t alpha = ((pixel >> 24) * uint32_t(maskValue + 1)) >> 8;
        pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
    }
    return pixel;
}

// Source position of the first pixel centre of target row y, relative to the
// source rectangle; later pixels step by the inverse's first column.
struct SRowStart {
    int64_t u, v, du, dv;
};

SRowStart RowStart(const SResampleJob& job, int32_t y)
{
    const CMatrix2D& m = job.inverse;
    // The centre of target pixel (left, top + y) goes through the inverse in double precision
    // before being rounded to 16.16. du and dv are the matrix's first column, the change per step
    // in x.
    const double cx = job.left + 0.5, cy = job.top + y + 0.5;
    return {std::llround((double(m.a) * cx + double(m.b) * cy + double(m.tx)) * 65536.0),
            std::llround((double(m.c) * cx + double(m.d) * cy + double(m.ty)) * 65536.0),
            std::llround(double(m.a) * 65536.0), std::llround(double(m.c) * 65536.0)};
}

// The plain per-pixel form: every pixel tests its position.
template <bool kFilter, bool kOpaque, bool kMask>
void ResampleRowsReference(const SResampleJob& job, const SSampler& s, ISurface& out)
{
    const int32_t outW = out.getWidth();
    for (int32_t y = 0; y < out.getHeight(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(out.getRow(y));
        // A row the output cannot supply is skipped.
        if (!row)
            continue;
        const SRowStart r = RowStart(job, y);
        int64_t u = r.u, v = r.v;
        for (int32_t x = 0; x < outW; ++x, u += r.du, v += r.dv)
            row[x] = SamplePixel<true, kFilter, kOpaque, kMask>(s, u, v);
    }
}

// The fast form: per row, the span whose pixel centres fall inside the source is
// solved from the inverse matrix, and within it the span whose four neighbours
// all lie inside; only the few pixels between the two take the tested form.
template <bool kFilter, bool kOpaque, bool kMask>
void ResampleRowsFast(const SResampleJob& job, const SSampler& s, ISurface& out, int32_t path)
{
    const int32_t outW = out.getWidth();
    // These are the clipped rectangle's bounds relative to the source rectangle, in 16.16. Since u
    // >> 16 rounds down, (u >> 16) + rx >= x0 exactly when u >= ux0, so SolveSpan finds the same
    // pixels SamplePixel accepts.
    const int64_t ux0 = int64_t(s.x0 - s.rx) << 16, ux1 = int64_t(s.x1 - s.rx) << 16;
    const int64_t vy0 = int64_t(s.y0 - s.ry) << 16, vy1 = int64_t(s.y1 - s.ry) << 16;
    // The vector run keeps positions in 32 bits.
    const bool narrow = s.x1 - s.x0 < 32768 && s.y1 - s.y0 < 32768;
    for (int32_t y = 0; y < out.getHeight(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(out.getRow(y));
        if (!row)
            continue;
        const SRowStart r = RowStart(job, y);
        // A pixel is inside only if both coordinates are in range; everything before and after the
        // span is written transparent.
        const SSpan inside = Intersect(SolveSpan(r.u, r.du, ux0, ux1, outW), SolveSpan(r.v, r.dv, vy0, vy1, outW));
        std::fill(row, row + inside.first, 0u);
        std::fill(row + inside.end, row + outW, 0u);
        if constexpr (!kFilter) {
            // Nearest: every pixel of the span is inside.
            int64_t u = r.u + inside.first * r.du, v = r.v + inside.first * r.dv;
            for (int32_t x = inside.first; x < inside.end; ++x, u += r.du, v += r.dv) {
                const int64_t iu = (u >> 16) + s.rx, iv = (v >> 16) + s.ry;
                uint32_t pixel;
                std::memcpy(&pixel, s.base + iv * s.pitch + iu * 4, 4);
                if (kOpaque)
                    pixel |= 0xFF000000u;
                if (kMask) {
                    const uint32_t alpha = ((pixel >> 24) * uint32_t(s.maskBase[iv * s.maskPitch + iu] + 1)) >> 8;
                    pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
                }
                row[x] = pixel;
            }
            continue;
        }
        // Both neighbours inside: ua >= x0 and ua + 1 < x1 for ua = ((u − ½) >> 16) + rx.
        SSpan full = Intersect(SolveSpan(r.u, r.du, ux0 + 32768, ux1 - 32768, outW),
                               SolveSpan(r.v, r.dv, vy0 + 32768, vy1 - 32768, outW));
        // full shrinks the bounds by half a pixel on each side, the condition derived above.
        // Intersecting with inside keeps full within it, so inside splits into a tested head, full
        // and a tested tail.
        full = Intersect(full, inside);
        // When no pixel has all four neighbours inside, the first loop sends the whole inside span
        // through the tested form and the second loop is empty.
        if (full.first >= full.end)
            full = {inside.end, inside.end};
        for (int32_t x = inside.first; x < full.first; ++x)
            row[x] = SamplePixel<false, true, kOpaque, kMask>(s, r.u + x * r.du, r.v + x * r.dv);
        for (int32_t x = full.end; x < inside.end; ++x)
            row[x] = SamplePixel<false, true, kOpaque, kMask>(s, r.u + x * r.du, r.v + x * r.dv);
        if (full.first == full.end)
            continue;
        // su and sv are measured from (x0, y0) with the half-pixel shift already applied, so (u >>
        // 16) indexes pixels from run.base directly. They are nonnegative within full.
        const int64_t su = r.u + full.first * r.du - 32768 - ux0;
        const int64_t sv = r.v + full.first * r.dv - 32768 - vy0;
        // The vector run takes 32-bit positions and steps. Otherwise the interior is sampled in 64
        // bits through SamplePixel, and the mask is left to the loop below.
        if (narrow && r.du >= INT32_MIN && r.du <= INT32_MAX && r.dv >= INT32_MIN && r.dv <= INT32_MAX) {
            SBilinearRun run;
            run.base = s.base + int64_t(s.y0) * s.pitch + int64_t(s.x0) * 4;
            run.pitch = s.pitch;
            run.u = uint32_t(su);
            run.v = uint32_t(sv);
            run.du = int32_t(r.du);
            run.dv = int32_t(r.dv);
            run.count = full.end - full.first;
            run.out = row + full.first;
            BilinearRun(run, kOpaque, path);
        } else {
            for (int32_t x = full.first; x < full.end; ++x)
                row[x] = SamplePixel<false, true, kOpaque, false>(s, r.u + x * r.du, r.v + x * r.dv);
        }
        if (kMask) {
            // The mask's alpha over the run, mixed by the same weights.
            int64_t u = su, v = sv;
            for (int32_t x = full.first; x < full.end; ++x, u += r.du, v += r.dv) {
                int32_t w[4];
                BilinearWeights(int32_t((u >> 8) & 0xFF), int32_t((v >> 8) & 0xFF), w);
                // Uses the same indexing as the run: the mask row and column are offset by y0 and
                // x0 from the rectangle-relative position.
                const uint8_t* ma = s.maskBase + ((v >> 16) + s.y0) * s.maskPitch + (u >> 16) + s.x0;
                const uint8_t* mb = ma + s.maskPitch;
                const int32_t maskValue = Divide(uint32_t(ma[0] * w[0] + ma[1] * w[1] + mb[0] * w[2] + mb[1] * w[3]),
                                                 w[0] + w[1] + w[2] + w[3]);
                uint32_t& pixel = row[x];
                const uint32_t alpha = ((pixel >> 24) * uint32_t(maskValue + 1)) >> 8;
                pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
            }
        }
    }
}

// The reference path uses only the per-pixel form. Every other path takes the fast form and passes
// the path on to BilinearRun.
template <bool kFilter, bool kOpaque, bool kMask>
void ResampleRows(const SResampleJob& job, const SSampler& s, ISurface& out, int32_t path)
{
    if (path == BLEND_PATH_REFERENCE)
        ResampleRowsReference<kFilter, kOpaque, kMask>(job, s, out);
    else
        ResampleRowsFast<kFilter, kOpaque, kMask>(job, s, out, path);
}

// Any format other than ARGB is treated as opaque, so its alpha byte becomes 255. Together with
// the mask flag this selects one of four instantiations.
template <bool kFilter> void ResampleRowsFor(const SResampleJob& job, const SSampler& s, ISurface& out, int32_t path)
{
    const bool opaque = job.source->getFormat() != SURFACE_FORMAT_ARGB;
    if (opaque)
        job.mask ? ResampleRows<kFilter, true, true>(job, s, out, path)
                 : ResampleRows<kFilter, true, false>(job, s, out, path);
    else
        job.mask ? ResampleRows<kFilter, false, true>(job, s, out, path)
                 : ResampleRows<kFilter, false, false>(job, s, out, path);
}

} // namespace

// Locks source, mask, then output, and unlocks them in reverse order. The path is read once, so
// the whole image uses one path.
void Resample(const SResampleJob& job, ISurface& out)
{
    ISurface& src = *job.source;
    // The rectangle actually sampled: the source rectangle within the surface.
    const int32_t rx = job.sourceRect.getX();
    const int32_t ry = job.sourceRect.getY();
    // Example: rx = −10 and width 50 on a 30-pixel-wide surface give x0 = 0 and x1 = 30.
    const int32_t x0 = std::max(rx, 0), y0 = std::max(ry, 0);
    const int32_t x1 = std::min(rx + job.sourceRect.getWidth(), src.getWidth());
    const int32_t y1 = std::min(ry + job.sourceRect.getHeight(), src.getHeight());
    src.lock();
    if (job.mask)
        job.mask->lock();
    out.lock();
    // With no source pixels to read, every output row the surface supplies is cleared to
    // transparent.
    if (!src.getRow(0) || x0 >= x1 || y0 >= y1) {
        for (int32_t y = 0; y < out.getHeight(); ++y)
            if (uint8_t* row = out.getRow(y))
                std::memset(row, 0, size_t(out.getWidth()) * 4);
    } else {
        // Row 0 and the pitch locate every source and mask row read later.
        const SSampler s{src.getRow(0),
                         src.getPitch(),
                         job.mask ? job.mask->getRow(0) : nullptr,
                         job.mask ? job.mask->getPitch() : 0,
                         rx,
                         ry,
                         x0,
                         y0,
                         x1,
                         y1};
        const int32_t path = GetResamplePath();
        if (job.filter)
            ResampleRowsFor<true>(job, s, out, path);
        else
            ResampleRowsFor<false>(job, s, out, path);
    }
    out.unlock();
    if (job.mask)
        job.mask->unlock();
    src.unlock();
}

} // namespace quorvel
