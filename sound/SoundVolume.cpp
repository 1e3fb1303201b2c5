/*
 * Converts a 0-1000 volume to hundredths of a decibel and then to a linear gain, clamping both
 * ends so full level and silence skip the logarithm.
 */
#include "sound/SoundVolume.h"

#include <cmath>

namespace quorvel {

int32_t VolumeToHundredthsDb(int32_t volume)
{
    if (volume >= 1000)
        return 0;
    if (volume < 1)
        return -10000;
    // Worked example: volume 500 gives 2000 × log10(0.5) = -602.06, which truncates to -602.
    return int32_t(std::trunc(2000.0 * std::log10(double(volume) / 1000.0)));
}

float HundredthsDbToGain(int32_t hundredthsDb)
{
    if (hundredthsDb <= -10000)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

float VolumeToGain(int32_t volume)
{
    return HundredthsDbToGain(VolumeToHundredthsDb(volume));
}

} // namespace quorvel
