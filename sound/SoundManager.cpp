/*
 * Plays sound files by name and keeps each started player in a map under an int32 key. Play loads,
 * opens, sets the volume and starts a player before storing it. Gain and master changes push a
 * volume computed from both to the players; while muted, only the new values are recorded.
 */
#include "sound/SoundManager.h"

#include <limits>

namespace quorvel {

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> factory, std::shared_ptr<CSoundLoaders> loaders)
    : m_factory(std::move(factory)), m_loaders(std::move(loaders))
{
}

// Master times gain over 1000, computed in 64 bits so the product cannot overflow; e.g. master 500
// and gain 800 give 400.
int32_t CSoundManager::OutputVolume(int32_t gain) const
{
    if (m_muted)
        return 0;
    return int32_t(int64_t(m_master) * gain / 1000);
}

int32_t CSoundManager::Play(const std::string& file, bool whole, bool loop, int32_t gain)
{
    // Channels whose players report stopped are erased first, so finished sounds free their keys
    // before a new one is added.
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (it->second.player->IsPlaying() == SOUND_STOPPED)
            it = m_channels.erase(it);
        else
            ++it;
    }
    if (!m_factory || !m_loaders)
        return 0;
    SChannel channel;
    if (m_loaders->LoadByName(channel.sound, file).Failed())
        return 0;
    channel.player = m_factory->Create();
    // Any failure from here on returns 0 and stores nothing, so the key space holds only started
    // channels.
    if (!channel.player || channel.player->Open(channel.sound, whole).Failed())
        return 0;
    channel.player->SetVolume(OutputVolume(gain));
    if (channel.player->Play(loop).Failed())
        return 0;
    channel.gain = gain;
    // Keys never wrap into 0 (the failure value) or into keys still in use.
    if (m_nextKey == std::numeric_limits<int32_t>::max())
        m_nextKey = 1;
    while (m_channels.count(m_nextKey))
        ++m_nextKey;
    const int32_t key = m_nextKey++;
    m_channels.emplace(key, std::move(channel));
    return key;
}

void CSoundManager::Remove(int32_t key)
{
    m_channels.erase(key);
}

int CSoundManager::IsPlaying(int32_t key)
{
    auto it = m_channels.find(key);
    return it == m_channels.end() ? SOUND_STOPPED : it->second.player->IsPlaying();
}

int32_t CSoundManager::GetGain(int32_t key) const
{
    auto it = m_channels.find(key);
    return it == m_channels.end() ? -1 : it->second.gain;
}

void CSoundManager::SetGain(int32_t key, int32_t gain)
{
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return;
    if (!m_muted)
        it->second.player->SetVolume(OutputVolume(gain));
    it->second.gain = gain;
}

void CSoundManager::SetMaster(int32_t master)
{
    m_master = master;
    if (m_muted)
        return;
    for (auto& [key, channel] : m_channels)
        channel.player->SetVolume(OutputVolume(channel.gain));
}

} // namespace quorvel
