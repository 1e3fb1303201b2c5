#include "sound/Wave.h"

#include "base/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

[[nodiscard]] bool ReadExact(CFile& file, void* buffer, size_t count)
{
    return file.Read(buffer, count) != count;
}

} // namespace

bool CWave::FindChunk(const char* id, uint32_t& size)
{
    for (;;) {
        uint8_t header[8];
        if (ReadExact(*m_file, header, sizeof header))
            return true;
        size = ReadLe32(header + 4);
        if (std::memcmp(header, id, 4) == 0)
            return false;
        if (m_file->Seek(size, 1) != 0)
            return true;
    }
}

bool CWave::Open(std::shared_ptr<CFile> file)
{
    m_opened = false;
    m_file = std::move(file);
    if (!m_file)
        return true;
    uint8_t riff[12];
    if (ReadExact(*m_file, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return true;
    uint32_t size = 0;
    if (FindChunk("fmt ", size) || size < 16)
        return true;
    const int64_t formatStart = m_file->Tell();
    uint8_t format[16];
    if (formatStart < 0 || ReadExact(*m_file, format, sizeof format))
        return true;
    const uint16_t tag = ReadLe16(format);
    const uint16_t channels = ReadLe16(format + 2);
    const uint32_t rate = ReadLe32(format + 4);
    const uint32_t byteRate = ReadLe32(format + 8);
    const uint16_t blockAlign = ReadLe16(format + 12);
    const uint16_t bits = ReadLe16(format + 14);
    if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0)
        return true;
    if (uint64_t(byteRate) != uint64_t(channels) * rate * (bits / 8) || blockAlign != channels * (bits / 8))
        return true;
    if (m_file->Seek(formatStart + size, 0) != 0 || FindChunk("data", size))
        return true;
    m_dataStart = m_file->Tell();
    if (m_dataStart < 0)
        return true;
    // A data size larger than what follows in the file is only a claim: the
    // stream ends where the file does.
    const int64_t fileSize = m_file->Size();
    uint64_t available = fileSize > m_dataStart ? uint64_t(fileSize - m_dataStart) : 0;
    m_dataSize = std::min<uint64_t>(size, available);
    m_dataSize -= m_dataSize % blockAlign;
    m_channels = channels;
    m_sampleRate = rate;
    m_bitsPerSample = bits;
    m_bytesRead = 0;
    m_opened = true;
    return false;
}

int64_t CWave::Read(void* buffer, size_t bytes)
{
    if (!m_opened)
        return 0;
    const uint64_t left = m_dataSize - m_bytesRead;
    const size_t count = size_t(std::min<uint64_t>(bytes, left));
    const size_t got = count ? m_file->Read(buffer, count) : 0;
    m_bytesRead += got;
    return int64_t(got);
}

void CWave::Rewind()
{
    if (!m_opened)
        return;
    if (m_file->Seek(m_dataStart, 0) == 0)
        m_bytesRead = 0;
}

bool CWaveLoader::Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file)
{
    auto sound = std::make_shared<CWave>();
    if (sound->Open(std::move(file))) {
        out.reset();
        return true;
    }
    out = std::move(sound);
    return false;
}

} // namespace quorvel
