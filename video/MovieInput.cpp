#include "video/MovieInput.h"

#include "base/Limits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <climits>
#include <string>
#include <vector>

namespace quorvel {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Packets in a row a decoder refuses before the stream counts as broken: a
// damaged packet or two are skipped, garbage to the end of the file is not
// fed for ever.
constexpr int kMaxRefusedPackets = 64;
// What the demuxer reads to find the streams: FFmpeg's defaults, written out so
// that a forged file cannot raise them.
constexpr int64_t kProbeBytes = 5'000'000;
constexpr int64_t kAnalyzeMicroseconds = 5'000'000;

// The per-decoder options that bound what a frame may cost.
AVDictionary* DecoderOptions()
{
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "max_pixels", int64_t(kMaxMovieDimension) * kMaxMovieDimension, 0);
    return options;
}

double Seconds(AVRational r)
{
    return r.den ? double(r.num) / double(r.den) : 0.0;
}

} // namespace

CMovieInput::CMovieInput() = default;

CMovieInput::~CMovieInput()
{
    Close();
}

std::string CMovieInput::ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

CStatus CMovieInput::Fail(const std::string& reason)
{
    Close();
    m_reason = reason;
    return CStatus::Fail(reason);
}

void CMovieInput::Close()
{
    for (auto& codec : m_codec)
        avcodec_free_context(&codec);
    if (m_format)
        avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    DropHeldPackets();
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    m_file.reset();
    m_index[0] = m_index[1] = -1;
    m_drained[0] = m_drained[1] = false;
    m_nextTime[0] = m_nextTime[1] = 0;
    m_fileEnded = false;
    m_readEnded = false;
    m_pending = -1;
    m_refused = 0;
    m_width = m_height = 0;
    m_frameRate = 0;
    m_duration = 0;
    m_startTime = 0;
    m_alpha = false;
    m_reason.clear();
}

int CMovieInput::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<CMovieInput*>(opaque);
    const size_t got = self->m_file->Read(buffer, size_t(size));
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t CMovieInput::SeekFile(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CMovieInput*>(opaque);
    if (whence & AVSEEK_SIZE)
        return self->m_file->Size();
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    if (self->m_file->Seek(offset, whence) != 0)
        return -1;
    return self->m_file->Tell();
}

int CMovieInput::RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

CStatus CMovieInput::Open(std::shared_ptr<CFile> file, bool needVideo, bool wantAudio)
{
    Close();
    if (!file || !file->IsOpen())
        return Fail("the file is not open");
    m_file = std::move(file);
    if (m_file->Seek(0, SEEK_SET) != 0)
        return Fail("the file cannot be read from its start");

    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return Fail("out of memory");
    m_io =
        avio_alloc_context(buffer, kIoBufferBytes, 0, this, &CMovieInput::ReadPacket, nullptr, &CMovieInput::SeekFile);
    if (!m_io) {
        av_free(buffer);
        return Fail("out of memory");
    }
    m_format = avformat_alloc_context();
    if (!m_format)
        return Fail("out of memory");
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A movie is this one file. Formats that name other files (concatenation
    // lists, playlists, image sequences) would have FFmpeg open those itself,
    // past the engine's file layer and its path checks: every such open fails.
    m_format->io_open = &CMovieInput::RefuseOpen;
    m_format->probesize = kProbeBytes;
    m_format->max_analyze_duration = kAnalyzeMicroseconds;
    // Formats that open their files themselves (a concatenation list does) are
    // held by the protocol list instead: "none" names no protocol at all.
    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "protocol_whitelist", "none", 0);
    int r = avformat_open_input(&m_format, nullptr, nullptr, &formatOptions);
    av_dict_free(&formatOptions);
    if (r < 0) {
        m_format = nullptr; // freed by FFmpeg on failure
        return Fail(ErrorText(r));
    }
    if (m_format->nb_streams > kMaxMovieStreams)
        return Fail("it declares " + std::to_string(m_format->nb_streams) + " streams (at most "
                    + std::to_string(kMaxMovieStreams) + ")");
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* p = m_format->streams[i]->codecpar;
        if (p->width > kMaxMovieDimension || p->height > kMaxMovieDimension)
            return Fail("its picture is " + std::to_string(p->width) + "x" + std::to_string(p->height) + " (at most "
                        + std::to_string(kMaxMovieDimension) + " a side)");
    }
    {
        // Finding the streams' parameters decodes a few frames: under the same
        // bounds as playing.
        std::vector<AVDictionary*> options(m_format->nb_streams, nullptr);
        for (auto& o : options)
            o = DecoderOptions();
        r = avformat_find_stream_info(m_format, options.empty() ? nullptr : options.data());
        for (auto& o : options)
            av_dict_free(&o);
        if (r < 0)
            return Fail(ErrorText(r));
    }
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
        m_duration = double(m_format->duration) / AV_TIME_BASE;
        if (m_duration > kMaxMovieSeconds)
            return Fail("it declares a duration of " + std::to_string(int64_t(m_duration)) + " s");
    }
    if (m_format->start_time != AV_NOPTS_VALUE)
        m_startTime = double(m_format->start_time) / AV_TIME_BASE;

    const int video = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && OpenDecoder(STREAM_VIDEO, video).Failed())
        return CStatus::Fail(m_reason);
    if (needVideo && !HasVideo())
        return Fail("it has no video stream");
    if (wantAudio) {
        const int audio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
        // A sound track that cannot be decoded leaves a silent movie.
        if (audio >= 0 && OpenDecoder(STREAM_AUDIO, audio).Failed()) {
            m_reason.clear();
            avcodec_free_context(&m_codec[STREAM_AUDIO]);
            m_index[STREAM_AUDIO] = -1;
            if (!m_format)
                return CStatus::Fail("the file could not be opened again");
        }
    }
    if (!HasVideo() && !HasAudio())
        return Fail("it holds no stream that can be played");
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame)
        return Fail("out of memory");
    return CStatus::Ok();
}

CStatus CMovieInput::OpenDecoder(EStream which, int index)
{
    AVStream* stream = m_format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        m_reason = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
        return which == STREAM_VIDEO ? Fail(m_reason) : CStatus::Fail(m_reason);
    }
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    if (!codec)
        return Fail("out of memory");
    m_codec[which] = codec;
    int r = avcodec_parameters_to_context(codec, stream->codecpar);
    if (r >= 0) {
        codec->thread_count = 0; // as many as the machine has, as FFmpeg's own tools use
        codec->pkt_timebase = stream->time_base;
        AVDictionary* options = DecoderOptions();
        r = avcodec_open2(codec, decoder, &options);
        av_dict_free(&options);
    }
    if (r < 0) {
        m_reason = ErrorText(r);
        return which == STREAM_VIDEO ? Fail(m_reason) : CStatus::Fail(m_reason);
    }
    m_index[which] = index;
    m_timeBase[which] = Seconds(stream->time_base);
    if (which == STREAM_VIDEO) {
        m_width = codec->width;
        m_height = codec->height;
        if (m_width <= 0 || m_height <= 0 || m_width > kMaxMovieDimension || m_height > kMaxMovieDimension)
            return Fail("its picture is " + std::to_string(m_width) + "x" + std::to_string(m_height) + " (at most "
                        + std::to_string(kMaxMovieDimension) + " a side)");
        AVRational rate = av_guess_frame_rate(m_format, stream, nullptr);
        m_frameRate = Seconds(rate);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(codec->pix_fmt);
        m_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
    }
    return CStatus::Ok();
}

bool CMovieInput::Send(int which, AVPacket* packet)
{
    const int sent = avcodec_send_packet(m_codec[which], packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        ++m_refused;
        return false;
    }
    m_refused = 0;
    m_pending = which;
    return true;
}

void CMovieInput::DropHeldPackets()
{
    for (AVPacket*& packet : m_held)
        av_packet_free(&packet);
    m_held.clear();
    m_heldBytes = 0;
}

bool CMovieInput::FeedPacket(bool soundFirst)
{
    for (;;) {
        if (m_refused > kMaxRefusedPackets)
            return false;
        // Held pictures go first once the sound may wait, or when nothing else is left.
        if (!m_held.empty() && (!soundFirst || m_readEnded || m_heldBytes >= kMoviePacketBudgetBytes)) {
            AVPacket* packet = m_held.front();
            m_held.pop_front();
            m_heldBytes -= size_t(packet->size);
            const bool sent = Send(STREAM_VIDEO, packet);
            av_packet_free(&packet);
            if (sent)
                return true;
            continue;
        }
        if (m_readEnded)
            return false;
        if (av_read_frame(m_format, m_packet) < 0) {
            m_readEnded = true; // the end, or bytes that cannot be read: the end as well
            // The sound has had all its packets: what its decoder still holds comes
            // out now, before the pictures held back, so that the sound's end is
            // known while pictures remain.
            if (m_codec[STREAM_AUDIO] && avcodec_send_packet(m_codec[STREAM_AUDIO], nullptr) >= 0) {
                m_pending = STREAM_AUDIO;
                return true;
            }
            continue;
        }
        int which = -1;
        for (int s = 0; s < 2; ++s)
            if (m_codec[s] && m_packet->stream_index == m_index[s])
                which = s;
        if (which == STREAM_VIDEO && HasAudio() && (soundFirst || !m_held.empty())
            && m_heldBytes < kMoviePacketBudgetBytes) {
            AVPacket* held = av_packet_alloc();
            if (held) {
                av_packet_move_ref(held, m_packet);
                m_heldBytes += size_t(held->size);
                m_held.push_back(held);
                continue;
            }
        }
        const bool sent = which >= 0 && Send(which, m_packet);
        av_packet_unref(m_packet);
        if (sent)
            return true;
    }
}

CMovieInput::EResult CMovieInput::Decode(EStream& stream, bool soundFirst)
{
    if (!m_format)
        return RESULT_FAILED;
    for (;;) {
        if (m_pending >= 0) {
            const int r = avcodec_receive_frame(m_codec[m_pending], m_frame);
            if (r == 0) {
                stream = EStream(m_pending);
                const int64_t pts = m_frame->best_effort_timestamp;
                double time = pts == AV_NOPTS_VALUE ? m_nextTime[stream] : pts * m_timeBase[stream] - m_startTime;
                if (time < 0)
                    time = 0;
                m_frameTime = time;
                if (stream == STREAM_AUDIO && m_frame->sample_rate > 0)
                    m_nextTime[stream] = time + double(m_frame->nb_samples) / m_frame->sample_rate;
                else if (m_frame->pkt_duration > 0)
                    m_nextTime[stream] = time + m_frame->pkt_duration * m_timeBase[stream];
                else
                    m_nextTime[stream] = time + (m_frameRate > 0 ? 1.0 / m_frameRate : 0.04);
                m_frameEnd = m_nextTime[stream];
                return RESULT_FRAME;
            }
            if (r != AVERROR(EAGAIN))
                m_drained[m_pending] = true; // its end, or a failure that ends it
            m_pending = -1;
        }
        if (!m_fileEnded && FeedPacket(soundFirst))
            continue;
        if (!m_fileEnded) {
            m_fileEnded = true;
            // What the decoders still hold comes out after an empty packet.
            for (auto* codec : m_codec)
                if (codec)
                    avcodec_send_packet(codec, nullptr);
        }
        for (int s = 0; s < 2 && m_pending < 0; ++s)
            if (m_codec[s] && !m_drained[s])
                m_pending = s;
        if (m_pending < 0)
            return RESULT_END;
    }
}

} // namespace quorvel
