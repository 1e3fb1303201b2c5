// Software blending of one row of 32-bit pixels (B, G, R, A) into a render
// target, for the four layer modes, with straight-alpha or opaque sources and any
// opacity. Only the B, G and R bytes of the target change. The plain version is
// the definition; the SSE2 and AVX2 versions give bit-identical results and are
// picked at run time by what the processor supports.
#pragma once

#include "base/Engine.h"

#include <cstdint>

namespace quorvel {

enum EBlendPath : int32_t {
    BLEND_PATH_REFERENCE = 0,
    BLEND_PATH_SSE2 = 1,
    BLEND_PATH_AVX2 = 2,
};

using BlendRowFunction = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha,
                                  int32_t opacity);

// The formulas, one byte at a time.
void BlendRowReference(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity);
void BlendRowSse2(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity);
void BlendRowAvx2(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity);

// The version for a path, or null when this processor cannot run it.
BlendRowFunction GetBlendRowFunction(int32_t path);
// The fastest path this processor runs.
int32_t GetBestBlendPath();
// The path used unless one is set: the fastest, or the one the environment
// variable QUORVEL_PIXEL_PATH names ("plain", "sse2" or "avx2"), so that whole
// runs of the engine can be compared path against path.
int32_t GetDefaultBlendPath();
// The path BlendRow uses (tests and benchmarks switch it); returns the previous one.
int32_t SetBlendPath(int32_t path);
// The path BlendRow uses now.
int32_t GetBlendPath();

// The blend and resample paths chosen for the current engine run (-1: the
// default path), so that every engine, and so every test, starts on the default.
// Main thread only, like all drawing; reached through the functions above and
// Resample's.
struct SPixelPaths : public IEngineService {
    int32_t blend = -1;
    int32_t resample = -1;

    // The choices, or null when none was made: read for every row, so it makes nothing.
    static const SPixelPaths* Find();
    static SPixelPaths& Instance();
};

void BlendRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha, int32_t opacity);

// A rectangle of rows at once (one dispatch for a whole image, which matters for
// many small images such as glyphs).
void BlendRect(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch, int32_t width, int32_t height,
               int32_t mode, bool srcAlpha, int32_t opacity);
void BlendRectAvx2(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch, int32_t width, int32_t height,
                   int32_t mode, bool srcAlpha, int32_t opacity);

} // namespace quorvel
