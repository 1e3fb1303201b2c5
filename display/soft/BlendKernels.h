// The vector form of the blend formulas, written once over a small set of
// operations so that the SSE2 and the AVX2 builds share it. Every formula is
// rearranged to stay within unsigned 16-bit lanes while giving exactly the
// result of the byte formulas; in particular
//   d + ((s - d)·a >> 8) == (s·a + d·(256 − a)) >> 8
// because subtracting the multiple 256·d does not change the floor division.
#pragma once

#include "display/DisplayObject.h"

#include <cstdint>

namespace quorvel {

// Blends whole groups of V::kPixels pixels and returns how many pixels it did;
// the caller finishes the rest with the plain version.
template <class V>
inline int32_t BlendRowSimd(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha,
    int32_t opacity)
{
    using T = typename V::T;
    const T zero = V::zero();
    const T alphaMask = V::set1_32(0xFF000000u);
    const T k255 = V::set1_16(255);
    const T k256 = V::set1_16(256);
    const T o16 = V::set1_16(opacity);
    const T oInv16 = V::set1_16(256 - opacity);
    const bool full = opacity == 255;
    int32_t i = 0;

    // f(s16, d16, a16) -> 16-bit result lanes for one half.
    // skipClear: groups whose pixels are all fully transparent are left alone
    // (every mode leaves the target as it is there). keepClear: single transparent
    // pixels must be kept explicitly (multiply would darken them otherwise).
    auto run = [&](auto f, bool skipClear, bool keepClear = false) {
        for (; i + V::kPixels <= count; i += V::kPixels) {
            uint8_t* dp = dst + i * 4;
            const T s = V::load(src + i * 4);
            const T sa = V::band(s, alphaMask);
            const T clear = V::eq32(sa, zero);
            if (skipClear && V::allSet(clear))
                continue;
            const T d = V::load(dp);
            const T slo = V::lo(s), shi = V::hi(s);
            const T dlo = V::lo(d), dhi = V::hi(d);
            T r = V::pack(f(slo, dlo, V::alpha(slo)), f(shi, dhi, V::alpha(shi)));
            r = V::bor(V::bandnot(alphaMask, r), V::band(alphaMask, d));
            if (keepClear)
                r = V::bor(V::bandnot(clear, r), V::band(clear, d));
            V::store(dp, r);
        }
    };

    if (srcAlpha) {
        switch (mode) {
        case LAYER_MODE_ADD:
            if (full)
                run([&](T s, T d, T a) { return V::add(d, V::shr8(V::mul(s, a))); }, true);
            else
                run([&](T s, T d, T a) { return V::add(d, V::shr8(V::mul(V::shr8(V::mul(o16, s)), a))); }, true);
            break;
        case LAYER_MODE_MULTIPLY:
            if (full)
                run([&](T s, T d, T a) {
                    const T k = V::shr8(V::mul(V::sub(k255, s), a));
                    return V::shr8(V::mul(d, V::sub(k255, k)));
                }, true, true);
            else
                run([&](T s, T d, T a) {
                    const T k = V::shr8(V::mul(V::shr8(V::mul(o16, V::sub(k255, s))), a));
                    return V::shr8(V::mul(d, V::sub(k255, k)));
                }, true, true);
            break;
        case LAYER_MODE_SCREEN:
            if (full)
                run([&](T s, T d, T a) {
                    const T t = V::shr8(V::mul(s, a));
                    return V::sub(V::add(d, t), V::shr8(V::mul(t, d)));
                }, true);
            else
                run([&](T s, T d, T a) {
                    const T t = V::shr8(V::mul(V::shr8(V::mul(o16, s)), a));
                    return V::sub(V::add(d, t), V::shr8(V::mul(t, d)));
                }, true);
            break;
        default:
            if (full)
                run([&](T s, T d, T a) { return V::shr8(V::add(V::mul(s, a), V::mul(d, V::sub(k256, a)))); }, true);
            else
                run([&](T s, T d, T a) {
                    const T u = V::shr8(V::add(V::mul(o16, s), V::mul(oInv16, d)));
                    return V::shr8(V::add(V::mul(u, a), V::mul(d, V::sub(k256, a))));
                }, true);
            break;
        }
        return i;
    }

    switch (mode) {
    case LAYER_MODE_ADD:
        if (full)
            run([&](T s, T d, T) { return V::add(d, s); }, false);
        else
            run([&](T s, T d, T) { return V::add(d, V::shr8(V::mul(o16, s))); }, false);
        break;
    case LAYER_MODE_MULTIPLY:
        if (full)
            run([&](T s, T d, T) { return V::shr8(V::mul(d, s)); }, false);
        else
            run([&](T s, T d, T) {
                const T k = V::shr8(V::mul(o16, V::sub(k255, s)));
                return V::shr8(V::mul(d, V::sub(k255, k)));
            }, false);
        break;
    case LAYER_MODE_SCREEN:
        if (full)
            run([&](T s, T d, T) { return V::sub(V::add(d, s), V::shr8(V::mul(s, d))); }, false);
        else
            run([&](T s, T d, T) {
                const T t = V::shr8(V::mul(o16, s));
                return V::sub(V::add(d, t), V::shr8(V::mul(t, d)));
            }, false);
        break;
    default:
        if (full) {
            // A copy of the colour bytes; the target keeps its alpha.
            for (; i + V::kPixels <= count; i += V::kPixels) {
                const T s = V::load(src + i * 4);
                const T d = V::load(dst + i * 4);
                V::store(dst + i * 4, V::bor(V::bandnot(alphaMask, s), V::band(alphaMask, d)));
            }
        } else {
            run([&](T s, T d, T) { return V::shr8(V::add(V::mul(o16, s), V::mul(oInv16, d))); }, false);
        }
        break;
    }
    return i;
}

} // namespace quorvel
