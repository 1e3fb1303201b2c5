// CSoundManager: the sound-effect channels (effects and voices), each under an
// integer key, with a master volume and a gain per channel. A channel's output
// volume is master x gain / 1000. Ended channels are collected when the next one
// starts.
#pragma once

#include "sound/SoundLoaders.h"
#include "sound/SoundPlayer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace quorvel {

class CSoundManager {
public:
    CSoundManager(std::shared_ptr<ISoundPlayerFactory> factory, std::shared_ptr<CSoundLoaders> loaders);

    // Starts file on a new channel; the key, or 0 when the file cannot be loaded
    // or played.
    int32_t Play(const std::string& file, bool whole, bool loop, int32_t gain);
    // Drops the channel (its player stops with it).
    void Remove(int32_t key);
    // The channel's ESoundPlayerState; 0 for an unknown key.
    int IsPlaying(int32_t key);
    // The channel's gain; -1 for an unknown key.
    int32_t GetGain(int32_t key) const;
    // Unknown keys are ignored.
    void SetGain(int32_t key, int32_t gain);
    void SetMaster(int32_t master);
    int32_t GetMaster() const { return m_master; }
    size_t Size() const { return m_channels.size(); }

private:
    struct SChannel {
        std::shared_ptr<ISound> sound;
        std::unique_ptr<ISoundPlayer> player;
        int32_t gain = 1000;
    };

    int32_t OutputVolume(int32_t gain) const;

    std::shared_ptr<ISoundPlayerFactory> m_factory;
    std::shared_ptr<CSoundLoaders> m_loaders;
    int32_t m_nextKey = 1;
    int32_t m_master = 1000;
    bool m_muted = false;
    std::map<int32_t, SChannel> m_channels;
};

} // namespace quorvel
