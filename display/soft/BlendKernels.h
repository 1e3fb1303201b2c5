// The vector form of the blend formulas, written once over a small set of
// operations so that the SSE2 and the AVX2 builds share it. Pixels are widened
// to 16-bit lanes; every formula is rearranged to give exactly the result of the
// byte formulas:
//   x·y >> 8       == mulhi_u16(x << 8, y)            (x, y ≤ 255)
//   (s − d)·a >> 8 == mulhi_s16((s − d) << 7, 2·a)    (arithmetic shift: the high
//                                                      half of a signed product
//                                                      is its floor division)
// The per-pixel weights (alpha, opacity) are 0 in the alpha lane, so forms of
// the kind d + f(…)·weight leave the target's alpha byte as it is by themselves;
// multiply, whose form is not of that kind, restores it explicitly.
#pragma once

#include "display/DisplayObject.h"

#include <cstdint>

namespace quorvel {

// Blends whole groups of V::kPixels pixels and returns how many pixels it did;
// the caller finishes the rest with a narrower version.
template <class V>
inline int32_t BlendRowSimd(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, bool srcAlpha,
                            int32_t opacity)
{
    using T = typename V::T;
    const T zero = V::Zero();
    const T alphaMask = V::Set1_32(0xFF000000u);
    const T k255 = V::Set1_16(255);
    // Opacity per colour lane, 0 in the alpha lane; once plain, once doubled.
    const T o16 =
        V::Set1_64((uint64_t(uint16_t(opacity)) << 32) | (uint64_t(uint16_t(opacity)) << 16) | uint16_t(opacity));
    const T o2 = V::Add16(o16, o16);
    const bool full = opacity == 255;
    int32_t i = 0;

    // f(s, d, sShift, dShift, a) on one half (16-bit lanes) -> 16-bit result.
    // merge: restore the target's alpha byte; keepClear: leave pixels whose
    // source alpha is 0 untouched (needed where the formula would change them).
    auto run = [&](auto f, bool skipClear, bool merge, bool keepClear) {
        for (; i + V::kPixels <= count; i += V::kPixels) {
            uint8_t* dp = dst + i * 4;
            const T s = V::load(src + i * 4);
            if (skipClear && V::AllAlphaZero(s, alphaMask))
                continue;
            const T clear = keepClear ? V::Eq32(V::Band(s, alphaMask), zero) : zero;
            const T d = V::load(dp);
            T r = V::Pack(f(V::Lo(s), V::Lo(d), V::LoShift(s), V::LoShift(d), V::AlphaLo(s)),
                          f(V::Hi(s), V::Hi(d), V::HiShift(s), V::HiShift(d), V::AlphaHi(s)));
            if (merge)
                r = V::Select(alphaMask, d, r);
            if (keepClear)
                r = V::Select(clear, d, r);
            V::Store(dp, r);
        }
    };
    // Add only needs the increment in bytes, added with saturation.
    auto runAdd = [&](auto f, bool skipClear) {
        for (; i + V::kPixels <= count; i += V::kPixels) {
            uint8_t* dp = dst + i * 4;
            const T s = V::load(src + i * 4);
            if (skipClear && V::AllAlphaZero(s, alphaMask))
                continue;
            const T t = V::Pack(f(V::LoShift(s), V::AlphaLo(s)), f(V::HiShift(s), V::AlphaHi(s)));
            V::Store(dp, V::AddsU8(V::load(dp), t));
        }
    };

    if (srcAlpha) {
        switch (mode) {
        case LAYER_MODE_ADD:
            if (full) {
                // A fully opaque group adds s·255 >> 8 = s − (s > 0 ? 1 : 0), a
                // saturating byte subtraction; the rest take the widened form.
                const T ones8 = V::Set1_32(0x01010101u);
                for (; i + V::kPixels <= count; i += V::kPixels) {
                    uint8_t* dp = dst + i * 4;
                    const T s = V::load(src + i * 4);
                    T t;
                    if (V::AllAlphaFull(s, alphaMask))
                        t = V::Bandnot(alphaMask, V::SubsU8(s, ones8));
                    else if (V::AllAlphaZero(s, alphaMask))
                        continue;
                    else
                        t = V::Pack(V::MulhiU(V::LoShift(s), V::AlphaLo(s)), V::MulhiU(V::HiShift(s), V::AlphaHi(s)));
                    V::Store(dp, V::AddsU8(V::load(dp), t));
                }
            } else {
                runAdd([&](T sS, T a) { return V::MulhiU(V::Shl8(V::MulhiU(sS, o16)), a); }, true);
            }
            break;
        case LAYER_MODE_MULTIPLY:
            if (full)
                run(
                    [&](T s, T, T, T dS, T a) {
                        const T k = V::MulhiU(V::Shl8(V::Sub16(k255, s)), a);
                        return V::MulhiU(dS, V::Sub16(k255, k));
                    },
                    true, true, true);
            else
                run(
                    [&](T s, T, T, T dS, T a) {
                        const T k1 = V::MulhiU(V::Shl8(V::Sub16(k255, s)), o16);
                        const T k = V::MulhiU(V::Shl8(k1), a);
                        return V::MulhiU(dS, V::Sub16(k255, k));
                    },
                    true, true, true);
            break;
        case LAYER_MODE_SCREEN:
            if (full)
                run(
                    [&](T, T d, T sS, T, T a) {
                        const T t = V::MulhiU(sS, a);
                        return V::Sub16(V::Add16(d, t), V::MulhiU(V::Shl8(t), d));
                    },
                    true, false, false);
            else
                run(
                    [&](T, T d, T sS, T, T a) {
                        const T t = V::MulhiU(V::Shl8(V::MulhiU(sS, o16)), a);
                        return V::Sub16(V::Add16(d, t), V::MulhiU(V::Shl8(t), d));
                    },
                    true, false, false);
            break;
        default:
            if (full) {
                // With alpha 255 the formula reduces to d + ((s − d)·255 >> 8)
                // = s − (s > d ? 1 : 0), which needs no widening: groups of fully
                // opaque pixels (the inside of most images) take that form, and
                // pairs of groups are tested at once.
                const T ones8 = V::Set1_32(0x01010101u);
                auto f = [&](T s, T d, T, T, T a) {
                    return V::Add16(d, V::MulhiS(V::Shl7(V::Sub16(s, d)), V::Add16(a, a)));
                };
                auto opaque = [&](T s, T d) {
                    return V::Select(alphaMask, d, V::Sub8(s, V::Min8(V::SubsU8(s, d), ones8)));
                };
                auto group = [&](uint8_t* dp, T s) {
                    if (V::AllAlphaZero(s, alphaMask))
                        return;
                    const T d = V::load(dp);
                    if (V::AllAlphaFull(s, alphaMask))
                        V::Store(dp, opaque(s, d));
                    else
                        V::Store(dp, V::Pack(f(V::Lo(s), V::Lo(d), zero, zero, V::AlphaLo(s)),
                                             f(V::Hi(s), V::Hi(d), zero, zero, V::AlphaHi(s))));
                };
                for (; i + 2 * V::kPixels <= count; i += 2 * V::kPixels) {
                    uint8_t* dp = dst + i * 4;
                    const T s0 = V::load(src + i * 4);
                    const T s1 = V::load(src + i * 4 + V::kPixels * 4);
                    if (V::AllAlphaFull(V::Band(s0, s1), alphaMask)) {
                        V::Store(dp, opaque(s0, V::load(dp)));
                        V::Store(dp + V::kPixels * 4, opaque(s1, V::load(dp + V::kPixels * 4)));
                        continue;
                    }
                    if (V::AllAlphaZero(V::Bor(s0, s1), alphaMask))
                        continue;
                    group(dp, s0);
                    group(dp + V::kPixels * 4, s1);
                }
                for (; i + V::kPixels <= count; i += V::kPixels)
                    group(dst + i * 4, V::load(src + i * 4));
            } else
                run(
                    [&](T s, T d, T, T, T a) {
                        const T u = V::Add16(d, V::MulhiS(V::Shl7(V::Sub16(s, d)), o2));
                        return V::Add16(d, V::MulhiS(V::Shl7(V::Sub16(u, d)), V::Add16(a, a)));
                    },
                    true, false, false);
            break;
        }
        return i;
    }

    switch (mode) {
    case LAYER_MODE_ADD:
        if (full) {
            for (; i + V::kPixels <= count; i += V::kPixels) {
                const T s = V::Bandnot(alphaMask, V::load(src + i * 4));
                V::Store(dst + i * 4, V::AddsU8(V::load(dst + i * 4), s));
            }
        } else {
            runAdd([&](T sS, T) { return V::MulhiU(sS, o16); }, false);
        }
        break;
    case LAYER_MODE_MULTIPLY:
        if (full)
            run([&](T s, T, T, T dS, T) { return V::MulhiU(dS, s); }, false, true, false);
        else
            run(
                [&](T s, T, T, T dS, T) {
                    const T k = V::MulhiU(V::Shl8(V::Sub16(k255, s)), o16);
                    return V::MulhiU(dS, V::Sub16(k255, k));
                },
                false, true, false);
        break;
    case LAYER_MODE_SCREEN:
        if (full)
            run([&](T s, T d, T, T, T) { return V::Sub16(V::Add16(d, s), V::MulhiU(V::Shl8(s), d)); }, false, true,
                false);
        else
            run(
                [&](T, T d, T sS, T, T) {
                    const T t = V::MulhiU(sS, o16);
                    return V::Sub16(V::Add16(d, t), V::MulhiU(V::Shl8(t), d));
                },
                false, false, false);
        break;
    default:
        if (full) {
            // A copy of the colour bytes; the target keeps its alpha.
            for (; i + 2 * V::kPixels <= count; i += 2 * V::kPixels) {
                uint8_t* dp = dst + i * 4;
                const uint8_t* sp = src + i * 4;
                const T s0 = V::load(sp), s1 = V::load(sp + V::kPixels * 4);
                V::Store(dp, V::Select(alphaMask, V::load(dp), s0));
                V::Store(dp + V::kPixels * 4, V::Select(alphaMask, V::load(dp + V::kPixels * 4), s1));
            }
            for (; i + V::kPixels <= count; i += V::kPixels)
                V::Store(dst + i * 4, V::Select(alphaMask, V::load(dst + i * 4), V::load(src + i * 4)));
        } else {
            run([&](T s, T d, T, T, T) { return V::Add16(d, V::MulhiS(V::Shl7(V::Sub16(s, d)), o2)); }, false, false,
                false);
        }
        break;
    }
    return i;
}

} // namespace quorvel
