#include "display/soft/Resample.h"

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

void Resample(const SResampleJob& job, ISurface& out)
{
    ISurface& src = *job.source;
    const int32_t outW = out.getWidth();
    const int32_t outH = out.getHeight();
    // The rectangle actually sampled: the source rectangle within the surface.
    const int32_t rx = job.sourceRect.getX();
    const int32_t ry = job.sourceRect.getY();
    const int32_t rw = job.sourceRect.getWidth();
    const int32_t rh = job.sourceRect.getHeight();
    const int32_t x0 = std::max(rx, 0), y0 = std::max(ry, 0);
    const int32_t x1 = std::min(rx + rw, src.getWidth()), y1 = std::min(ry + rh, src.getHeight());
    src.lock();
    if (job.mask)
        job.mask->lock();
    out.lock();
    const uint8_t* base = src.getRow(0);
    const int64_t pitch = src.getPitch();
    const uint8_t* maskBase = job.mask ? job.mask->getRow(0) : nullptr;
    const int64_t maskPitch = job.mask ? job.mask->getPitch() : 0;
    const bool opaque = src.getFormat() != SURFACE_FORMAT_ARGB;
    const CMatrix2D& m = job.inverse;
    const int64_t dU = std::llround(double(m.a) * 65536.0);
    const int64_t dV = std::llround(double(m.c) * 65536.0);

    for (int32_t y = 0; y < outH; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(out.getRow(y));
        if (!row)
            continue;
        if (!base || x0 >= x1 || y0 >= y1) {
            std::memset(row, 0, size_t(outW) * 4);
            continue;
        }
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
            if (!job.filter) {
                std::memcpy(&pixel, base + iv * pitch + iu * 4, 4);
                if (opaque)
                    pixel |= 0xFF000000u;
                if (maskBase)
                    maskValue = maskBase[iv * maskPitch + iu];
            } else {
                const int64_t su = u - 32768, sv = v - 32768;
                const int32_t fx = static_cast<int32_t>((su >> 8) & 0xFF);
                const int32_t fy = static_cast<int32_t>((sv >> 8) & 0xFF);
                int64_t ua = (su >> 16) + rx, va = (sv >> 16) + ry;
                int64_t ub = ua + 1, vb = va + 1;
                ua = std::clamp<int64_t>(ua, x0, x1 - 1);
                ub = std::clamp<int64_t>(ub, x0, x1 - 1);
                va = std::clamp<int64_t>(va, y0, y1 - 1);
                vb = std::clamp<int64_t>(vb, y0, y1 - 1);
                int32_t w[4];
                BilinearWeights(fx, fy, w);
                const int32_t sum = w[0] + w[1] + w[2] + w[3];
                const uint8_t* rowA = base + va * pitch;
                const uint8_t* rowB = base + vb * pitch;
                const uint8_t* p00 = rowA + ua * 4;
                const uint8_t* p10 = rowA + ub * 4;
                const uint8_t* p01 = rowB + ua * 4;
                const uint8_t* p11 = rowB + ub * 4;
                uint32_t result = 0;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t acc = uint32_t(p00[c] * w[0] + p10[c] * w[1] + p01[c] * w[2] + p11[c] * w[3]);
                    result |= uint32_t(Divide(acc, sum)) << (c * 8);
                }
                if (opaque) {
                    result |= 0xFF000000u;
                } else {
                    const uint32_t acc = uint32_t(p00[3] * w[0] + p10[3] * w[1] + p01[3] * w[2] + p11[3] * w[3]);
                    result |= uint32_t(Divide(acc, sum)) << 24;
                }
                pixel = result;
                if (maskBase) {
                    const uint8_t* ma = maskBase + va * maskPitch;
                    const uint8_t* mb = maskBase + vb * maskPitch;
                    maskValue = Divide(uint32_t(ma[ua] * w[0] + ma[ub] * w[1] + mb[ua] * w[2] + mb[ub] * w[3]), sum);
                }
            }
            if (maskBase) {
                const uint32_t alpha = ((pixel >> 24) * uint32_t(maskValue + 1)) >> 8;
                pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
            }
            row[x] = pixel;
        }
    }
    out.unlock();
    if (job.mask)
        job.mask->unlock();
    src.unlock();
}

} // namespace quorvel
