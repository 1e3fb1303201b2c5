#include "MovieSource.h"

#include "base/Limits.h"
#include "base/Text.h"
#include "resources/Disk.h"
#include "resources/File.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quorvel::mja {

CMovieSource::~CMovieSource()
{
    sws_freeContext(m_scaler);
}

CStatus CMovieSource::Open(const std::string& nativePath)
{
    // FFmpeg's notes (an unaligned row, a guessed time stamp) are for its own
    // developers; what stops the tool comes back as a reason.
    av_log_set_level(AV_LOG_ERROR);
    auto file = std::make_shared<CFile>();
    if (file->Open(CDisk::FromNative(std::filesystem::absolute(nativePath).lexically_normal().string())))
        return CStatus::Fail("cannot open " + PrintableText(nativePath));
    if (CStatus opened = m_input.Open(file, true, false); opened.Failed())
        return CStatus::Fail(PrintableText(nativePath) + " is not a movie the tool can read: " + opened.Reason());
    if (!IsImageSizeAcceptable(m_input.Width(), m_input.Height()))
        return CStatus::Fail(PrintableText(nativePath) + ": its picture is " + std::to_string(m_input.Width()) + "x"
                             + std::to_string(m_input.Height()) + " pixels; the engine shows images of at most "
                             + std::to_string(kMaxImageDimension) + " pixels a side");
    m_pending = std::make_unique<CSurface>();
    m_shown = std::make_unique<CSurface>();
    m_nextSlot = 0;
    m_ended = false;
    return CStatus::Ok();
}

CStatus CMovieSource::FindAlpha(bool& alpha)
{
    alpha = m_input.HasAlpha();
    return CStatus::Ok();
}

int64_t CMovieSource::Slot(double seconds) const
{
    return std::llround(seconds * m_rate);
}

CStatus CMovieSource::Convert(CSurface& surface)
{
    const AVFrame* frame = m_input.Frame();
    const int32_t width = m_input.Width(), height = m_input.Height();
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // A picture of another size than the movie declares (a stream that changes
    // size part way) is scaled to it: every stream frame has one size.
    m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, format, width, height, AV_PIX_FMT_BGRA,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return CStatus::Fail("no conversion from the movie's pixel format to 32-bit colour");
    // The matrix and range the picture declares; where it declares none, the ones
    // libswscale chose for the pixel format stay.
    int* table = nullptr;
    int* outTable = nullptr;
    int sourceRange = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(m_scaler, &table, &sourceRange, &outTable, &outRange, &brightness, &contrast,
                                 &saturation)
        >= 0) {
        const int* sourceTable = table;
        if (frame->colorspace != AVCOL_SPC_UNSPECIFIED && frame->colorspace != AVCOL_SPC_RGB)
            sourceTable = sws_getCoefficients(frame->colorspace);
        if (frame->color_range != AVCOL_RANGE_UNSPECIFIED)
            sourceRange = frame->color_range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(m_scaler, sourceTable, sourceRange, outTable, outRange, brightness, contrast,
                                 saturation);
    }
    if (surface.getWidth() != width || surface.getHeight() != height) {
        if (surface.create(width, height, m_input.HasAlpha() ? SURFACE_FORMAT_ARGB : SURFACE_FORMAT_RGB, false))
            return CStatus::Fail("out of memory");
    }
    uint8_t* planes[4] = {surface.GetPixels(), nullptr, nullptr, nullptr};
    const int strides[4] = {surface.getPitch(), 0, 0, 0};
    if (sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != height)
        return CStatus::Fail("a picture of the movie could not be converted");
    return CStatus::Ok();
}

CStatus CMovieSource::Next(const ISurface*& picture, int64_t& copies)
{
    picture = nullptr;
    copies = 0;
    while (!m_ended) {
        CMovieInput::EStream stream = CMovieInput::STREAM_VIDEO;
        const CMovieInput::EResult result = m_input.Decode(stream);
        if (result == CMovieInput::RESULT_FAILED)
            return CStatus::Fail("the movie cannot be decoded: " + m_input.Reason());
        if (result == CMovieInput::RESULT_END) {
            m_ended = true;
            break;
        }
        if (stream != CMovieInput::STREAM_VIDEO)
            continue;
        const bool first = m_pending->getWidth() == 0;
        const double time = m_input.FrameTime();
        const int64_t slot = Slot(time);
        if (!first && slot > m_nextSlot) {
            // The picture before fills the stream frames up to this one's.
            std::swap(m_pending, m_shown);
            copies = slot - m_nextSlot;
            m_nextSlot = slot;
        }
        // Otherwise two pictures fall in one stream frame, and the later one shows.
        if (CStatus converted = Convert(*m_pending); converted.Failed())
            return converted;
        m_pendingTime = time;
        if (copies > 0) {
            picture = m_shown.get();
            return CStatus::Ok();
        }
    }
    if (m_pending->getWidth() == 0)
        return CStatus::Ok(); // nothing is left
    // The last picture lasts a frame of the movie's own rate, and fills at least
    // one stream frame.
    const double rate = m_input.FrameRate() > 0 ? m_input.FrameRate() : m_rate;
    copies = std::max<int64_t>(1, Slot(m_pendingTime + 1.0 / rate) - m_nextSlot);
    m_nextSlot += copies;
    std::swap(m_pending, m_shown);
    m_pending = std::make_unique<CSurface>();
    picture = m_shown.get();
    return CStatus::Ok();
}

} // namespace quorvel::mja
