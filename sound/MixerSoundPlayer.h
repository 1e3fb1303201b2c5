// CMixerSoundPlayer: a sound channel on the engine's mixer. All of its decoding
// happens here on the main thread: a whole sound is decoded completely when it
// starts (and converted to the device's format then, so that effects cost the
// mixer only an addition), a streamed one is read half by half in Refill once a
// frame and converted as it plays; the mixer's thread only plays what it is handed. CMixerSoundPlayerFactory creates them.
#pragma once

#include "base/Status.h"
#include "sound/Mixer.h"
#include "sound/SoundPlayer.h"

#include <memory>
#include <vector>

namespace quorvel {

class CMixerSoundPlayer : public ISoundPlayer {
public:
    explicit CMixerSoundPlayer(std::shared_ptr<CMixer> mixer);
    ~CMixerSoundPlayer() override;

    void Close() override;
    // A streamed channel refills, in play order, each half the mixer has played:
    // a source with nothing decoded yet is asked again next time; at its end a
    // looping sound starts over within the half, otherwise the half is completed
    // with silence and the channel stops at the third such short refill.
    void Refill() override;
    CStatus Play(bool loop) override;
    void Stop() override;
    int IsPlaying() override;
    int32_t GetVolume() const override { return m_volume; }
    void SetVolume(int32_t volume) override;
    uint64_t GetPlayedFrames() override;
    CStatus OpenBuffered(std::shared_ptr<ISound> sound, bool whole, uint32_t halfMs) override;

private:
    enum EFill {
        FILL_DONE,
        FILL_PENDING,
        FILL_STOP
    };

    // The whole sound from its first sample into out.
    CStatus DecodeWhole(std::vector<uint8_t>& out);
    // A decoded whole sound in the device's format: 16-bit stereo at its rate.
    CStatus ConvertWhole(std::vector<uint8_t>& pcm, SPcmFormat& format);
    // Reads the next bytes of the stream into one half (not played meanwhile).
    EFill FillHalf(size_t half);

    std::shared_ptr<CMixer> m_mixer;
    std::unique_ptr<CMixerChannel> m_channel;
    std::shared_ptr<ISound> m_sound;
    SPcmFormat m_sourceFormat;
    int m_state = SOUND_STOPPED;
    int32_t m_volume = 1000;
    bool m_loop = false;
    int m_shortRefills = 0;
    size_t m_nextFill = 0;  // the half the mixer plays after the one it plays now
    size_t m_pendingAt = 0; // bytes of that half already read before the source paused
};

class CMixerSoundPlayerFactory : public ISoundPlayerFactory {
public:
    explicit CMixerSoundPlayerFactory(std::shared_ptr<CMixer> mixer) : m_mixer(std::move(mixer)) {}
    std::unique_ptr<ISoundPlayer> Create() override { return std::make_unique<CMixerSoundPlayer>(m_mixer); }

private:
    std::shared_ptr<CMixer> m_mixer;
};

} // namespace quorvel
