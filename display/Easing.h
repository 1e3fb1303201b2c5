// The thirty easing curves of tweens (Penner's equations), evaluated in double
// precision with the float-rounded constants the engine has always used, so that
// animations land on the same integers frame for frame.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

enum EEase : int32_t {
    EASE_LINEAR = 0,
    EASE_IN_QUAD,
    EASE_OUT_QUAD,
    EASE_INOUT_QUAD,
    EASE_IN_CUBIC,
    EASE_OUT_CUBIC,
    EASE_INOUT_CUBIC,
    EASE_IN_QUART,
    EASE_OUT_QUART,
    EASE_INOUT_QUART,
    EASE_IN_QUINT,
    EASE_OUT_QUINT,
    EASE_INOUT_QUINT,
    EASE_IN_EXPO,
    EASE_OUT_EXPO,
    EASE_INOUT_EXPO,
    EASE_IN_CIRC,
    EASE_OUT_CIRC,
    EASE_INOUT_CIRC,
    EASE_IN_SINE,
    EASE_OUT_SINE,
    EASE_INOUT_SINE,
    EASE_IN_BACK,
    EASE_OUT_BACK,
    EASE_INOUT_BACK,
    EASE_IN_ELASTIC,
    EASE_OUT_ELASTIC,
    EASE_INOUT_ELASTIC,
    EASE_IN_BOUNCE,
    EASE_OUT_BOUNCE,
    EASE_INOUT_BOUNCE,
    EASE_COUNT
};

// Curve number of a script name ("easein_quad" ...); unknown names are linear.
int32_t EaseFromName(const std::string& name);

// Value of curve `ease` at time t of duration d, from b changing by c.
// overshoot: back overshoot (0 = 1.70158) and elastic amplitude (0 = c);
// period: elastic period (0 = the curve's default).
double Ease(int32_t ease, double t, double b, double c, double d, double overshoot = 0.0, double period = 0.0);

} // namespace quorvel
