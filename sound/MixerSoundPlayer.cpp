#include "sound/MixerSoundPlayer.h"

#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "sound/SoundVolume.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvel {

namespace {

// Source rates the mixer takes to any common device rate (very slow sources have
// their frames repeated before conversion).
constexpr uint32_t kMinSourceRate = 1;
constexpr uint32_t kMaxSourceRate = 384000;
// A whole sound is read in steps of this size, so only decoded bytes take memory.
constexpr size_t kDecodeStep = 64 * 1024;

uint8_t SilenceByte(const SPcmFormat& format)
{
    return format.bits == 8 ? 0x80 : 0x00;
}

} // namespace

CMixerSoundPlayer::CMixerSoundPlayer(std::shared_ptr<CMixer> mixer) : m_mixer(std::move(mixer)) {}

CMixerSoundPlayer::~CMixerSoundPlayer()
{
    Close();
}

CStatus CMixerSoundPlayer::OpenBuffered(std::shared_ptr<ISound> sound, bool whole, uint32_t halfMs)
{
    Close();
    // Without an audio device nothing would ever play or end.
    if (!sound || !m_mixer || m_mixer->GetOutputRate() == 0)
        return CStatus::Fail();
    SPcmFormat format;
    format.rate = sound->SampleRate();
    format.channels = sound->Channels();
    format.bits = sound->BitsPerSample();
    if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16)
        || format.rate < kMinSourceRate || format.rate > kMaxSourceRate) {
        CScriptLog::Instance().Write(1, "sound format of " + std::to_string(format.rate) + " Hz, "
                                            + std::to_string(format.bits) + " bits, " + std::to_string(format.channels)
                                            + " channels is not supported");
        return CStatus::Fail();
    }
    size_t halfBytes = 0;
    if (!whole) {
        const uint64_t bytes = uint64_t(halfMs) * format.rate / 1000 * format.FrameBytes();
        if (bytes == 0 || bytes > kMaxDecodedSoundBytes / 2) {
            CScriptLog::Instance().Write(1, "sound buffer halves of " + std::to_string(halfMs)
                                                + " ms are refused (at most "
                                                + std::to_string(kMaxDecodedSoundBytes / 2) + " bytes each)");
            return CStatus::Fail();
        }
        halfBytes = size_t(bytes);
    }
    auto channel = std::make_unique<CMixerChannel>(format, halfBytes);
    // A streamed sound is converted to the device's rate as it plays; a whole one
    // once, on this thread, when it starts.
    if (!whole && channel->CreateConverter().Failed())
        return CStatus::Fail();
    m_sourceFormat = format;
    if (!whole)
        channel->data.assign(halfBytes * 2, SilenceByte(format));
    channel->gain = VolumeToGain(m_volume);
    m_mixer->Attach(channel.get());
    m_channel = std::move(channel);
    m_sound = std::move(sound);
    return CStatus::Ok();
}

void CMixerSoundPlayer::Close()
{
    Stop();
    if (m_channel)
        m_mixer->Detach(m_channel.get());
    // Freed here on the main thread, never by the mixer.
    m_channel.reset();
    m_sound.reset();
}

CStatus CMixerSoundPlayer::DecodeWhole(std::vector<uint8_t>& out)
{
    out.clear();
    std::vector<uint8_t> step(kDecodeStep);
    for (;;) {
        int64_t got = m_sound->Read(step.data(), step.size());
        if (got == ISound::kNotOpen)
            return CStatus::Fail();
        // The end, or a source with nothing more for now: what arrived plays.
        if (got <= 0)
            break;
        got = std::min<int64_t>(got, int64_t(step.size()));
        if (out.size() + size_t(got) > kMaxDecodedSoundBytes) {
            CScriptLog::Instance().Write(1, "a sound decoded whole is larger than "
                                                + std::to_string(kMaxDecodedSoundBytes) + " bytes; it is not played");
            return CStatus::Fail();
        }
        out.insert(out.end(), step.begin(), step.begin() + got);
    }
    out.resize(out.size() - out.size() % m_sourceFormat.FrameBytes());
    return CStatus::Ok();
}

CStatus CMixerSoundPlayer::ConvertWhole(std::vector<uint8_t>& pcm, SPcmFormat& format)
{
    const uint32_t outRate = m_mixer->GetOutputRate();
    format = m_sourceFormat;
    if (format.rate == outRate && format.channels == 2 && format.bits == 16)
        return CStatus::Ok();
    // The sound goes through the same conversion the mixer would give it, here
    // on the main thread, into 16-bit stereo at the device's rate.
    CMixerChannel source(m_sourceFormat, 0);
    if (format.rate != outRate && source.CreateConverter().Failed())
        return CStatus::Fail();
    source.data.swap(pcm);
    source.playing = true;
    auto scratch = std::make_unique<SMixScratch>();
    std::vector<float> sum(SMixScratch::kOutFrames * 2);
    std::vector<int16_t> block(SMixScratch::kOutFrames * 2);
    while (!source.ended) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const size_t frames = source.MixInto(sum.data(), SMixScratch::kOutFrames, outRate, *scratch);
        if (frames == 0 && !source.ended)
            return CStatus::Fail(); // the converter failed
        if (pcm.size() + frames * 4 > kMaxDecodedSoundBytes) {
            CScriptLog::Instance().Write(1, "a sound decoded whole is larger than "
                                                + std::to_string(kMaxDecodedSoundBytes)
                                                + " bytes at the output's rate; it is not played");
            return CStatus::Fail();
        }
        FloatToInt16(sum.data(), block.data(), frames * 2);
        for (size_t i = 0; i < frames * 2; ++i) {
            pcm.push_back(uint8_t(uint16_t(block[i]) & 0xFF));
            pcm.push_back(uint8_t(uint16_t(block[i]) >> 8));
        }
    }
    format = SPcmFormat{outRate, 2, 16};
    return CStatus::Ok();
}

CMixerSoundPlayer::EFill CMixerSoundPlayer::FillHalf(size_t half)
{
    const size_t halfBytes = m_channel->HalfBytes();
    const size_t frameBytes = m_channel->Format().FrameBytes();
    uint8_t* dst = m_channel->data.data() + half * halfBytes;
    size_t got = m_pendingAt;
    bool rewound = false;
    while (got < halfBytes) {
        const int64_t n = m_sound->Read(dst + got, halfBytes - got);
        if (n > 0) {
            got += std::min(size_t(n), halfBytes - got);
            rewound = false;
            continue;
        }
        if (n == ISound::kNotOpen)
            return FILL_STOP;
        if (n == ISound::kNotReady) {
            m_pendingAt = got;
            return FILL_PENDING;
        }
        // The end of the sound. A loop goes on from its start right after the last
        // whole frame; a sound with no samples at all ends even when looping.
        if (!m_loop || rewound)
            break;
        got -= got % frameBytes;
        m_sound->Rewind();
        rewound = true;
    }
    m_pendingAt = 0;
    if (got < halfBytes) {
        std::memset(dst + got, SilenceByte(m_channel->Format()), halfBytes - got);
        // The half plays out with silence; the third short one ends the channel.
        if (m_shortRefills++ >= 2)
            return FILL_STOP;
    }
    return FILL_DONE;
}

void CMixerSoundPlayer::Refill()
{
    if (!m_channel || !m_channel->IsStreamed() || m_state == SOUND_STOPPED)
        return;
    // After a stall both halves may wait; they are filled in the order they play.
    for (int i = 0; i < 2; ++i) {
        {
            std::lock_guard<std::mutex> hold(m_mixer->Lock());
            if (!m_channel->playing || m_channel->filled[m_nextFill])
                return;
        }
        const EFill result = FillHalf(m_nextFill);
        if (result == FILL_PENDING)
            return;
        if (result == FILL_STOP) {
            Stop();
            return;
        }
        {
            std::lock_guard<std::mutex> hold(m_mixer->Lock());
            m_channel->filled[m_nextFill] = true;
        }
        m_nextFill ^= 1;
    }
}

CStatus CMixerSoundPlayer::Play(bool loop)
{
    if (!m_channel)
        return CStatus::Fail();
    Stop();
    m_sound->Rewind();
    m_loop = loop;
    // The channel does not play now, so its samples are written without the lock.
    if (!m_channel->IsStreamed()) {
        std::vector<uint8_t> pcm;
        SPcmFormat format;
        if (DecodeWhole(pcm).Failed() || ConvertWhole(pcm, format).Failed())
            return CStatus::Fail();
        std::lock_guard<std::mutex> hold(m_mixer->Lock());
        m_channel->data.swap(pcm);
        m_channel->SetFormat(format);
    } else {
        {
            std::lock_guard<std::mutex> hold(m_mixer->Lock());
            m_channel->filled[0] = m_channel->filled[1] = false;
        }
        m_shortRefills = 0;
        m_pendingAt = 0;
        m_nextFill = 0;
        for (size_t half = 0; half < 2; ++half) {
            const EFill result = FillHalf(half);
            if (result == FILL_STOP)
                return CStatus::Fail();
            if (result == FILL_PENDING)
                break;
            m_channel->filled[half] = true;
            m_nextFill = half ^ 1;
        }
    }
    std::lock_guard<std::mutex> hold(m_mixer->Lock());
    m_channel->loop = loop;
    m_channel->Restart();
    m_channel->playing = true;
    m_state = loop ? SOUND_PLAYING_LOOP : SOUND_PLAYING_ONCE;
    return CStatus::Ok();
}

void CMixerSoundPlayer::Stop()
{
    m_state = SOUND_STOPPED;
    if (!m_channel)
        return;
    std::lock_guard<std::mutex> hold(m_mixer->Lock());
    m_channel->playing = false;
    m_channel->Restart();
}

uint64_t CMixerSoundPlayer::GetPlayedFrames()
{
    if (!m_channel)
        return 0;
    std::lock_guard<std::mutex> hold(m_mixer->Lock());
    return m_channel->played;
}

int CMixerSoundPlayer::IsPlaying()
{
    // A whole sound played once has stopped when the mixer ran out of its samples.
    if (m_state == SOUND_PLAYING_ONCE && m_channel && !m_channel->IsStreamed()) {
        std::lock_guard<std::mutex> hold(m_mixer->Lock());
        if (m_channel->ended) {
            m_channel->playing = false;
            m_state = SOUND_STOPPED;
        }
    }
    return m_state;
}

void CMixerSoundPlayer::SetVolume(int32_t volume)
{
    m_volume = volume < 1 ? 0 : std::min<int32_t>(volume, 1000);
    if (!m_channel)
        return;
    const float gain = VolumeToGain(m_volume);
    std::lock_guard<std::mutex> hold(m_mixer->Lock());
    m_channel->gain = gain;
}

} // namespace quorvel
