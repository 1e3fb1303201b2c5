// CMja: plays a motion-JPEG stream in the engine's own ".mja" container into a
// surface, frame by frame on the system millisecond clock. The container is the
// bytes "MJA", a flags byte (bit 0: every frame carries an alpha image), the
// frame rate as a 32-bit little-endian number, then the frames: one chunk (a
// colour JPEG) or two (colour, then a greyscale JPEG of the same size that becomes
// the alpha channel), each chunk a 32-bit little-endian length and that many
// bytes. The stream ends where a length cannot be read.
#pragma once

#include "base/Status.h"
#include "display/Jpg.h"
#include "display/Surface.h"
#include "resources/File.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class CMja {
public:
    using Clock = std::function<uint32_t()>;

    explicit CMja(Clock clock) : m_clock(std::move(clock)) {}
    virtual ~CMja() = default;
    CMja(const CMja&) = delete;
    CMja& operator=(const CMja&) = delete;

    // Reads the header and decodes the first frame into `surface`. Returns true
    // when it failed (the contract of this interface): wrong magic, no frame
    // rate, no first frame. The file is one the caller has
    // opened through the file layer: the decoder names no path itself.
    [[nodiscard]] virtual bool open(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file,
                                    bool loop);
    // Brings the surface to the frame due now; called each time the layer showing
    // it is drawn. The first call starts the clock. At the end of the stream a
    // looping stream starts over, any other keeps its last frame and stops.
    virtual void update();

    bool isPlaying() const { return m_msPerFrame > 0; }
    int64_t GetLastFrame() const { return m_lastChunk < 0 ? -1 : m_lastChunk / ChunksPerFrame(); }

private:
    int64_t ChunksPerFrame() const { return (m_flags & 1) ? 2 : 1; }
    // Returns true when it failed (the contract of this interface): the frame is
    // not in the stream, cut short or undecodable.
    [[nodiscard]] bool DecodeFrame(int64_t frame);
    // Decodes the frame starting at chunk `first`.
    CStatus ReadFrame(int64_t first);
    // Extends the chunk index until it holds the start of chunk `count` (so that
    // chunks before it are whole); fails when the stream has fewer chunks.
    CStatus IndexChunks(int64_t count);
    // Reads the next chunk into `buffer`; fails when its length or bytes are missing.
    CStatus ReadChunk(std::vector<uint8_t>& buffer, size_t& length);

    Clock m_clock;
    CJpg m_decoder;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<CFile> m_file;
    bool m_loop = false;
    uint8_t m_flags = 0;
    float m_msPerFrame = 0; // 0: stopped
    bool m_started = false;
    uint32_t m_start = 0;
    // Reused between frames; they grow to the largest chunk seen.
    std::vector<uint8_t> m_colour, m_alpha;
    int64_t m_lastChunk = -1; // the first chunk of the frame decoded last
    // Where each chunk starts, from the first on, as far as the stream has been
    // read; when complete, the last entry is the end of the stream's whole chunks.
    std::vector<int64_t> m_chunkStarts;
    bool m_indexComplete = false;
};

} // namespace quorvel
