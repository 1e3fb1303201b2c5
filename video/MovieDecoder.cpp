#include "video/MovieDecoder.h"

#include "base/Limits.h"
#include "base/ScriptLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Sound that starts later than the picture is preceded by silence up to this
// long, so that a sample's place in the queue is its time in the movie.
constexpr double kMaxLeadingSilence = 10.0;

// swscale's vector code stores whole blocks of pixels (64 bytes seen) even where
// a row ends inside one: within the picture that lands on the next row, which is
// written after it, but the last row's block can reach past the picture. The
// buffer has room for it.
constexpr size_t kScalerSlackBytes = 256;

// The sound queued at most, in stereo frames: twice the budget ahead. The silence
// before a late track and one converted frame are bounded by it too before any
// memory is taken for them, whatever rates the file declares (a forged rate made
// them gigabytes).
constexpr size_t kMaxQueuedFrames = 2 * kMovieAudioAheadFrames;

// The size a picture of width x height (pixels of the given aspect) takes when
// fitted into the box, aspect kept.
void FitIntoBox(int32_t width, int32_t height, AVRational aspect, int32_t boxWidth, int32_t boxHeight,
                int32_t& outWidth, int32_t& outHeight)
{
    double shownWidth = width;
    if (aspect.num > 0 && aspect.den > 0)
        shownWidth = width * double(aspect.num) / aspect.den;
    const double scale = std::min(boxWidth / shownWidth, double(boxHeight) / height);
    outWidth = std::clamp(int32_t(std::lround(shownWidth * scale)), 1, std::max(boxWidth, 1));
    outHeight = std::clamp(int32_t(std::lround(height * scale)), 1, std::max(boxHeight, 1));
}

} // namespace

CMovieDecoder::~CMovieDecoder()
{
    Stop();
}

void CMovieDecoder::Start(std::shared_ptr<CFile> file, int32_t boxWidth, int32_t boxHeight, bool wantAudio)
{
    Stop();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = false;
        m_state = STATE_OPENING;
        m_reason.clear();
        m_hasAudio = false;
        m_audioRate = 0;
        m_pictureWidth = m_pictureHeight = 0;
        m_decodingDone = false;
        m_soundEnded = false;
        m_picturesEnd = 0;
        m_droppedReported = false;
        m_audioRead = m_audioWritten = 0;
    }
    m_thread = std::thread(&CMovieDecoder::Run, this, std::move(file), boxWidth, boxHeight, wantAudio);
}

void CMovieDecoder::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& picture : m_pictures)
        m_pool.push_back(std::move(picture));
    m_pictures.clear();
    m_audio.clear();
}

CMovieDecoder::EState CMovieDecoder::GetState(bool wait)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (wait)
        m_changed.wait(hold, [this] { return m_state != STATE_OPENING || m_quit; });
    return m_state;
}

std::string CMovieDecoder::Reason()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_reason;
}

bool CMovieDecoder::HasAudio()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_hasAudio;
}

uint32_t CMovieDecoder::AudioRate()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_audioRate;
}

void CMovieDecoder::GetPictureSize(int32_t& width, int32_t& height)
{
    std::lock_guard<std::mutex> hold(m_lock);
    width = m_pictureWidth;
    height = m_pictureHeight;
}

CMovieDecoder::EWork CMovieDecoder::NextWork() const
{
    const size_t audioFrames = m_audio.size() / 2;
    const bool picturesFull = m_pictures.size() >= kQueuedPictures;
    const bool audioFull = m_hasAudio && audioFrames >= kMovieAudioAheadFrames;
    // Once no more sound can come, waiting for it would hold pictures for nothing.
    const bool audioLow = m_hasAudio && !m_soundEnded && audioFrames < kLowAudioFrames;
    // One queue waits for the other: a file that holds its sound well after its
    // pictures reads on to the sound, holding the pictures undecoded; one that
    // holds it well before decodes the sound past its budget.
    if (picturesFull && audioLow)
        return WORK_SOUND_FIRST;
    if ((!picturesFull && !audioFull) || (audioFull && m_pictures.empty()))
        return WORK_ANY;
    return WORK_WAIT;
}

std::unique_ptr<CMovieDecoder::SPicture> CMovieDecoder::TakePicture(double time, bool wait)
{
    std::unique_lock<std::mutex> hold(m_lock);
    std::unique_ptr<SPicture> due;
    for (;;) {
        while (!m_pictures.empty() && m_pictures.front()->time <= time) {
            if (due)
                m_pool.push_back(std::move(due));
            due = std::move(m_pictures.front());
            m_pictures.pop_front();
            m_changed.notify_all();
        }
        if (!wait || !m_pictures.empty() || m_decodingDone || m_quit || m_state == STATE_FAILED)
            return due;
        m_changed.wait(hold);
    }
}

void CMovieDecoder::Recycle(std::unique_ptr<SPicture> picture)
{
    if (!picture)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pool.size() < 2 * kQueuedPictures + 2)
        m_pool.push_back(std::move(picture));
}

bool CMovieDecoder::PicturesEnded()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return (m_decodingDone || m_state == STATE_FAILED) && m_pictures.empty();
}

double CMovieDecoder::PicturesEnd()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_picturesEnd;
}

size_t CMovieDecoder::ReadAudio(int16_t* out, size_t frames, bool wait)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (wait)
        m_changed.wait(hold, [&] { return m_audio.size() / 2 >= frames || m_decodingDone || m_soundEnded || m_quit; });
    const size_t n = std::min(frames, m_audio.size() / 2);
    std::copy_n(m_audio.begin(), n * 2, out);
    m_audio.erase(m_audio.begin(), m_audio.begin() + std::ptrdiff_t(n * 2));
    m_audioRead += n;
    if (n)
        m_changed.notify_all();
    return n;
}

bool CMovieDecoder::AudioEnded()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return (m_decodingDone || m_soundEnded || m_state == STATE_FAILED || !m_hasAudio) && m_audio.empty();
}

uint64_t CMovieDecoder::AudioFramesRead()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_audioRead;
}

void CMovieDecoder::Run(std::shared_ptr<CFile> file, int32_t boxWidth, int32_t boxHeight, bool wantAudio)
{
    CMovieInput input;
    const CStatus opened = input.Open(std::move(file), true, wantAudio);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (opened.Failed()) {
            m_state = STATE_FAILED;
            m_reason = input.Reason().empty() ? opened.Reason() : input.Reason();
        } else {
            m_state = STATE_PLAYING;
            AVCodecContext* audio = input.Codec(CMovieInput::STREAM_AUDIO);
            m_hasAudio = audio && audio->sample_rate > 0;
            m_audioRate = m_hasAudio ? uint32_t(audio->sample_rate) : 0;
            AVCodecContext* video = input.Codec(CMovieInput::STREAM_VIDEO);
            FitIntoBox(input.Width(), input.Height(), video->sample_aspect_ratio, boxWidth, boxHeight, m_pictureWidth,
                       m_pictureHeight);
        }
    }
    m_changed.notify_all();
    if (opened.Succeeded()) {
        for (;;) {
            EWork work = WORK_WAIT;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_changed.wait(hold, [&] { return m_quit || (work = NextWork()) != WORK_WAIT; });
                if (m_quit)
                    break;
            }
            CMovieInput::EStream stream = CMovieInput::STREAM_VIDEO;
            if (input.Decode(stream, work == WORK_SOUND_FIRST) != CMovieInput::RESULT_FRAME)
                break;
            if (stream == CMovieInput::STREAM_VIDEO)
                PushPicture(input, boxWidth, boxHeight);
            else if (m_audioRate)
                PushAudio(input);
            if (input.SoundEnded() && !m_soundEnded) {
                std::lock_guard<std::mutex> hold(m_lock);
                m_soundEnded = true;
                m_changed.notify_all();
            }
        }
    }
    Finish();
}

void CMovieDecoder::Finish()
{
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    swr_free(&m_resampler);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_decodingDone = true;
    }
    m_changed.notify_all();
}

void CMovieDecoder::PushPicture(CMovieInput& input, int32_t boxWidth, int32_t boxHeight)
{
    const AVFrame* frame = input.Frame();
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxMovieDimension
        || frame->height > kMaxMovieDimension)
        return;
    int32_t width = 0, height = 0;
    FitIntoBox(frame->width, frame->height, frame->sample_aspect_ratio, boxWidth, boxHeight, width, height);
    std::unique_ptr<SPicture> picture;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_pool.empty()) {
            picture = std::move(m_pool.back());
            m_pool.pop_back();
        }
    }
    if (!picture)
        picture = std::make_unique<SPicture>();
    picture->time = input.FrameTime();
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(size_t(width) * size_t(height) * 4 + kScalerSlackBytes);
    m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return;
    uint8_t* planes[4] = {picture->pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != height)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_picturesEnd = std::max(m_picturesEnd, input.FrameEnd());
    if (m_pictures.size() >= 2 * kQueuedPictures) {
        if (!m_droppedReported) {
            m_droppedReported = true;
            CScriptLog::Instance().Write(2, "movie: its sound lies far behind its pictures in the file; pictures "
                                            "are dropped to keep memory bounded");
        }
        m_pool.push_back(std::move(m_pictures.front()));
        m_pictures.pop_front();
    }
    m_pictures.push_back(std::move(picture));
    m_changed.notify_all();
}

void CMovieDecoder::PushAudio(CMovieInput& input)
{
    const AVFrame* frame = input.Frame();
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
        return;
    // A track may change its channels, sample format or rate between two frames
    // (MPEG audio switches between mono and stereo): the converter reads as many
    // planes as it was made for, so it is made again for the frame.
    const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    if (m_resampler
        && (frame->ch_layout.nb_channels != m_inChannels || mask != m_inMask || frame->format != m_inFormat
            || frame->sample_rate != m_inRate))
        swr_free(&m_resampler);
    if (!m_resampler) {
        m_inChannels = frame->ch_layout.nb_channels;
        m_inMask = mask;
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        // A mono track is converted as mono and then doubled, so that it is heard
        // at its full level on both sides as the mixer plays mono sounds, not
        // lowered by the usual centre mix.
        m_monoTrack = m_inChannels == 1;
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        if (m_monoTrack)
            out = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout in{};
        int r = av_channel_layout_copy(&in, &frame->ch_layout);
        if (r >= 0)
            r = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, int(m_audioRate), &in,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(m_resampler) < 0) {
            swr_free(&m_resampler);
            std::lock_guard<std::mutex> hold(m_lock);
            m_audioRate = 0; // plays on without sound
            return;
        }
    }
    const int64_t room = swr_get_out_samples(m_resampler, frame->nb_samples);
    if (room <= 0 || room > int64_t(kMaxQueuedFrames))
        return;
    m_converted.resize(size_t(room) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_converted.data())};
    const int got =
        swr_convert(m_resampler, out, int(room), const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0)
        return;
    if (m_monoTrack)
        for (size_t i = size_t(got); i-- > 0;)
            m_converted[2 * i] = m_converted[2 * i + 1] = m_converted[i];
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_audioWritten == 0) {
        const double lead = std::min(input.FrameTime(), kMaxLeadingSilence);
        const auto silence = std::min(size_t(std::llround(lead * m_audioRate)), kMaxQueuedFrames);
        m_audio.insert(m_audio.end(), silence * 2, int16_t(0));
        m_audioWritten += silence;
    }
    m_audio.insert(m_audio.end(), m_converted.begin(), m_converted.begin() + std::ptrdiff_t(got) * 2);
    m_audioWritten += uint64_t(got);
    // Past twice its budget the oldest sound goes: memory stays bounded whatever
    // the file's layout.
    if (m_audio.size() > kMaxQueuedFrames * 2)
        m_audio.erase(m_audio.begin(), m_audio.begin() + std::ptrdiff_t(m_audio.size() - kMaxQueuedFrames * 2));
    m_changed.notify_all();
}

} // namespace quorvel
