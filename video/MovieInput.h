// CMovieInput: a movie file opened with FFmpeg's demuxer and decoders, reading
// its bytes through the engine's file layer (AVIO callbacks over a CFile), so a
// movie is found where every game file is and FFmpeg itself names no path. It
// picks the best video stream and the best audio stream, refuses what no player
// could hold (a frame over kMaxMovieDimension a side, an absurd duration or
// stream count) before any picture memory is taken, and hands out decoded frames
// one at a time. It is used by one thread at a time: the movie player's worker,
// the .mja tool, the fuzz target.
#pragma once

#include "base/Status.h"
#include "resources/File.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVDictionary;

namespace quorvel {

class CMovieInput {
public:
    enum EStream {
        STREAM_VIDEO = 0,
        STREAM_AUDIO = 1
    };
    // What Decode hands out.
    enum EResult {
        RESULT_FRAME,  // frame() holds a decoded frame of `stream`
        RESULT_END,    // the file has no more frames (or the rest cannot be read)
        RESULT_FAILED, // reason() says why; nothing more will come
    };

    CMovieInput();
    ~CMovieInput();
    CMovieInput(const CMovieInput&) = delete;
    CMovieInput& operator=(const CMovieInput&) = delete;

    // Takes the opened file, reads its header and opens the decoders of the chosen
    // streams. Fails with FFmpeg's reason (or the limit broken) when the file is not
    // a movie FFmpeg can read, holds no video stream while `needVideo`, or breaks a
    // limit.
    CStatus Open(std::shared_ptr<CFile> file, bool needVideo, bool wantAudio);
    void Close();

    bool HasVideo() const { return m_codec[STREAM_VIDEO] != nullptr; }
    bool HasAudio() const { return m_codec[STREAM_AUDIO] != nullptr; }
    // No more sound will come: there is none, or its decoder has given its last.
    bool SoundEnded() const { return !HasAudio() || m_drained[STREAM_AUDIO]; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Frames a second as the container declares it (0 when unknown).
    double FrameRate() const { return m_frameRate; }
    // Whether the video's pixel format carries alpha.
    bool HasAlpha() const { return m_alpha; }
    // Duration in seconds as declared (0 when unknown).
    double Duration() const { return m_duration; }

    // Decodes the next frame of either stream (in file order). Packets the
    // decoders refuse are skipped; a decoder that fails for good, or a read
    // error, ends the file like its end (the frames before it stay valid).
    // With soundFirst, the video packets met on the way to the next sound are
    // held back undecoded (up to kMoviePacketBudgetBytes) and decoded first
    // once it is off again: a file that stores its sound late still plays
    // without holding many decoded pictures.
    EResult Decode(EStream& stream, bool soundFirst = false);
    // The frame Decode handed out last, valid until the next Decode.
    AVFrame* Frame() const { return m_frame; }
    // Its presentation time in seconds (the frame before's time plus its duration
    // where the file gives none).
    double FrameTime() const { return m_frameTime; }
    // The time the frame stops (its time plus its duration, or one frame).
    double FrameEnd() const { return m_frameEnd; }
    AVCodecContext* Codec(EStream stream) const { return m_codec[stream]; }
    const std::string& Reason() const { return m_reason; }

    // Text for an FFmpeg error code.
    static std::string ErrorText(int code);

private:
    CStatus Fail(const std::string& reason);
    CStatus OpenDecoder(EStream which, int index);
    // Feeds the next packet of a chosen stream to its decoder; false at the end.
    bool FeedPacket(bool soundFirst);
    // Hands a packet to its stream's decoder; false when the decoder refused it.
    bool Send(int which, AVPacket* packet);
    void DropHeldPackets();

    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekFile(void* opaque, int64_t offset, int whence);
    // FFmpeg's hook for opening further files, which a movie never may.
    static int RefuseOpen(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                          AVDictionary** options);

    std::shared_ptr<CFile> m_file;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_codec[2] = {nullptr, nullptr};
    int m_index[2] = {-1, -1};
    double m_timeBase[2] = {0, 0};
    double m_nextTime[2] = {0, 0};
    bool m_drained[2] = {false, false};
    bool m_fileEnded = false;
    int m_pending = -1; // the decoder that may hold frames of the last packet
    int m_refused = 0;  // packets in a row the decoders refused
    double m_startTime = 0;
    AVPacket* m_packet = nullptr;
    std::deque<AVPacket*> m_held; // video packets held back, in file order
    size_t m_heldBytes = 0;
    bool m_readEnded = false; // no more packets in the file
    AVFrame* m_frame = nullptr;
    double m_frameTime = 0;
    double m_frameEnd = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_frameRate = 0;
    double m_duration = 0;
    bool m_alpha = false;
    std::string m_reason;
};

} // namespace quorvel
