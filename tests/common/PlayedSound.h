// What the headless sound device played, read back from its -audio-out WAV file
// (16-bit stereo at 48000 Hz) and measured over windows of milliseconds: levels,
// the strength of single frequencies (Goertzel), onsets and pitch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::test {

// The rate the engine asks its sound device for.
constexpr double kOutputRate = 48000;

// What the device played, as written to the WAV file.
struct SOutput {
    std::vector<int16_t> samples; // interleaved stereo
    std::vector<double> left;

    // The samples of a 16-bit stereo WAV file as the headless device writes it.
    static SOutput FromWav(const std::string& wav)
    {
        SOutput out;
        for (size_t i = 44; i + 3 < wav.size(); i += 4) {
            out.samples.push_back(int16_t(uint16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8)));
            out.samples.push_back(int16_t(uint16_t(uint8_t(wav[i + 2]) | uint8_t(wav[i + 3]) << 8)));
            out.left.push_back(out.samples[out.samples.size() - 2]);
        }
        return out;
    }

    double Ms() const { return double(left.size()) / kOutputRate * 1000; }
    // Root mean square of the left channel over [fromMs, fromMs + ms).
    double Rms(double fromMs, double ms) const
    {
        const size_t a = size_t(fromMs * kOutputRate / 1000), n = size_t(ms * kOutputRate / 1000);
        double sum = 0;
        for (size_t i = a; i < a + n && i < left.size(); ++i)
            sum += left[i] * left[i];
        return std::sqrt(sum / double(n));
    }
    // The amplitude of one frequency over a window (Goertzel); windows holding
    // whole periods of the tones compared keep them apart exactly.
    double Amplitude(double freq, double fromMs, double ms) const
    {
        const size_t a = size_t(fromMs * kOutputRate / 1000), n = size_t(ms * kOutputRate / 1000);
        const double coeff = 2 * std::cos(2 * M_PI * freq / kOutputRate);
        double s1 = 0, s2 = 0;
        for (size_t i = a; i < a + n && i < left.size(); ++i) {
            const double s0 = left[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / double(n);
    }
    // The time of the first sample louder than threshold, -1 for none.
    double OnsetMs(double threshold = 4) const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (std::abs(left[i]) > threshold)
                return double(i) / kOutputRate * 1000;
        return -1;
    }
    // The time just after the last sample louder than threshold.
    double EndMs(double threshold = 4) const
    {
        for (size_t i = left.size(); i > 0; --i)
            if (std::abs(left[i - 1]) > threshold)
                return double(i) / kOutputRate * 1000;
        return -1;
    }
    // The first window start from fromMs on (1 ms steps) where pred holds, -1 for none.
    double FirstMs(double fromMs, const std::function<bool(double)>& pred) const
    {
        for (double t = fromMs; t < Ms(); t += 1)
            if (pred(t))
                return t;
        return -1;
    }
    // Pitch from the rising zero crossings over a stretch, each placed between its
    // two samples.
    double PitchHz(double fromMs, double ms) const
    {
        const size_t a = size_t(fromMs * kOutputRate / 1000),
                     b = std::min(left.size(), a + size_t(ms * kOutputRate / 1000));
        double first = -1, last = -1;
        int crossings = 0;
        for (size_t i = a + 1; i < b; ++i)
            if (left[i - 1] < 0 && left[i] >= 0) {
                const double at = double(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
                if (first < 0)
                    first = at;
                last = at;
                ++crossings;
            }
        return crossings < 2 ? 0 : (crossings - 1) * kOutputRate / (last - first);
    }
};

} // namespace quorvel::test
