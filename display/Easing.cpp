/*
 * Maps script names of easing curves to curve numbers and evaluates each curve at time t of a
 * duration d, giving b at the start and b + c at the end. Ease computes three normalised times
 * once for all cases: T runs from 0 to 1, F is T - 1 (the "out" curves), and u runs from 0 to 2 so
 * that the in-out curves can split at u = 1. BounceOut is the single bounce shape; the in and
 * in-out bounces mirror and halve it. ElasticShape chooses amplitude and phase for all three
 * elastic curves.
 */
#include "display/Easing.h"

#include <cmath>
#include <cstdlib>

namespace quorvel {

namespace {

// Constants as 32-bit floats widened to double, as the curves were first written.
constexpr double kPi = static_cast<double>(3.1415927f);
constexpr double kHalfPi = static_cast<double>(1.5707964f);
constexpr double kTwoPi = static_cast<double>(6.2831855f);
// Default back overshoot, used whenever the overshoot argument is 0.
constexpr double kBackS = static_cast<double>(1.70158f);
// Factor applied to the overshoot for the in-out back curve only.
constexpr double kBackInOut = static_cast<double>(1.525f);
// Default elastic period as a share of the duration d; the in-out curve uses the next constant
// instead.
constexpr double kElasticP = static_cast<double>(0.3f);
constexpr double kElasticInOutP = static_cast<double>(0.45000002f);

// Four parabolas of the same width factor 7.5625, each starting where the previous one ends.
// Example: x = 0 gives b; x = 1 gives y = 1/22 and 7.5625/484 + 0.984375 = 1.0, so the result is b
// + c.
double BounceOut(double t, double b, double c, double d)
{
    double x = t / d;
    if (x < static_cast<double>(0.36363637f))
        return b + c * (7.5625 * x * x);
    if (x < static_cast<double>(0.72727275f)) {
        double y = x - static_cast<double>(0.54545456f);
        return b + c * (7.5625 * y * y + 0.75);
    }
    if (x < static_cast<double>(0.90909094f)) {
        double y = x - static_cast<double>(0.8181818f);
        return b + c * (7.5625 * y * y + 0.9375);
    }
    double y = x - static_cast<double>(0.95454544f);
    return b + c * (7.5625 * y * y + 0.984375);
}

// Amplitude and phase of the elastic curves: the defaults unless an amplitude at
// least as large as the change is given.
void ElasticShape(double c, double p, double amplitude, double& a, double& q)
{
    // The change is cut to its integer part before its magnitude is taken.
    double absC = std::abs(static_cast<double>(static_cast<int32_t>(c)));
    // A given amplitude is used only when it is non-zero and at least |c|. Its phase is
    // p/(2π)·asin(c/a); with a = c that is p/(2π)·(π/2) = p/4, the same as the default branch.
    if (amplitude != 0.0 && !(amplitude < absC)) {
        a = amplitude;
        q = p / kTwoPi * std::asin(c / a);
    } else {
        a = c;
        q = p / 4.0;
    }
}

} // namespace

// Names are listed in enum order, so a name's index is its curve number. The search is exact and
// case-sensitive. It starts at 1 because "linear" and an unknown name both give EASE_LINEAR.
int32_t EaseFromName(const std::string& name)
{
    static const char* const names[EASE_COUNT] = {
        "linear",           "easein_quad",    "easeout_quad",    "easeinout_quad",    "easein_cubic",  "easeout_cubic",
        "easeinout_cubic",  "easein_quart",   "easeout_quart",   "easeinout_quart",   "easein_quint",  "easeout_quint",
        "easeinout_quint",  "easein_expo",    "easeout_expo",    "easeinout_expo",    "easein_circ",   "easeout_circ",
        "easeinout_circ",   "easein_sine",    "easeout_sine",    "easeinout_sine",    "easein_back",   "easeout_back",
        "easeinout_back",   "easein_elastic", "easeout_elastic", "easeinout_elastic", "easein_bounce", "easeout_bounce",
        "easeinout_bounce",
    };
    for (int32_t i = 1; i < EASE_COUNT; ++i)
        if (name == names[i])
            return i;
    return EASE_LINEAR;
}

// Every case divides by d, so d must be non-zero. An unknown curve number falls through to the
// linear default.
double Ease(int32_t ease, double t, double b, double c, double d, double overshoot, double period)
{
    // Example: t = 3, d = 4 gives T = 0.75, F = -0.25 and u = 1.5, which is the second half of an
    // in-out curve.
    const double T = t / d;
    const double F = T - 1.0;
    const double u = t / (d / 2.0);
    const double s = overshoot != 0.0 ? overshoot : kBackS;
    switch (ease) {
    case EASE_IN_QUAD:
        return b + c * T * T;
    case EASE_OUT_QUAD:
        return b - c * T * (T - 2.0);
    case EASE_INOUT_QUAD:
        // At the midpoint, u = 1 takes the second branch: v = 0, so the result is b - c/2·(-1) = b
        // + c/2.
        if (u < 1.0)
            return b + c / 2.0 * u * u;
        else {
            double v = u - 1.0;
            return b - c / 2.0 * (v * (v - 2.0) - 1.0);
        }
    case EASE_IN_CUBIC:
        return b + c * T * T * T;
    case EASE_OUT_CUBIC:
        return b + c * (F * F * F + 1.0);
    case EASE_INOUT_CUBIC:
        if (u < 1.0)
            return b + c / 2.0 * u * u * u;
        else {
            double v = u - 2.0;
            return b + c / 2.0 * (v * v * v + 2.0);
        }
    case EASE_IN_QUART:
        return b + c * T * T * T * T;
    case EASE_OUT_QUART:
        return b - c * (F * F * F * F - 1.0);
    case EASE_INOUT_QUART:
        if (u < 1.0)
            return b + c / 2.0 * u * u * u * u;
        else {
            double v = u - 2.0;
            return b - c / 2.0 * (v * v * v * v - 2.0);
        }
    case EASE_IN_QUINT:
        return b + c * T * T * T * T * T;
    case EASE_OUT_QUINT:
        return b + c * (F * F * F * F * F + 1.0);
    case EASE_INOUT_QUINT:
        if (u < 1.0)
            return b + c / 2.0 * u * u * u * u * u;
        else {
            double v = u - 2.0;
            return b + c / 2.0 * (v * v * v * v * v + 2.0);
        }
    case EASE_IN_EXPO:
        // The endpoints are special cases because 2^(-10) is not zero. Without this guard, t = 0
        // would give b + c·0.000977 instead of b.
        return t == 0.0 ? b : b + c * std::pow(2.0, 10.0 * (T - 1.0));
    case EASE_OUT_EXPO:
        return t == d ? b + c : b + c * (1.0 - std::pow(2.0, -10.0 * T));
    case EASE_INOUT_EXPO:
        if (t == 0.0)
            return b;
        if (t == d)
            return b + c;
        if (u < 1.0)
            return b + c / 2.0 * std::pow(2.0, 10.0 * (u - 1.0));
        return b + c / 2.0 * (2.0 - std::pow(2.0, -10.0 * (u - 1.0)));
    case EASE_IN_CIRC:
        return b - c * (std::sqrt(1.0 - T * T) - 1.0);
    case EASE_OUT_CIRC:
        return b + c * std::sqrt(1.0 - F * F);
    case EASE_INOUT_CIRC:
        if (u < 1.0)
            return b - c / 2.0 * (std::sqrt(1.0 - u * u) - 1.0);
        else {
            double v = u - 2.0;
            return b + c / 2.0 * (std::sqrt(1.0 - v * v) + 1.0);
        }
    case EASE_IN_SINE:
        return b + c - c * std::cos(T * kHalfPi);
    case EASE_OUT_SINE:
        return b + c * std::sin(T * kHalfPi);
    case EASE_INOUT_SINE:
        return b - c / 2.0 * (std::cos(kPi * T) - 1.0);
    // With the default s, (s + 1)·T - s is negative for T below about 0.63. The value therefore
    // dips below b before rising, which is the back overshoot.
    case EASE_IN_BACK:
        return b + c * T * T * ((s + 1.0) * T - s);
    case EASE_OUT_BACK:
        return b + c * (F * F * ((s + 1.0) * F + s) + 1.0);
    case EASE_INOUT_BACK: {
        double s2 = s * kBackInOut;
        if (u < 1.0)
            return b + c / 2.0 * (u * u * ((s2 + 1.0) * u - s2));
        double v = u - 2.0;
        return b + c / 2.0 * (v * v * ((s2 + 1.0) * v + s2) + 2.0);
    }
    case EASE_IN_ELASTIC: {
        // The end test uses T == 1, which is the same point as t == d.
        if (t == 0.0)
            return b;
        if (T == 1.0)
            return b + c;
        double p = period != 0.0 ? period : kElasticP * d;
        double a, q;
        ElasticShape(c, p, overshoot, a, q);
        // In the default case a is c and q is p/4.
        return b - a * std::pow(2.0, 10.0 * F) * std::sin((F * d - q) * kTwoPi / p);
    }
    case EASE_OUT_ELASTIC: {
        if (t == 0.0)
            return b;
        if (T == 1.0)
            return b + c;
        double p = period != 0.0 ? period : kElasticP * d;
        double a, q;
        ElasticShape(c, p, overshoot, a, q);
        return b + c + a * std::pow(2.0, -10.0 * T) * std::sin((T * d - q) * kTwoPi / p);
    }
    case EASE_INOUT_ELASTIC: {
        if (t == 0.0)
            return b;
        // u == 2 is the end of the duration, t == d.
        if (u == 2.0)
            return b + c;
        double p = period != 0.0 ? period : kElasticInOutP * d;
        double a, q;
        ElasticShape(c, p, overshoot, a, q);
        // v shifts both halves so that the decay is measured from the midpoint outward.
        double v = u - 1.0;
        if (u < 1.0)
            return b - 0.5 * a * std::pow(2.0, 10.0 * v) * std::sin((v * d - q) * kTwoPi / p);
        return b + c + 0.5 * a * std::pow(2.0, -10.0 * v) * std::sin((v * d - q) * kTwoPi / p);
    }
    case EASE_IN_BOUNCE:
        // The in-bounce is the out-bounce run backwards. At t = 0, BounceOut(d, 0, c, d) is c, so
        // the result is b.
        return b + c - BounceOut(d - t, 0.0, c, d);
    case EASE_OUT_BOUNCE:
        return BounceOut(t, b, c, d);
    case EASE_INOUT_BOUNCE:
        // Each half runs a bounce on doubled time and contributes half the change: the first half
        // is the in-bounce and the second half is the out-bounce shifted up by c/2.
        if (t < d / 2.0)
            return b + 0.5 * (c - BounceOut(d - 2.0 * t, 0.0, c, d));
        return b + 0.5 * BounceOut(2.0 * t - d, 0.0, c, d) + c / 2.0;
    default:
        // Linear, also used for any number that no case matches.
        return b + t * (c / d);
    }
}

} // namespace quorvel
