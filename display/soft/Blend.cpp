/*
 * Blends rows of B, G, R, A pixels in three interchangeable ways and sends every call to one of
 * them. BlendByte holds the per-byte formulas, which BlendRowReference applies pixel by pixel.
 * SSse2 supplies the 128-bit operations through which BlendRowSimd blends four pixels at a time,
 * and the reference loop finishes any leftover pixels. A path set through SetBlendPath and stored
 * in the engine's SPixelPaths service wins. Otherwise the default applies, fixed once per process
 * from the processor's features and the QUORVEL_PIXEL_PATH variable.
 */
#include "display/soft/Blend.h"

#include "base/ScriptLog.h"
#include "display/DisplayObject.h"
#include "display/soft/BlendKernels.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quorvel {

namespace {

inline int32_t Min255(int32_t v)
{
    return v > 255 ? 255 : v;
}

// One colour byte; returns the new destination byte.
inline int32_t BlendByte(int32_t d, int32_t s, int32_t sa, int32_t o, int32_t mode, bool srcAlpha)
{
    // The source's contribution is scaled by sa/256 through shifts, and below full opacity it is
    // first scaled by o. Example in normal mode with d = 100, s = 200 and sa = 128: at o = 255 the
    // result is 100 + (100·128 >> 8) = 150. At o = 128 it is 100 + ((128·100 >> 8)·128 >> 8) =
    // 125.
    if (srcAlpha) {
        if (o == 255) {
            switch (mode) {
            case LAYER_MODE_ADD:
                // Add and screen can exceed 255 (screen with d = t = 255 gives 256), so Min255
                // caps them from above.
                return Min255(d + s * sa / 256);
            case LAYER_MODE_MULTIPLY:
                return d * (255 - (((255 - s) * sa) >> 8)) >> 8;
            case LAYER_MODE_SCREEN: {
                const int32_t t = s * sa / 256;
                return Min255(d + t - t * d / 256);
            }
            default:
                return d + (((s - d) * sa) >> 8);
            }
        }
        switch (mode) {
        case LAYER_MODE_ADD:
            return Min255(d + ((((o * s) >> 8) * sa) >> 8));
        case LAYER_MODE_MULTIPLY:
            return d * (255 - ((((o * (255 - s)) >> 8) * sa) >> 8)) >> 8;
        case LAYER_MODE_SCREEN: {
            const int32_t t = (((o * s) >> 8) * sa) >> 8;
            return Min255(d + t - ((t * d) >> 8));
        }
        default:
            return d + ((((o * (s - d)) >> 8) * sa) >> 8);
        }
    }
    if (o == 255) {
        switch (mode) {
        case LAYER_MODE_ADD:
            return Min255(d + s);
        case LAYER_MODE_MULTIPLY:
            // Example: d = 200 and s = 128 give 200·128 >> 8 = 100.
            return (d * s) >> 8;
        case LAYER_MODE_SCREEN:
            return Min255(d + s - s * d / 256);
        default:
            // An opaque source at full opacity in normal mode replaces the colour byte outright.
            return s;
        }
    }
    switch (mode) {
    case LAYER_MODE_ADD:
        return Min255(d + ((o * s) >> 8));
    case LAYER_MODE_MULTIPLY:
        return (d * (255 - ((o * (255 - s)) >> 8))) >> 8;
    case LAYER_MODE_SCREEN: {
        const int32_t t = (o * s) >> 8;
        return Min255(d + t - ((t * d) >> 8));
    }
    default:
        return d + ((o * (s - d)) >> 8);
    }
}

// Four 32-bit pixels per 128-bit register; BlendRowSimd<SSse2> turns the shared kernels into these
// SSE2 intrinsics.
struct SSse2 {
    using T = __m128i;
    static constexpr int kPixels = 4;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Zero() { return _mm_setzero_si128(); }
    static T Set1_16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T Set1_32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T Set1_64(uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
    // Lo and Hi zero-extend two pixels to 16-bit lanes. LoShift and HiShift put each byte in the
    // upper half of its lane, giving the value times 256 that the mulhi forms expect.
    static T Lo(T v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static T Hi(T v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static T LoShift(T v) { return _mm_unpacklo_epi8(_mm_setzero_si128(), v); }
    static T HiShift(T v) { return _mm_unpackhi_epi8(_mm_setzero_si128(), v); }
    // Alpha of each pixel in its colour lanes, 0 in the alpha lane.
    static T AlphaLo(T v) { return AlphaOf(Lo(v)); }
    static T AlphaHi(T v) { return AlphaOf(Hi(v)); }
    static T AlphaOf(T w)
    {
        // Shuffle control 0xFF copies word 3 of each 64-bit half, that pixel's alpha, into all
        // four words. The mask then clears the top word so the alpha lane gets weight 0.
        const T a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xFF), 0xFF);
        return _mm_and_si128(a, _mm_set1_epi64x(0x0000FFFFFFFFFFFFll));
    }
    static T Pack(T a, T b) { return _mm_packus_epi16(a, b); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T MulhiU(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T MulhiS(T a, T b) { return _mm_mulhi_epi16(a, b); }
    static T Shl8(T a) { return _mm_slli_epi16(a, 8); }
    static T Shl7(T a) { return _mm_slli_epi16(a, 7); }
    static T AddsU8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T Band(T a, T b) { return _mm_and_si128(a, b); }
    static T Bandnot(T a, T b) { return _mm_andnot_si128(a, b); }
    // Bytes of a where mask is set, of b elsewhere.
    static T Select(T mask, T a, T b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static T Eq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T Eq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T Add8(T a, T b) { return _mm_add_epi8(a, b); }
    static T SubsU8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
    static T Min8(T a, T b) { return _mm_min_epu8(a, b); }
    static T Bor(T a, T b) { return _mm_or_si128(a, b); }
    static bool AllAlphaFull(T v, T alphaMask)
    {
        // cmpeq_epi32 compares whole pixels, so a byte mask of 0xFFFF means all four pixels
        // passed.
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphaMask), alphaMask)) == 0xFFFF;
    }
    static bool AllAlphaZero(T v, T alphaMask)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphaMask), _mm_setzero_si128())) == 0xFFFF;
    }
};

} // namespace

void BlendRowReference(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity)
{
    for (int32_t i = 0; i < count; ++i, dst += 4, src += 4) {
        // An opaque source counts as alpha 255. A zero-alpha pixel is skipped, leaving the target
        // unchanged.
        const int32_t sa = srcAlpha ? src[3] : 255;
        if (srcAlpha && sa == 0)
            continue;
        // Only bytes 0 to 2 are written; the target's alpha byte is never touched.
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(BlendByte(dst[c], src[c], sa, opacity, mode, srcAlpha));
    }
}

void BlendRowSse2(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity)
{
    const int32_t done = BlendRowSimd<SSse2>(dst, src, count, mode, srcAlpha, opacity);
    // The vector loop stops at the last whole group of four: with count 10 it blends 8 pixels and
    // the reference loop the last 2.
    BlendRowReference(dst + done * 4, src + done * 4, count - done, mode, srcAlpha, opacity);
}

namespace {

bool HasAvx2()
{
    // Initialises the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The chosen blend path, or -1 for the default.
int32_t ChosenBlendPath()
{
    // Find does not create the service, so a run that never set a path reads -1 without building
    // anything on this per-row call.
    const SPixelPaths* paths = SPixelPaths::Find();
    return paths ? paths->blend : -1;
}

} // namespace

const SPixelPaths* SPixelPaths::Find()
{
    return CEngine::Current().Find<SPixelPaths>(SERVICE_PIXEL_PATHS);
}

SPixelPaths& SPixelPaths::Instance()
{
    // Creates the service on first use; in this file only SetBlendPath takes this route.
    return CEngine::Current().Service<SPixelPaths>(SERVICE_PIXEL_PATHS, [] { return new SPixelPaths(); });
}

BlendRowFunction GetBlendRowFunction(int32_t path)
{
    switch (path) {
    case BLEND_PATH_REFERENCE:
        return BlendRowReference;
    case BLEND_PATH_SSE2:
        return BlendRowSse2;
    case BLEND_PATH_AVX2:
        // AVX2 is offered only when the processor reports it; any unknown path also yields null.
        return HasAvx2() ? BlendRowAvx2 : nullptr;
    default:
        return nullptr;
    }
}

int32_t GetBestBlendPath()
{
    return HasAvx2() ? BLEND_PATH_AVX2 : BLEND_PATH_SSE2;
}

int32_t GetDefaultBlendPath()
{
    // Evaluated once per process, so the variable is read on the first call only and later changes
    // to it have no effect.
    static const int32_t path = [] {
        const char* wanted = std::getenv("QUORVEL_PIXEL_PATH");
        if (!wanted || !*wanted)
            return GetBestBlendPath();
        // Indexed by path value, so the names must stay in EBlendPath order.
        static const char* const kNames[] = {"plain", "sse2", "avx2"};
        for (int32_t p = BLEND_PATH_REFERENCE; p <= BLEND_PATH_AVX2; ++p)
            if (std::strcmp(wanted, kNames[p]) == 0 && GetBlendRowFunction(p))
                return p;
        CScriptLog::Instance().Write(1, std::string("QUORVEL_PIXEL_PATH=") + wanted
                                            + ": unknown or not supported by this processor (plain, sse2, avx2); using "
                                            + kNames[GetBestBlendPath()]);
        return GetBestBlendPath();
    }();
    return path;
}

int32_t SetBlendPath(int32_t path)
{
    const int32_t previous = GetBlendPath();
    // An unusable path leaves the current choice unchanged, but the previous path is still
    // returned.
    if (GetBlendRowFunction(path))
        SPixelPaths::Instance().blend = path;
    return previous;
}

int32_t GetBlendPath()
{
    const int32_t chosen = ChosenBlendPath();
    return chosen < 0 ? GetDefaultBlendPath() : chosen;
}

void BlendRect(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch, int32_t width, int32_t height,
               int32_t mode, bool srcAlpha, int32_t opacity)
{
    // The default is cached in a static, but the engine's choice is read on every call, so
    // SetBlendPath takes effect at once.
    static const int32_t best = GetDefaultBlendPath();
    const int32_t chosen = ChosenBlendPath();
    const int32_t path = chosen < 0 ? best : chosen;
    if (path == BLEND_PATH_AVX2) {
        BlendRectAvx2(dst, dstPitch, src, srcPitch, width, height, mode, srcAlpha, opacity);
        return;
    }
    if (path == BLEND_PATH_SSE2) {
        // The SSE2 path runs the kernel per row directly instead of going through BlendRow, saving
        // one dispatch per row. Pitches are in bytes.
        for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
            const int32_t done = BlendRowSimd<SSse2>(dst, src, width, mode, srcAlpha, opacity);
            if (done < width)
                BlendRowReference(dst + done * 4, src + done * 4, width - done, mode, srcAlpha, opacity);
        }
        return;
    }
    // Only the reference path reaches this point, and BlendRow's own dispatch picks it for each
    // row.
    for (int32_t y = 0; y < height; ++y)
        BlendRow(dst + y * dstPitch, src + y * srcPitch, width, mode, srcAlpha, opacity);
}

void BlendRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity)
{
    // The default function is resolved once per process, while a set path is looked up on every
    // call.
    static BlendRowFunction best = GetBlendRowFunction(GetDefaultBlendPath());
    const int32_t chosen = ChosenBlendPath();
    if (chosen < 0) {
        best(dst, src, count, mode, srcAlpha, opacity);
        return;
    }
    // SetBlendPath stores only paths whose lookup is non-null, so a choice made there always finds
    // a function.
    GetBlendRowFunction(chosen)(dst, src, count, mode, srcAlpha, opacity);
}

} // namespace quorvel
