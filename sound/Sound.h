// ISound: a decoded sound as a source of raw PCM bytes of a known format. The
// samples are interleaved little-endian signed 16-bit, or unsigned 8-bit for 8-bit
// WAV data. A sound is created by its loader, opened once, then read and rewound
// by one output channel.
#pragma once

#include "base/Status.h"
#include "resources/File.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvel {

class ISound {
public:
    // What Read returns besides a byte count.
    static constexpr int64_t kNotOpen = -1;
    static constexpr int64_t kNotReady = -2; // nothing decoded yet; ask again later

    virtual ~ISound() = default;

    // Takes the opened file and reads its header.
    virtual CStatus Open(std::shared_ptr<CFile> file) = 0;
    // Up to `bytes` bytes of PCM into buffer: the count produced, 0 at the end,
    // kNotOpen when the sound is not open.
    virtual int64_t Read(void* buffer, size_t bytes) = 0;
    // The next Read starts again at the first sample.
    virtual void Rewind() = 0;

    virtual uint32_t SampleRate() const = 0;
    virtual uint16_t BitsPerSample() const = 0;
    virtual uint16_t Channels() const = 0;
    // Length of the whole PCM stream in bytes.
    virtual uint64_t TotalBytes() const = 0;
};

} // namespace quorvel
