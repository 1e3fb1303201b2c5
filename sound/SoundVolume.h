// The volume scale of sound channels: a volume is 0-1000, a linear amplitude
// factor x 1000, mapped to an output level in hundredths of a decibel (truncated
// toward zero) and from there to the linear gain the mixer multiplies by. The
// round trip through decibels keeps the levels a game was tuned with.
#pragma once

#include <cstdint>

namespace quorvel {

// 1000 and above: 0 (full level); below 1: -10000 (silence); otherwise
// trunc(2000 * log10(volume / 1000)).
int32_t VolumeToHundredthsDb(int32_t volume);

// The linear gain of a level in hundredths of a decibel (0 for -10000 and below).
float HundredthsDbToGain(int32_t hundredthsDb);

// Both steps at once.
float VolumeToGain(int32_t volume);

} // namespace quorvel
