#include "display/Mja.h"

#include "base/Limits.h"
#include "base/ScriptLog.h"

#include <cmath>

namespace quorvel {

namespace {

constexpr int64_t kFramesOffset = 8;

bool ReadU32(CFile& file, uint32_t& value)
{
    uint8_t b[4];
    if (file.Read(b, 4) != 4)
        return true;
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16
            | static_cast<uint32_t>(b[3]) << 24;
    return false;
}

} // namespace

bool CMja::open(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file, bool loop)
{
    m_surface = surface;
    m_file = file;
    m_loop = loop;
    m_started = false;
    m_lastChunk = -1;
    m_chunkStarts.assign(1, kFramesOffset);
    m_indexComplete = false;
    m_msPerFrame = 0;
    if (!m_surface || !m_file || !m_file->IsOpen() || m_file->Seek(0, SEEK_SET) != 0)
        return true;
    uint8_t header[4];
    if (m_file->Read(header, 4) != 4 || header[0] != 0x4D || header[1] != 0x4A || header[2] != 0x41)
        return true;
    m_flags = header[3];
    uint32_t rate = 0;
    if (ReadU32(*m_file, rate))
        return true;
    if (DecodeFrame(0))
        return true;
    // A rate of 0 would make every frame last forever: the first one stays.
    m_msPerFrame = rate ? 1000.0f / static_cast<float>(rate) : 0.0f;
    return false;
}

void CMja::update()
{
    if (m_msPerFrame <= 0)
        return;
    const uint32_t now = m_clock ? m_clock() : 0;
    if (!m_started) {
        m_started = true;
        m_start = now;
        return;
    }
    const double elapsed = static_cast<double>(now - m_start);
    const auto frame = static_cast<int64_t>(std::floor(elapsed / m_msPerFrame));
    if (!DecodeFrame(frame))
        return;
    // The end of the stream, or a frame cut short, which ends it likewise.
    if (m_loop) {
        m_start = now;
        if (!DecodeFrame(0))
            return;
    }
    m_msPerFrame = 0; // stays on the last decoded frame
}

CStatus CMja::ReadChunk(std::vector<uint8_t>& buffer, size_t& length)
{
    uint32_t size = 0;
    if (ReadU32(*m_file, size))
        return CStatus::Fail();
    // A length past the end of the file is a cut stream, found before any memory
    // is taken for it.
    const int64_t left = m_file->Size() - m_file->Tell();
    if (left < 0 || static_cast<uint64_t>(size) > static_cast<uint64_t>(left))
        return CStatus::Fail();
    if (buffer.size() < size)
        buffer.resize(size);
    length = size;
    return CStatus::FromFailed(m_file->Read(buffer.data(), size) != size);
}

bool CMja::DecodeFrame(int64_t frame)
{
    if (frame < 0)
        return true;
    const int64_t first = frame * ChunksPerFrame();
    if (first == m_lastChunk)
        return false; // already on the surface
    if (ReadFrame(first).Failed())
        return true;
    m_lastChunk = first;
    return false;
}

CStatus CMja::IndexChunks(int64_t count)
{
    // The index grows from the last chunk known, once for the whole stream: a
    // later frame, a loop or a frame past the end costs no scan again.
    const int64_t fileSize = m_file->Size();
    if (!m_indexComplete && m_file->Seek(m_chunkStarts.back(), SEEK_SET) != 0)
        return CStatus::Fail();
    while (!m_indexComplete && static_cast<int64_t>(m_chunkStarts.size()) <= count) {
        if (m_chunkStarts.size() > kMaxMjaChunks) {
            CScriptLog::Instance().Write(1, m_file->Name() + ": the stream has more than "
                                                + std::to_string(kMaxMjaChunks) + " chunks; it ends at that chunk");
            m_indexComplete = true;
            break;
        }
        const int64_t at = m_chunkStarts.back();
        uint32_t size = 0;
        if (ReadU32(*m_file, size) || at + 4 + int64_t(size) > fileSize
            || m_file->Seek(at + 4 + int64_t(size), SEEK_SET) != 0) {
            m_indexComplete = true; // the last start is the end of the stream
            break;
        }
        m_chunkStarts.push_back(at + 4 + int64_t(size));
    }
    return CStatus::FromFailed(static_cast<int64_t>(m_chunkStarts.size()) <= count);
}

CStatus CMja::ReadFrame(int64_t first)
{
    // The frame's chunks are whole when the start after its last one is known.
    if (IndexChunks(first + ChunksPerFrame()).Failed() || m_file->Seek(m_chunkStarts[size_t(first)], SEEK_SET) != 0)
        return CStatus::Fail();
    size_t colourLength = 0, alphaLength = 0;
    if (ReadChunk(m_colour, colourLength).Failed())
        return CStatus::Fail();
    if ((m_flags & 1) && ReadChunk(m_alpha, alphaLength).Failed())
        return CStatus::Fail();
    return m_decoder.decode(m_surface.get(), m_colour.data(), colourLength, (m_flags & 1) ? m_alpha.data() : nullptr,
                            alphaLength);
}
} // namespace quorvel
