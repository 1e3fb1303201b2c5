// Software rendering of a transformed image: each target pixel is mapped back
// into the source with the inverse transform, stepped in 16.16 fixed point, and
// either the nearest source pixel is taken or its four neighbours are mixed
// (bilinear). A mask multiplies the alpha.
#pragma once

#include "base/Geometry.h"
#include "display/Matrix2D.h"
#include "display/Surface.h"

#include <cstdint>

namespace quorvel {

struct SResampleJob {
    ISurface* source = nullptr; // format 1 or 2
    ISurface* mask = nullptr;   // format 0 of the source's size, or null
    CRect sourceRect;           // the visible part of the source, in source pixels
    CMatrix2D inverse;          // target pixel space -> the source rectangle's own space
    int32_t left = 0;           // target position of the output's pixel (0, 0)
    int32_t top = 0;
    bool filter = false; // bilinear instead of nearest
};

// Fills out (already created, format 2) by inverse mapping; outside the source
// rectangle the output is fully transparent.
void Resample(const SResampleJob& job, ISurface& out);

// The bilinear weights of the four neighbours for the 8-bit fractions fx, fy.
void BilinearWeights(int32_t fx, int32_t fy, int32_t weights[4]);
// Rounded division by the weight sum, the way Resample performs it.
int32_t DivideByWeightSum(uint32_t sum, int32_t weightSum);
// One bilinear pixel: every byte is the weighted sum of the four neighbours'
// bytes divided by the weight sum (rounded), so a uniform area keeps its exact
// colour and no byte can overflow. The plain version defines the result; the
// SSE2 version gives the same bits.
uint32_t BilinearMixReference(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, const int32_t w[4]);
uint32_t BilinearMixSse2(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, const int32_t w[4]);
// The path Resample uses (the blend paths: plain, SSE2, AVX2); tests and
// benchmarks switch it for the current engine run. The plain path tests every pixel's position and mixes
// byte by byte; the others must give the same bits. Returns the previous path.
int32_t GetResamplePath();
int32_t SetResamplePath(int32_t path);

} // namespace quorvel
