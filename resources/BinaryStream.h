// CBinaryStream: the in-memory byte stream under every binary format the engine
// writes or reads itself (save files, archive indexes, HTTP bodies). Writing
// chains chunks of 256 bytes and up, each new one twice the last (up to 1 MiB),
// and never moves bytes already written;
// Flatten joins them once at the end. Reading works on one buffer, which Load
// wraps without copying; a read that needs more bytes than remain delivers
// nothing, so truncated data is never read past its end.
#pragma once

#include "base/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>

namespace quorvel {

class CBinaryStream {
public:
    // A buffer descriptor; the bytes are freed with it only when it owns them.
    struct CMemoryInfo {
        CMemoryInfo() = default;
        CMemoryInfo(uint32_t byteCount, uint8_t* bytes, bool owns) : size(byteCount), data(bytes), ownsData(owns) {}
        ~CMemoryInfo();
        CMemoryInfo(const CMemoryInfo&) = delete;
        CMemoryInfo& operator=(const CMemoryInfo&) = delete;

        // Frees owned bytes and empties the descriptor.
        void Clear();

        uint32_t size = 0;
        uint8_t* data = nullptr;
        bool ownsData = false;
    };

    static constexpr uint32_t kMinimumChunk = 256;
    static constexpr uint32_t kLargestGrowth = 1u << 20;

    CBinaryStream() = default;
    CBinaryStream(const CBinaryStream&) = delete;
    CBinaryStream& operator=(const CBinaryStream&) = delete;

    // Appends bytes to the chunk list; fails when the stream would pass 4 GiB.
    // Small values go straight into the last chunk's room.
    CStatus Write(const void* data, size_t count)
    {
        if (count == 0 || count > m_free)
            return WriteChunked(data, count);
        std::memcpy(m_tail + m_used, data, count);
        m_used += static_cast<uint32_t>(count);
        m_free -= static_cast<uint32_t>(count);
        m_position += static_cast<uint32_t>(count);
        return CStatus::Ok();
    }
    // Room for count more bytes at the end of the last chunk, counted as written
    // and returned for the caller to fill; null when the chunk has not that much
    // room (then Write). Lets a writer of many small values update the stream once
    // per record instead of once per value.
    uint8_t* Claim(size_t count)
    {
        if (count == 0 || count > m_free)
            return nullptr;
        uint8_t* at = m_tail + m_used;
        m_used += static_cast<uint32_t>(count);
        m_free -= static_cast<uint32_t>(count);
        m_position += static_cast<uint32_t>(count);
        return at;
    }
    // Copies count bytes from the read buffer at the position and advances it. When
    // fewer remain, nothing is copied, the position stays and it fails.
    CStatus Read(void* destination, size_t count);

    // Writing: bytes written so far. Reading: offset of the next byte.
    uint32_t GetPosition() const { return m_position; }
    void SetPosition(uint32_t position) { m_position = position; }
    // Bytes of the read buffer after the position (0 past its end).
    uint32_t GetRemaining() const;

    // Resets and reads from the given bytes, which are not copied and must outlive
    // the reading.
    void Load(const void* data, size_t size);
    // Moves every chunk of other behind (or in front of) this stream's chunks, adds
    // its size to the position and resets other. Behind, a stream smaller than the
    // next chunk this one would make is copied in instead, so many small nested
    // blocks neither cost a chunk each nor leave a chunk's room unused.
    void Append(CBinaryStream& other, bool toFront = false);
    // Copies all chunks in order into one owned read buffer and returns it; the
    // buffer stays empty when nothing was written. The position is kept.
    const CMemoryInfo& Flatten();
    // Appends every byte written so far to out, without a read buffer of its own.
    void AppendTo(std::string& out) const;
    const CMemoryInfo& GetReadBuffer() const { return m_readBuffer; }
    // Frees chunks and read buffer; position 0.
    void Reset();

private:
    CStatus WriteChunked(const void* data, size_t count);

    // Chunks are full except the last; m_used and m_free describe the last one,
    // m_tail is its data (null when it has no room left).
    // After an Append every chunk's size is its used byte count.
    std::list<std::shared_ptr<CMemoryInfo>> m_chunks;
    CMemoryInfo m_readBuffer;
    uint32_t m_position = 0;
    uint8_t* m_tail = nullptr;
    uint32_t m_nextChunk = kMinimumChunk;
    uint32_t m_used = 0;
    uint32_t m_free = 0;
};

} // namespace quorvel
