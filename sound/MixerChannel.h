// CMixerChannel: one output channel as the mixer sees it: the PCM format of its
// sound, its samples (the whole decoded sound, or a ring of two halves that the
// main thread refills while the other half plays), the play position, the
// converter to the device's rate and the gain. Every field is guarded by the
// mixer's lock. Sample data is written without the lock only where the mixer does
// not read: into a half not marked filled, or while the channel does not play.
#pragma once

#include "base/Status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace quorvel {

struct SPcmFormat {
    uint32_t rate = 0;
    uint16_t channels = 0; // 1 or 2
    uint16_t bits = 0;     // 8 (unsigned) or 16 (signed, little-endian)
    size_t FrameBytes() const { return size_t(channels) * (bits / 8); }
};

// Work space of one mixing pass, shared by all channels (only the mixing thread
// uses it).
struct SMixScratch {
    static constexpr size_t kInFrames = 2048;
    static constexpr size_t kOutFrames = 512;
    float in[kInFrames * 2];
    float out[kOutFrames * 2];
};

// Full-scale floats to 16-bit samples, clipped.
void FloatToInt16(const float* in, int16_t* out, size_t samples);

class CMixerChannel {
public:
    CMixerChannel(const SPcmFormat& format, size_t halfBytes);
    ~CMixerChannel();
    CMixerChannel(const CMixerChannel&) = delete;
    CMixerChannel& operator=(const CMixerChannel&) = delete;

    // Creates the rate converter (main thread).
    CStatus CreateConverter();
    // Back to the first sample with the converter emptied.
    void Restart();

    // Adds up to frames frames at outRate into acc (interleaved stereo), scaled by
    // the gain, and returns how many it added. A whole sound that runs out without
    // loop is marked ended; a streamed one that reaches a half not refilled yet
    // stays there and adds nothing more.
    size_t MixInto(float* acc, size_t frames, uint32_t outRate, SMixScratch& scratch);
    // A whole sound's samples were converted to another format (while stopped).
    void SetFormat(const SPcmFormat& format) { m_format = format; }

    bool IsStreamed() const { return m_halfBytes != 0; }
    const SPcmFormat& Format() const { return m_format; }
    size_t HalfBytes() const { return m_halfBytes; }

    // Whole: the decoded sound. Streamed: two halves of HalfBytes() each.
    std::vector<uint8_t> data;
    bool playing = false;
    bool loop = false;  // whole sounds only; a ring always cycles
    bool ended = false; // a whole sound without loop ran out
    float gain = 1.0f;
    bool filled[2] = {false, false}; // streamed: refilled since the mixer last played it
    // Source frames handed to the converter since the last Restart: the clock a
    // movie's picture follows.
    uint64_t played = 0;

private:
    // The frames playable from the position without a break, at p. 0 with end set
    // when a whole sound ran out; 0 without end at a half not yet refilled.
    size_t Fetch(const uint8_t*& p, bool& end);
    // Moves the position on; a streamed half played to its end wants a refill.
    void Consume(size_t frames);

    SPcmFormat m_format;
    size_t m_halfBytes = 0; // 0 for a whole sound
    size_t m_pos = 0;       // byte offset into data
    size_t m_heldPart = 0;  // repeats of the frame at m_pos already converted (slow sources)
    SRC_STATE_tag* m_converter = nullptr;
};

} // namespace quorvel
