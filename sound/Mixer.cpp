/*
 * Keeps the mixer's channel list and mixes the channels when the device pulls. Attach, Detach and
 * ChannelCount edit or read the list under m_lock. Mix holds the same lock for a whole request, so
 * no channel can be detached while it is being mixed.
 */
#include "sound/Mixer.h"

#include "sound/MixerSoundPlayer.h"

#include <algorithm>

namespace quorvel {

CMixer::CMixer()
{
    m_channels.reserve(kReservedChannels);
}

CMixer::~CMixer() = default;

void CMixer::SetOutputRate(int sampleRate)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_rate.store(sampleRate > 0 ? uint32_t(sampleRate) : 0, std::memory_order_relaxed);
}

std::shared_ptr<ISoundPlayerFactory> CMixer::CreatePlayerFactory()
{
    return std::make_shared<CMixerSoundPlayerFactory>(shared_from_this());
}

void CMixer::Attach(CMixerChannel* channel)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_channels.push_back(channel);
}

void CMixer::Detach(CMixerChannel* channel)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = std::find(m_channels.begin(), m_channels.end(), channel);
    if (it != m_channels.end())
        m_channels.erase(it);
}

size_t CMixer::ChannelCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_channels.size();
}

void CMixer::Mix(int16_t* out, size_t frames)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t rate = m_rate.load(std::memory_order_relaxed);
    // The request is mixed in slices of at most kOutFrames, so the fixed float sum buffer is large
    // enough. The output is interleaved stereo, two samples per frame.
    while (frames > 0) {
        const size_t n = std::min(frames, SMixScratch::kOutFrames);
        std::fill(m_sum, m_sum + n * 2, 0.0f);
        // While the rate is 0, no channel is mixed and each slice is written as silence.
        if (rate)
            for (CMixerChannel* channel : m_channels)
                if (channel->playing)
                    channel->MixInto(m_sum, n, rate, m_scratch);
        FloatToInt16(m_sum, out, n * 2);
        out += n * 2;
        frames -= n;
    }
}

} // namespace quorvel
