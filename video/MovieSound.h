// CMovieSound: a movie's sound track as a sound the mixer streams: the samples
// the movie's decoder has queued, handed out in play order as 16-bit stereo at the
// movie's rate (the mixer converts the rate). Without waiting it gives what is
// decoded and asks to be called again when nothing is; waiting (the headless
// backend), it gives whole requests, so every run sounds the same.
#pragma once

#include "sound/Sound.h"
#include "video/MovieDecoder.h"

namespace quorvel {

class CMovieSound : public ISound {
public:
    CMovieSound(CMovieDecoder* decoder, bool wait) : m_decoder(decoder), m_wait(wait), m_rate(decoder->AudioRate()) {}

    // The decoder reads the file; nothing is opened here.
    CStatus Open(std::shared_ptr<CFile>) override { return CStatus::Fail("a movie's sound opens with its movie"); }
    int64_t Read(void* buffer, size_t bytes) override;
    // A movie's sound plays once, from its start only.
    void Rewind() override {}
    uint32_t SampleRate() const override { return m_rate; }
    uint16_t BitsPerSample() const override { return 16; }
    uint16_t Channels() const override { return 2; }
    uint64_t TotalBytes() const override { return 0; }

private:
    CMovieDecoder* m_decoder;
    bool m_wait;
    uint32_t m_rate;
};

} // namespace quorvel
