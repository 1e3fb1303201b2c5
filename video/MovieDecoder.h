// CMovieDecoder: decodes a movie on a worker thread into two bounded queues the
// main thread takes from: pictures already scaled to their place in the game area
// (bytes B, G, R, A, the surfaces' own layout), and sound as 16-bit stereo at the
// movie's rate. The frame loop never waits for the worker unless asked to: the
// headless backend asks, so that its runs are the same every time. The worker
// stops and is joined by Stop and by the destructor, on every way a movie ends.
#pragma once

#include "resources/File.h"
#include "video/MovieInput.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SwsContext;
struct SwrContext;

namespace quorvel {

class CMovieDecoder {
public:
    // One decoded picture, scaled into its box.
    struct SPicture {
        double time = 0; // seconds from the movie's start
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> pixels; // width * 4 bytes a row, and room past the last for the scaler
    };
    enum EState {
        STATE_OPENING,
        STATE_PLAYING, // the streams are known; frames come
        STATE_FAILED,  // Reason() says why
    };
    // Pictures decoded ahead of the clock. The worker goes past it only when a
    // file holds its sound so much later than its pictures that the packets held
    // meanwhile reach their budget, up to twice as many; past that the oldest
    // picture is dropped.
    static constexpr size_t kQueuedPictures = 6;
    // The sound held ahead is topped up once it falls under this many frames.
    static constexpr size_t kLowAudioFrames = 24000;

    CMovieDecoder() = default;
    ~CMovieDecoder();
    CMovieDecoder(const CMovieDecoder&) = delete;
    CMovieDecoder& operator=(const CMovieDecoder&) = delete;

    // Starts the worker on an opened file. Pictures are scaled to fit a box of
    // boxWidth x boxHeight, aspect kept.
    void Start(std::shared_ptr<CFile> file, int32_t boxWidth, int32_t boxHeight, bool wantAudio);
    // Stops and joins the worker; the queues are emptied.
    void Stop();

    // With wait, blocks while the file is being opened.
    EState GetState(bool wait);
    std::string Reason();
    bool HasAudio();
    uint32_t AudioRate();
    // The size pictures come in (known once playing).
    void GetPictureSize(int32_t& width, int32_t& height);

    // The newest picture whose time has come at `time` (seconds), or null when no
    // new one has. Pictures passed over go back to the pool. With wait, it first
    // waits until a later picture is decoded or the pictures have ended, so the
    // answer depends on the time alone.
    std::unique_ptr<SPicture> TakePicture(double time, bool wait);
    // A picture taken earlier goes back to be filled again.
    void Recycle(std::unique_ptr<SPicture> picture);
    // The worker is done with the pictures and none is queued.
    bool PicturesEnded();
    // The time the last picture stops showing (its time plus one frame).
    double PicturesEnd();

    // Up to `frames` stereo frames of sound into out; the count given, 0 at the
    // end. Without wait it gives what is there; with wait it waits for all of
    // them unless the sound ends first.
    size_t ReadAudio(int16_t* out, size_t frames, bool wait);
    // The worker is done with the sound and none is queued.
    bool AudioEnded();
    // Stereo frames of sound handed out so far.
    uint64_t AudioFramesRead();

private:
    void Run(std::shared_ptr<CFile> file, int32_t boxWidth, int32_t boxHeight, bool wantAudio);
    enum EWork {
        WORK_WAIT,
        WORK_ANY,
        WORK_SOUND_FIRST, // the sound runs short while the pictures are full
    };
    // What the worker does next (lock held).
    EWork NextWork() const;
    void PushPicture(CMovieInput& input, int32_t boxWidth, int32_t boxHeight);
    void PushAudio(CMovieInput& input);
    void Finish();

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_quit = false;
    EState m_state = STATE_OPENING;
    std::string m_reason;
    bool m_hasAudio = false;
    uint32_t m_audioRate = 0;
    int32_t m_pictureWidth = 0;
    int32_t m_pictureHeight = 0;
    bool m_decodingDone = false;
    bool m_soundEnded = false; // the sound's decoder has given its last frame
    std::deque<std::unique_ptr<SPicture>> m_pictures;
    std::vector<std::unique_ptr<SPicture>> m_pool;
    double m_picturesEnd = 0;
    bool m_droppedReported = false;
    // The sound as a queue of interleaved samples.
    std::deque<int16_t> m_audio;
    uint64_t m_audioRead = 0;
    uint64_t m_audioWritten = 0;

    // Worker-only state.
    SwsContext* m_scaler = nullptr;
    SwrContext* m_resampler = nullptr;
    // What the converter was made for: channels, their mask (0 unless in the
    // usual order), sample format, rate.
    int m_inChannels = 0;
    uint64_t m_inMask = 0;
    int m_inFormat = -1;
    int m_inRate = 0;
    bool m_monoTrack = false;
    std::vector<int16_t> m_converted;
};

} // namespace quorvel
