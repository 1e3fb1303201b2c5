// CMovieSource: the pictures of a movie FFmpeg reads, through the engine's
// CMovieInput, converted to 32-bit B, G, R, A surfaces with libswscale. A stream
// at another rate than the movie's keeps the movie's length: each picture fills
// the stream frames that start while it is on screen, so pictures are repeated
// or dropped by their times.
#pragma once

#include "FrameSource.h"

#include "video/MovieInput.h"

#include <memory>

struct SwsContext;

namespace quorvel::mja {

class CMovieSource : public IFrameSource {
public:
    CMovieSource() = default;
    ~CMovieSource() override;
    CMovieSource(const CMovieSource&) = delete;
    CMovieSource& operator=(const CMovieSource&) = delete;

    CStatus Open(const std::string& nativePath) override;
    // The pixel format of the movie's pictures decides.
    CStatus FindAlpha(bool& alpha) override;
    double FrameRate() const override { return m_input.FrameRate(); }
    void SetOutputRate(uint32_t framesPerSecond) override { m_rate = framesPerSecond; }
    CStatus Next(const ISurface*& picture, int64_t& copies) override;

private:
    // Converts the frame the input decoded last into `surface`.
    CStatus Convert(CSurface& surface);
    // The stream frame a moment of the movie falls in.
    int64_t Slot(double seconds) const;

    CMovieInput m_input;
    SwsContext* m_scaler = nullptr;
    uint32_t m_rate = 1;
    // The picture decoded but not yet handed out (its count is known only once
    // the picture after it has come), and the picture handed out last.
    std::unique_ptr<CSurface> m_pending, m_shown;
    double m_pendingTime = 0;
    int64_t m_nextSlot = 0; // the first stream frame no picture fills yet
    bool m_ended = false;
};

} // namespace quorvel::mja
