// CVorbis: an Ogg Vorbis file held whole in memory and decoded progressively by
// vorbisfile through memory callbacks; always 16-bit signed output.
// CVorbisLoader stands for "ogg".
#pragma once

#include "sound/SoundLoader.h"

#include <string>

namespace quorvel {

class CVorbis : public ISound {
public:
    CVorbis();
    ~CVorbis() override;
    CVorbis(const CVorbis&) = delete;
    CVorbis& operator=(const CVorbis&) = delete;

    [[nodiscard]] bool Open(std::shared_ptr<CFile> file) override;
    int64_t Read(void* buffer, size_t bytes) override;
    void Rewind() override;

    uint32_t SampleRate() const override { return m_sampleRate; }
    uint16_t BitsPerSample() const override { return 16; }
    uint16_t Channels() const override { return m_channels; }
    uint64_t TotalBytes() const override { return m_totalBytes; }

    // Damaged stretches skipped by Read since the last Open or Rewind.
    uint32_t SkippedHoles() const { return m_holes; }

private:
    [[nodiscard]] bool OpenDecoder();
    void CloseDecoder();

    static size_t ReadCallback(void* ptr, size_t size, size_t count, void* source);
    static int SeekCallback(void* source, int64_t offset, int whence);
    static long TellCallback(void* source);

    std::string m_buffer;
    size_t m_position = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_channels = 0;
    uint64_t m_totalBytes = 0;
    uint32_t m_holes = 0;
    struct SDecoder;
    std::unique_ptr<SDecoder> m_decoder; // open while the sound is open
};

class CVorbisLoader : public ISoundLoader {
public:
    void Extensions(std::vector<std::string>& out) const override { out.assign({"ogg"}); }
    [[nodiscard]] bool Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file) override;
};

} // namespace quorvel
