/*
 * Turns the mixer's byte requests into whole 16-bit stereo frames from the decoder.
 */
#include "video/MovieSound.h"

namespace quorvel {

int64_t CMovieSound::Read(void* buffer, size_t bytes)
{
    // Four bytes a frame: a 10-byte request asks for 2 frames.
    const size_t frames = bytes / 4;
    if (frames == 0)
        return 0;
    const size_t got = m_decoder->ReadAudio(static_cast<int16_t*>(buffer), frames, m_wait);
    if (got > 0)
        return int64_t(got * 4);
    // Nothing read is the end only when the decoder says the audio has ended; otherwise the mixer
    // is told to try again.
    return m_decoder->AudioEnded() ? 0 : kNotReady;
}

} // namespace quorvel
