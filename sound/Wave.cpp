#include "sound/Wave.h"

#include "base/Charset.h"
#include "base/LittleEndian.h"
#include "base/ScriptLog.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

CStatus ReadExact(CFile& file, void* buffer, size_t count)
{
    return CStatus::FromFailed(file.Read(buffer, count) != count);
}

// A file that says it is a WAVE file but cannot be played is named in the log
// with the reason: the caller only learns that no loader took it.
void Report(const CFile& file, const std::string& reasonUtf8)
{
    CScriptLog& log = CScriptLog::Instance();
    const int charset = log.GetCharset();
    log.Write(1, FromUtf8("WAVE ファイル \"", charset) + file.Name() + FromUtf8("\": " + reasonUtf8, charset));
}

// Refuses with a logged reason; returns the failure for the caller to return.
CStatus Refuse(const CFile& file, const std::string& reasonUtf8)
{
    Report(file, reasonUtf8);
    return CStatus::Fail();
}

} // namespace

CStatus CWave::FindChunk(const char* id, uint32_t& size)
{
    // Every round consumes at least the 8 header bytes, and a skip past the end
    // makes the next header read fail, so the walk ends within the file.
    for (;;) {
        uint8_t header[8];
        if (ReadExact(*m_file, header, sizeof header).Failed())
            return CStatus::Fail();
        size = ReadLe32(header + 4);
        if (std::memcmp(header, id, 4) == 0)
            return CStatus::Ok();
        if (m_file->Seek(size, 1) != 0)
            return CStatus::Fail();
    }
}

CStatus CWave::Open(std::shared_ptr<CFile> file)
{
    m_opened = false;
    m_file = std::move(file);
    if (!m_file)
        return CStatus::Fail();
    uint8_t riff[12];
    if (ReadExact(*m_file, riff, sizeof riff).Failed() || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return CStatus::Fail(); // not a WAVE file at all: another loader may take it
    uint32_t size = 0;
    if (FindChunk("fmt ", size).Failed())
        return Refuse(*m_file, "fmt チャンクがありません");
    if (size < 16)
        return Refuse(*m_file, "fmt チャンクが " + std::to_string(size) + " バイトしかありません");
    const int64_t formatStart = m_file->Tell();
    uint8_t format[16];
    if (formatStart < 0 || ReadExact(*m_file, format, sizeof format).Failed())
        return Refuse(*m_file, "fmt チャンクが途中で切れています");
    const uint16_t tag = ReadLe16(format);
    const uint16_t channels = ReadLe16(format + 2);
    const uint32_t rate = ReadLe32(format + 4);
    const uint32_t byteRate = ReadLe32(format + 8);
    const uint16_t blockAlign = ReadLe16(format + 12);
    const uint16_t bits = ReadLe16(format + 14);
    if (tag != 1)
        return Refuse(*m_file, "PCM 以外の形式 (形式タグ " + std::to_string(tag) + ") には対応していません");
    if (channels != 1 && channels != 2)
        return Refuse(*m_file, "チャンネル数 " + std::to_string(channels) + " には対応していません (1 か 2)");
    if (bits != 8 && bits != 16)
        return Refuse(*m_file, "量子化ビット数 " + std::to_string(bits) + " には対応していません (8 か 16)");
    if (rate == 0)
        return Refuse(*m_file, "サンプリングレートが 0 です");
    const uint64_t frame = uint64_t(channels) * (bits / 8);
    if (byteRate != frame * rate)
        return Refuse(*m_file, "バイトレート " + std::to_string(byteRate) + " が形式と合いません ("
                                   + std::to_string(frame * rate) + " のはず)");
    if (blockAlign != frame)
        return Refuse(*m_file, "ブロックサイズ " + std::to_string(blockAlign) + " が形式と合いません ("
                                   + std::to_string(frame) + " のはず)");
    if (m_file->Seek(formatStart + size, 0) != 0 || FindChunk("data", size).Failed())
        return Refuse(*m_file, "data チャンクがありません");
    m_dataStart = m_file->Tell();
    if (m_dataStart < 0)
        return CStatus::Fail();
    // A data size larger than what follows in the file is only a claim (streaming
    // writers leave 0xFFFFFFFF there, truncated copies keep the old size): the
    // stream ends where the file does, and nothing is ever sized by the claim.
    const int64_t fileSize = m_file->Size();
    const uint64_t available = fileSize > m_dataStart ? uint64_t(fileSize - m_dataStart) : 0;
    if (size > available)
        Report(*m_file, "data チャンクは " + std::to_string(size) + " バイトとありますが、ファイルには "
                            + std::to_string(available) + " バイトしかありません。ある分だけ再生します");
    m_dataSize = std::min<uint64_t>(size, available);
    m_dataSize -= m_dataSize % blockAlign;
    m_channels = channels;
    m_sampleRate = rate;
    m_bitsPerSample = bits;
    m_bytesRead = 0;
    m_opened = true;
    return CStatus::Ok();
}

int64_t CWave::Read(void* buffer, size_t bytes)
{
    if (!m_opened)
        return kNotOpen;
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

CStatus CWaveLoader::Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file)
{
    return LoadSoundAs<CWave>(out, std::move(file));
}

} // namespace quorvel
