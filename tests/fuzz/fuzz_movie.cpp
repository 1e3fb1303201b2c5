// Fuzz target: a movie file read by FFmpeg through the engine's own I/O callbacks
// and decoded by the movie decoder's worker thread, the pictures scaled into a
// small box and the sound converted to 16-bit stereo, then taken the way the
// player takes them (waiting, as on the headless backend), until the movie ends
// or enough of it has been taken to have gone through every path once.
#include "video/MovieDecoder.h"
#include "video/MovieSound.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A file over the input bytes, with no disk in between.
class CMemoryFile : public quorvel::CFile {
public:
    using CFile::OpenStream;
};

// What one input may cost: pictures and rounds of sound taken before the
// decoder is stopped. A real movie has gone through opening, scaling, converting
// and both queues long before.
constexpr int kMaxPictures = 64;
constexpr int kMaxRounds = 256;
constexpr size_t kSoundFrames = 1024;

// FFmpeg's logging costs more time than most inputs take to decode, and with one
// core counted its decoders run on the calling thread: the fuzzer then sees one
// path per input and spends no time starting threads. The engine's own code runs
// exactly as it does in a game.
const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_QUIET);
    av_cpu_force_count(1);
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kQuietFfmpeg;
    // fmemopen wants a buffer it may call its own.
    std::vector<uint8_t> bytes(data, data + size);
    FILE* stream = bytes.empty() ? nullptr : ::fmemopen(bytes.data(), bytes.size(), "rb");
    auto file = std::make_shared<CMemoryFile>();
    if (file->OpenStream("fuzz.mp4", stream).Failed())
        return 0;

    quorvel::CMovieDecoder decoder;
    decoder.Start(std::move(file), 64, 48, true);
    if (decoder.GetState(true) == quorvel::CMovieDecoder::STATE_PLAYING) {
        quorvel::CMovieSound sound(&decoder, true);
        std::vector<int16_t> samples(kSoundFrames * 2);
        int pictures = 0;
        for (int round = 0; round < kMaxRounds && pictures < kMaxPictures; ++round) {
            auto picture = decoder.TakePicture(std::numeric_limits<double>::infinity(), true);
            if (picture) {
                ++pictures;
                decoder.Recycle(std::move(picture));
            }
            if (decoder.HasAudio())
                (void)sound.Read(samples.data(), samples.size() * sizeof(int16_t));
            if (decoder.PicturesEnded() && decoder.AudioEnded())
                break;
        }
    }
    decoder.Stop();
    return 0;
}
