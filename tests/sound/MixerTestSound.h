// Sounds made in memory for the mixer tests and benchmark: PCM of any format,
// read in pieces of a chosen size, with chosen reads answering "nothing yet" or
// "not open", and a total length claim that may be a lie.
#pragma once

#include "sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace quorvel::test {

class CTestSound : public ISound {
public:
    CTestSound(std::vector<uint8_t> pcm, uint32_t rate, uint16_t channels, uint16_t bits)
        : m_pcm(std::move(pcm)), m_rate(rate), m_channels(channels), m_bits(bits), m_claim(m_pcm.size())
    {
    }

    CStatus Open(std::shared_ptr<CFile>) override { return CStatus::Ok(); }
    int64_t Read(void* buffer, size_t bytes) override
    {
        const size_t call = m_reads++;
        if (m_notReady.count(call))
            return kNotReady;
        if (call >= m_notOpenFrom)
            return kNotOpen;
        size_t n = std::min({bytes, m_pcm.size() - m_pos, m_piece});
        std::memcpy(buffer, m_pcm.data() + m_pos, n);
        m_pos += n;
        return int64_t(n);
    }
    void Rewind() override { m_pos = 0; }
    uint32_t SampleRate() const override { return m_rate; }
    uint16_t BitsPerSample() const override { return m_bits; }
    uint16_t Channels() const override { return m_channels; }
    uint64_t TotalBytes() const override { return m_claim; }

    // Each Read gives at most this many bytes.
    void SetPiece(size_t bytes) { m_piece = bytes; }
    // The Read calls (counted from 0) that answer kNotReady.
    void SetNotReady(std::set<size_t> calls) { m_notReady = std::move(calls); }
    // From this Read call on, the sound answers kNotOpen.
    void SetNotOpenFrom(size_t call) { m_notOpenFrom = call; }
    void ClaimTotal(uint64_t bytes) { m_claim = bytes; }
    size_t ReadCalls() const { return m_reads; }

private:
    std::vector<uint8_t> m_pcm;
    uint32_t m_rate;
    uint16_t m_channels;
    uint16_t m_bits;
    uint64_t m_claim;
    size_t m_pos = 0;
    size_t m_piece = size_t(-1);
    size_t m_reads = 0;
    size_t m_notOpenFrom = size_t(-1);
    std::set<size_t> m_notReady;
};

inline std::vector<uint8_t> ToBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = uint8_t(uint16_t(samples[i]) & 0xFF);
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

// A sine of freq Hz and the given peak, the same on every channel.
inline std::vector<int16_t> Tone(double freq, uint32_t rate, uint16_t channels, size_t frames, double peak)
{
    std::vector<int16_t> s(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            s[i * channels + c] = int16_t(std::lrint(peak * std::sin(2.0 * M_PI * freq * double(i) / rate)));
    return s;
}

// Samples that differ from their neighbours and from any shifted copy: an
// odd-stepping counter, so a repeat or a skip shows at once.
inline std::vector<int16_t> Ramp(size_t samples)
{
    std::vector<int16_t> s(samples);
    for (size_t i = 0; i < samples; ++i)
        s[i] = int16_t(int32_t((i * 7919u) % 60001u) - 30000);
    return s;
}

} // namespace quorvel::test
