#include "sound/MixerChannel.h"

#include <algorithm>
#include <samplerate.h>

namespace quorvel {

namespace {

// Linear interpolation: the cheapest converter that keeps pitch and level; a
// game's effects and music mostly arrive at 44.1 or 48 kHz, where any ringing of
// a plain interpolator is far above hearing.
constexpr int kConverterType = SRC_LINEAR;

// The converter takes output-to-input ratios up to this (the library's own bound).
// A source slower than that against the output (a 1 Hz sound into 48 kHz) first
// has each frame repeated, so the converter sees a rate it takes.
constexpr uint64_t kMaxConverterRatio = 256;

// How many times each source frame is repeated before conversion: 1 unless the
// source is too slow for the converter alone.
uint32_t HoldFactor(uint32_t rate, uint32_t outRate)
{
    if (rate == 0)
        return 1;
    const uint64_t step = uint64_t(rate) * kMaxConverterRatio;
    return uint32_t(std::max<uint64_t>(1, (uint64_t(outRate) + step - 1) / step));
}

void ToFloat(const uint8_t* p, size_t samples, uint16_t bits, float* out)
{
    if (bits == 16) {
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8))) * (1.0f / 32768.0f);
    } else {
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int(p[i]) - 128) * (1.0f / 128.0f);
    }
}

// Mono plays at full level on both sides.
void AddScaled(float* acc, const float* in, size_t frames, uint16_t channels, float gain)
{
    if (channels == 1) {
        for (size_t i = 0; i < frames; ++i) {
            const float v = in[i] * gain;
            acc[2 * i] += v;
            acc[2 * i + 1] += v;
        }
    } else {
        for (size_t i = 0; i < frames * 2; ++i)
            acc[i] += in[i] * gain;
    }
}

// ToFloat of frames [sub, sub + frames) of the source with each frame repeated
// hold times.
void ToFloatHeld(const uint8_t* p, size_t sub, size_t frames, uint32_t hold, uint16_t channels, uint16_t bits,
                 float* out)
{
    const size_t frameBytes = size_t(channels) * (bits / 8);
    for (size_t j = 0; j < frames; ++j)
        ToFloat(p + (sub + j) / hold * frameBytes, channels, bits, out + j * channels);
}

} // namespace

CMixerChannel::CMixerChannel(const SPcmFormat& format, size_t halfBytes) : m_format(format), m_halfBytes(halfBytes) {}

CMixerChannel::~CMixerChannel()
{
    if (m_converter)
        src_delete(m_converter);
}

CStatus CMixerChannel::CreateConverter()
{
    int error = 0;
    m_converter = src_new(kConverterType, m_format.channels, &error);
    return CStatus::FromFailed(m_converter == nullptr);
}

void CMixerChannel::Restart()
{
    m_pos = 0;
    m_heldPart = 0;
    ended = false;
    played = 0;
    if (m_converter)
        src_reset(m_converter);
}

size_t CMixerChannel::Fetch(const uint8_t*& p, bool& end)
{
    const size_t frameBytes = m_format.FrameBytes();
    end = false;
    if (!IsStreamed()) {
        if (m_pos + frameBytes > data.size()) {
            if (!loop || data.size() < frameBytes) {
                end = true;
                return 0;
            }
            m_pos = 0;
        }
        p = data.data() + m_pos;
        return (data.size() - m_pos) / frameBytes;
    }
    const size_t half = m_pos / m_halfBytes;
    if (!filled[half])
        return 0;
    p = data.data() + m_pos;
    return ((half + 1) * m_halfBytes - m_pos) / frameBytes;
}

void CMixerChannel::Consume(size_t frames)
{
    const size_t half = IsStreamed() ? m_pos / m_halfBytes : 0;
    m_pos += frames * m_format.FrameBytes();
    played += frames;
    if (IsStreamed() && m_pos == (half + 1) * m_halfBytes) {
        filled[half] = false;
        m_pos = half == 0 ? m_halfBytes : 0;
    }
}

void FloatToInt16(const float* in, int16_t* out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i) {
        // Rounded half away from zero; a library call per sample would cost more
        // than the rest of the mix.
        const float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = int16_t(int32_t(v + (v < 0 ? -0.5f : 0.5f)));
    }
}

size_t CMixerChannel::MixInto(float* acc, size_t frames, uint32_t outRate, SMixScratch& scratch)
{
    const uint16_t channels = m_format.channels;
    const bool convert = m_format.rate != outRate && m_converter;
    size_t done = 0;
    while (done < frames && !ended) {
        const uint8_t* p = nullptr;
        bool end = false;
        const size_t avail = Fetch(p, end);
        if (avail == 0 && !end)
            break; // waiting for a refill: silence, and the position stays
        if (!convert) {
            if (end) {
                ended = true;
                break;
            }
            const size_t n = std::min({avail, frames - done, SMixScratch::kOutFrames});
            ToFloat(p, n * channels, m_format.bits, scratch.in);
            AddScaled(acc + done * 2, scratch.in, n, channels, gain);
            Consume(n);
            done += n;
            continue;
        }
        // Only about the input the wanted output needs is converted to float; the
        // converter keeps what it does not use for the next call. A source too slow
        // for the converter goes in with each frame held for hold frames, of which
        // m_heldPart of the current one were used already.
        const uint32_t hold = HoldFactor(m_format.rate, outRate);
        m_heldPart = std::min<size_t>(m_heldPart, hold - 1);
        const size_t heldAvail = avail == 0 ? 0 : avail * hold - m_heldPart;
        const uint64_t inRate = uint64_t(m_format.rate) * hold;
        const size_t wantOut = std::min(frames - done, SMixScratch::kOutFrames);
        const size_t wantIn = size_t(uint64_t(wantOut) * inRate / outRate) + 16;
        const size_t nIn = std::min({heldAvail, wantIn, SMixScratch::kInFrames});
        if (hold == 1)
            ToFloat(p, nIn * channels, m_format.bits, scratch.in);
        else
            ToFloatHeld(p, m_heldPart, nIn, hold, channels, m_format.bits, scratch.in);
        SRC_DATA d{};
        d.data_in = scratch.in;
        d.input_frames = long(nIn);
        d.data_out = scratch.out;
        d.output_frames = long(wantOut);
        d.end_of_input = end ? 1 : 0;
        d.src_ratio = double(outRate) / double(inRate);
        if (src_process(m_converter, &d) != 0)
            break;
        AddScaled(acc + done * 2, scratch.out, size_t(d.output_frames_gen), channels, gain);
        const size_t used = m_heldPart + size_t(d.input_frames_used);
        m_heldPart = used % hold;
        Consume(used / hold);
        done += size_t(d.output_frames_gen);
        if (end && d.output_frames_gen == 0)
            ended = true;
        else if (d.output_frames_gen == 0 && d.input_frames_used == 0)
            break;
    }
    return done;
}

} // namespace quorvel
