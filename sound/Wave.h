// CWave: a RIFF WAVE file with PCM data (8-bit unsigned or 16-bit signed, one or
// two channels), streamed straight from the file. CWaveLoader stands for "wav".
#pragma once

#include "base/Status.h"
#include "sound/SoundLoader.h"

namespace quorvel {

class CWave : public ISound {
public:
    CStatus Open(std::shared_ptr<CFile> file) override;
    int64_t Read(void* buffer, size_t bytes) override;
    void Rewind() override;

    uint32_t SampleRate() const override { return m_sampleRate; }
    uint16_t BitsPerSample() const override { return m_bitsPerSample; }
    uint16_t Channels() const override { return m_channels; }
    uint64_t TotalBytes() const override { return m_dataSize; }

private:
    // Reads chunk headers until one with the id; the others are skipped by their
    // size, taken as is (no padding to an even count). Fails when none is found.
    CStatus FindChunk(const char* id, uint32_t& size);

    std::shared_ptr<CFile> m_file;
    bool m_opened = false;
    uint32_t m_sampleRate = 0;
    uint16_t m_bitsPerSample = 0;
    uint16_t m_channels = 0;
    uint64_t m_dataSize = 0;
    int64_t m_dataStart = 0;
    uint64_t m_bytesRead = 0;
};

class CWaveLoader : public ISoundLoader {
public:
    void Extensions(std::vector<std::string>& out) const override { out.assign({"wav"}); }
    CStatus Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file) override;
};

} // namespace quorvel
