// CVorbis: an Ogg Vorbis file held whole in memory and decoded progressively by
// vorbisfile through memory callbacks; always 16-bit signed output.
// CVorbisLoader stands for "ogg".
//
// A chained file (several Vorbis streams one after another) plays on through its
// links while they keep the first link's sample rate and channel count; the sound
// ends at the first link whose format differs, since an output channel is built
// for one format. TotalBytes adds up the lengths those links claim in their last
// granule positions: a forged file can claim hours, so it is a hint for the
// mixer, never a size to allocate.
#pragma once

#include "base/Status.h"
#include "sound/SoundLoader.h"

#include <string>

namespace quorvel {

class CVorbis : public ISound {
public:
    CVorbis();
    ~CVorbis() override;
    CVorbis(const CVorbis&) = delete;
    CVorbis& operator=(const CVorbis&) = delete;

    CStatus Open(std::shared_ptr<CFile> file) override;
    // Any byte count may be asked for; a partial sample frame is kept for the
    // next call, so the stream is the same however it is cut into reads.
    int64_t Read(void* buffer, size_t bytes) override;
    void Rewind() override;

    uint32_t SampleRate() const override { return m_sampleRate; }
    uint16_t BitsPerSample() const override { return 16; }
    uint16_t Channels() const override { return m_channels; }
    uint64_t TotalBytes() const override { return m_totalBytes; }

    // Damaged stretches skipped by Read since the last Open or Rewind.
    uint32_t SkippedHoles() const { return m_holes; }

private:
    // Opens vorbisfile on the buffer from its start: 0, or vorbisfile's error code.
    [[nodiscard]] int OpenDecoder();
    void CloseDecoder();
    // One ov_read call into out (at most `bytes`, whole frames): bytes produced,
    // 0 at the end of what this sound plays, -1 for a skipped hole.
    long DecodeSome(char* out, size_t bytes);

    static size_t ReadCallback(void* ptr, size_t size, size_t count, void* source);
    static int SeekCallback(void* source, int64_t offset, int whence);
    static long TellCallback(void* source);

    std::string m_name; // of the file, for log lines
    std::string m_buffer;
    size_t m_position = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_channels = 0;
    uint64_t m_totalBytes = 0;
    uint32_t m_holes = 0;
    bool m_ended = false;        // end reached (a format change or a stream beyond repair)
    int m_section = 0;           // link of the last decoded samples
    bool m_reportedHole = false; // damage is logged once per sound, not on every loop
    std::string m_partial;       // one decoded sample frame of which a part is still unread
    size_t m_partialUsed = 0;    // bytes of m_partial already handed out
    struct SDecoder;
    std::unique_ptr<SDecoder> m_decoder; // open while the sound is open
};

class CVorbisLoader : public ISoundLoader {
public:
    void Extensions(std::vector<std::string>& out) const override { out.assign({"ogg"}); }
    CStatus Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file) override;
};

} // namespace quorvel
