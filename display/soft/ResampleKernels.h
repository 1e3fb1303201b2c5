// The vector form of the bilinear rebuild for a run of target pixels whose four
// source neighbours all lie inside the source, written once over a small set of
// operations so that the SSE2 and the AVX2 builds share it. It gives exactly the
// result of the plain per-pixel formula:
//   weights   w00 = ((255 − fx)(256 − fy) >> 8) + 1 and so on: every product is
//             below 65536, so 16-bit multiplies hold them;
//   mix       the two pixels of a source row pair are interleaved with the row
//             below so that one multiply-add per half gives c00·w00 + c01·w01 in
//             32 bits;
//   division  the rounded division by the weight sum s (256 to 263) is
//             floor((2·acc + (s | 1)) · (1 / 2s)) in single precision: the
//             numerator is exact (below 2^24) and the true quotient stays at
//             least 1/526 away from the next integer, far more than the float
//             error, so the truncation lands on the same integer.
// Everything here depends on V so that each instruction set gets its own copy.
#pragma once

#include <cstdint>
#include <type_traits>

namespace quorvel {

// One run of target pixels: positions are 16.16 source coordinates already moved
// by half a pixel (the top-left neighbour is at (u >> 16, v >> 16)), measured from
// base, and stay non-negative over the whole run.
// A plain aggregate: nothing of it may be compiled inside the AVX2 build.
struct SBilinearRun {
    const uint8_t* base; // source pixel (0, 0) of the positions
    int64_t pitch;
    uint32_t u;
    uint32_t v;
    int32_t du;
    int32_t dv;
    int32_t count;
    uint32_t* out;
};

// The run through the given path (the widest vector form, then narrower ones for
// the rest); BilinearRunAvx2 does whole groups of eight only and returns how many.
void BilinearRun(const SBilinearRun& run, bool opaque, int32_t path);
int32_t BilinearRunAvx2(const SBilinearRun& run, bool opaque);

// Mixes whole groups of V::kPixels pixels and returns how many pixels it did;
// the caller finishes the rest with a narrower version.
template <class V, bool kOpaque> inline int32_t BilinearRunSimd(const SBilinearRun& run)
{
    using T = typename V::T;
    constexpr int kLanes = V::kPixels / 4; // 128-bit lanes; each carries four pixels
    const T ones16 = V::Set1_16(1);
    const T k255 = V::Set1_16(255);
    const T k256 = V::Set1_16(256);
    const T byteMask = V::Set1_32(0xFF);
    const T alphaMask = V::Set1_32(0xFF000000u);
    const uint8_t* const base = run.base;
    const int64_t pitch = run.pitch;
    const int32_t du = run.du, dv = run.dv;
    // Positions of the group's pixels; lane l holds pixels 4l .. 4l + 3.
    T U = V::Ramp(run.u, du);
    T W = V::Ramp(run.v, dv);
    const T stepU = V::Set1_32(uint32_t(du) * uint32_t(V::kPixels));
    const T stepV = V::Set1_32(uint32_t(dv) * uint32_t(V::kPixels));
    uint32_t u = run.u, v = run.v;
    uint32_t* out = run.out;
    int32_t i = 0;
    for (; i + V::kPixels <= run.count; i += V::kPixels) {
        // Weights of the group, four 16-bit values per lane at a time.
        const T fx = V::Band(V::Srl32(U, 8), byteMask);
        const T fy = V::Band(V::Srl32(W, 8), byteMask);
        const T f = V::Packs32(fx, fy);                                                       // fx0..3, fy0..3
        const T x = V::Unpacklo64(V::Sub16(k255, f), f);                                      // 255 − fx, fx
        const T fyy = V::Unpackhi64(f, f);                                                    // fy, fy
        const T top = V::Add16(V::Srl16(V::Mullo16(x, V::Sub16(k256, fyy)), 8), ones16);      // w00, w10
        const T bottom = V::Add16(V::Srl16(V::Mullo16(x, V::Add16(fyy, ones16)), 8), ones16); // w01, w11
        const T wLeft = V::Unpacklo16(top, bottom);  // w00 | w01 << 16 per pixel
        const T wRight = V::Unpackhi16(top, bottom); // w10 | w11 << 16 per pixel
        const T sum = V::Add32(V::Madd(wLeft, ones16), V::Madd(wRight, ones16));
        const T bias = V::Bor(sum, V::Set1_32(1));
        const typename V::F inv = V::Divf(V::Set1f(0.5f), V::Cvtf(sum));
        const T wLeft2 = V::Add16(wLeft, wLeft);
        const T wRight2 = V::Add16(wRight, wRight);
        U = V::Add32(U, stepU);
        W = V::Add32(W, stepV);

        // Pixel k of every lane: the top-left neighbour and the one below it,
        // eight bytes each (the right-hand neighbours come along). Returns the
        // mixed channels in 32 bits; any gets the or of the neighbours.
        auto mix = [&](auto kc, T& any) {
            constexpr int k = decltype(kc)::value;
            const uint8_t* p[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                const uint32_t ul = u + uint32_t(du) * uint32_t(4 * l);
                const uint32_t vl = v + uint32_t(dv) * uint32_t(4 * l);
                p[l] = base + int64_t(vl >> 16) * pitch + int64_t(ul >> 16) * 4;
            }
            u += uint32_t(du);
            v += uint32_t(dv);
            const T a = V::Load8(p, 0);
            const T b = V::Load8(p, pitch);
            if (!kOpaque)
                any = V::Bor(a, b);
            const T ab = V::Unpacklo8(a, b); // b00 b01 g00 g01 r00 r01 a00 a01, then the right pair
            T n = V::Add32(V::Madd(V::WidenLo(ab), V::template Broadcast32<k>(wLeft2)),
                           V::Madd(V::WidenHi(ab), V::template Broadcast32<k>(wRight2)));
            n = V::Add32(n, V::template Broadcast32<k>(bias));
            return V::Cvttf(V::Mulf(V::Cvtf(n), V::template Broadcastf<k>(inv)));
        };
        // Pairs are packed as they come, which keeps few registers live.
        T any0 = V::Zero(), any1 = V::Zero();
        T q0 = mix(std::integral_constant<int, 0>(), any0);
        T q1 = mix(std::integral_constant<int, 1>(), any1);
        const T q01 = V::Packs32(q0, q1);
        const T x01 = V::Unpacklo64(any0, any1);
        q0 = mix(std::integral_constant<int, 2>(), any0);
        q1 = mix(std::integral_constant<int, 3>(), any1);
        u += uint32_t(du) * uint32_t(V::kPixels - 4);
        v += uint32_t(dv) * uint32_t(V::kPixels - 4);
        T r = V::Packus16(q01, V::Packs32(q0, q1));
        if (kOpaque) {
            r = V::Bor(r, alphaMask);
        } else {
            // Four fully transparent neighbours give a pixel of 0 (its colour is
            // never blended): the alpha bytes of both pairs, or-ed per pixel.
            const T x23 = V::Unpacklo64(any0, any1);
            const T y01 = V::Bor(x01, V::Srl64(x01, 32));
            const T y23 = V::Bor(x23, V::Srl64(x23, 32));
            const T alphas = V::Band(V::EvenDwords(y01, y23), alphaMask);
            r = V::Bandnot(V::Eq32(alphas, V::Zero()), r);
        }
        V::Store(out + i, r);
    }
    return i;
}

} // namespace quorvel
