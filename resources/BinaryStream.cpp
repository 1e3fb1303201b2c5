/*
 * Builds a byte stream as a list of chunks and reads from one separate buffer. Write fills the
 * last chunk's room and hands anything larger to WriteChunked, which adds chunks. Append moves or
 * copies another stream's chunks. Flatten and AppendTo join the chunks in order, counting the last
 * one by m_used and every other one by its size. Read and GetRemaining work only on the read
 * buffer, which Load wraps without owning and Flatten fills with an owned copy; Reset empties both
 * sides.
 */
#include "resources/BinaryStream.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

CBinaryStream::CMemoryInfo::~CMemoryInfo()
{
    Clear();
}

// Resets the descriptor even when it does not own the bytes, so a buffer from Load is dropped
// without being freed.
void CBinaryStream::CMemoryInfo::Clear()
{
    if (ownsData)
        delete[] data;
    data = nullptr;
    size = 0;
    ownsData = false;
}

CStatus CBinaryStream::WriteChunked(const void* data, size_t count)
{
    if (count == 0)
        return CStatus::Ok();
    // Checked before anything is copied, so a write that would pass the 32-bit position fails and
    // changes nothing.
    if (count > UINT32_MAX - m_position)
        return CStatus::Fail();
    const uint8_t* src = static_cast<const uint8_t*>(data);
    size_t left = count;
    while (left > 0) {
        // A new chunk takes the larger of the bytes left and the growth size. Example: with
        // nothing written, a 10-byte write makes a 256-byte chunk and raises the growth size to
        // 512. A later 1000-byte write fills the 246 free bytes, then makes a 754-byte chunk, and
        // the growth size becomes 1024.
        if (m_free == 0) {
            // Doubling keeps the chunk count logarithmic in the stream's size; the
            // room never passes the 4 GiB a position can address.
            uint32_t capacity =
                static_cast<uint32_t>(std::min<size_t>(std::max<size_t>(left, m_nextChunk), UINT32_MAX - m_position));
            m_nextChunk = std::min(m_nextChunk * 2, kLargestGrowth);
            m_chunks.push_back(std::make_shared<CMemoryInfo>(capacity, new uint8_t[capacity], true));
            m_tail = m_chunks.back()->data;
            m_used = 0;
            m_free = capacity;
        }
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(left, m_free));
        std::memcpy(m_tail + m_used, src, n);
        m_used += n;
        m_free -= n;
        src += n;
        left -= n;
    }
    // The position moves only once the whole count is copied.
    m_position += static_cast<uint32_t>(count);
    return CStatus::Ok();
}

uint32_t CBinaryStream::GetRemaining() const
{
    // A position set past the end with SetPosition counts as nothing left instead of wrapping
    // around.
    return m_position < m_readBuffer.size ? m_readBuffer.size - m_position : 0;
}

CStatus CBinaryStream::Read(void* destination, size_t count)
{
    if (count > GetRemaining())
        return CStatus::Fail();
    // Skipping a zero count lets destination be null.
    if (count > 0)
        std::memcpy(destination, m_readBuffer.data + m_position, count);
    m_position += static_cast<uint32_t>(count);
    return CStatus::Ok();
}

void CBinaryStream::Load(const void* data, size_t size)
{
    Reset();
    if (!data || size == 0)
        return;
    // Positions are 32-bit; a larger buffer is read as far as they reach.
    m_readBuffer.size = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    m_readBuffer.data = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
    m_readBuffer.ownsData = false;
}

void CBinaryStream::Append(CBinaryStream& other, bool toFront)
{
    if (&other == this || other.m_chunks.empty()) {
        if (&other != this)
            other.Reset();
        return;
    }
    // Trim the last chunks to their used parts so every chunk before the new last
    // one is full, which is what Write and Flatten rely on.
    other.m_chunks.back()->size = other.m_used;
    // Copies when other is smaller than the chunk this stream would make next, or fits the room
    // left in its last chunk; the + 1 lets a size equal to m_free count. Example: with 100 free
    // and a next chunk of 512, a 300-byte stream is copied and a 600-byte one is spliced.
    if (!toFront && other.m_position < std::max(m_nextChunk, m_free + 1)) {
        for (const auto& chunk : other.m_chunks)
            if (Write(chunk->data, chunk->size).Failed())
                break; // past 4 GiB: the stream ends short, as a splice would overflow
        other.Reset();
        return;
    }
    if (toFront) {
        bool wasEmpty = m_chunks.empty();
        m_chunks.splice(m_chunks.begin(), other.m_chunks);
        if (wasEmpty) {
            // The other's last chunk is now ours.
            m_used = other.m_used;
            // With m_free at 0 and no tail, the next Write starts a new chunk instead of writing
            // past the moved chunk's used bytes.
            m_free = 0;
            m_tail = nullptr;
        }
    } else {
        // Our last chunk is trimmed and m_free is zeroed, so no write lands in a spliced chunk;
        // the next Write starts a new one.
        if (!m_chunks.empty())
            m_chunks.back()->size = m_used;
        m_chunks.splice(m_chunks.end(), other.m_chunks);
        m_used = m_chunks.back()->size;
        m_free = 0;
        m_tail = nullptr;
    }
    m_position += other.m_position;
    other.Reset();
}

const CBinaryStream::CMemoryInfo& CBinaryStream::Flatten()
{
    // Any earlier read buffer is freed first, so a reference from an earlier Flatten no longer
    // holds valid bytes.
    m_readBuffer.Clear();
    size_t total = 0;
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it)
        total += std::next(it) == m_chunks.end() ? m_used : (*it)->size;
    if (total == 0)
        return m_readBuffer;
    uint8_t* joined = new uint8_t[total];
    size_t at = 0;
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it) {
        uint32_t n = std::next(it) == m_chunks.end() ? m_used : (*it)->size;
        std::memcpy(joined + at, (*it)->data, n);
        at += n;
    }
    m_readBuffer.size = static_cast<uint32_t>(total);
    m_readBuffer.data = joined;
    m_readBuffer.ownsData = true;
    return m_readBuffer;
}

void CBinaryStream::AppendTo(std::string& out) const
{
    out.reserve(out.size() + m_position);
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it) {
        uint32_t n = std::next(it) == m_chunks.end() ? m_used : (*it)->size;
        out.append(reinterpret_cast<const char*>((*it)->data), n);
    }
}

void CBinaryStream::Reset()
{
    m_chunks.clear();
    m_readBuffer.Clear();
    m_position = 0;
    m_tail = nullptr;
    // Chunk growth starts again from the minimum size.
    m_nextChunk = kMinimumChunk;
    m_used = 0;
    m_free = 0;
}

} // namespace quorvel
