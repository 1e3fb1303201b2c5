// CMixer: the engine's own mixer, the source the platform's audio device pulls
// from. It adds up the channels that play, each converted to the device's rate
// and to stereo and scaled by its gain, and clips the sum to 16 bits. Mix runs on
// the device's thread (or the headless backend's main thread); the main thread
// hands channels over through Attach and Detach and changes them only under the
// mixer's lock, which either side holds briefly: Mix never decodes, reads files
// or allocates, and the main thread never decodes while holding it.
#pragma once

#include "platform/Platform.h"
#include "sound/MixerChannel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

class ISoundPlayerFactory;

class CMixer : public IAudioSource, public std::enable_shared_from_this<CMixer> {
public:
    // Channels the mixer holds room for up front; more are added on the main thread.
    static constexpr size_t kReservedChannels = 64;

    CMixer();
    ~CMixer() override;

    void SetOutputRate(int sampleRate) override;
    void Mix(int16_t* out, size_t frames) override;

    // The device's rate; 0 while no device was opened, when channels cannot open.
    uint32_t GetOutputRate() const { return m_rate.load(std::memory_order_relaxed); }

    // A factory of channels on this mixer (the mixer must be held by a shared_ptr).
    std::shared_ptr<ISoundPlayerFactory> CreatePlayerFactory();

    // --- for the channels' players (main thread) ---
    std::mutex& Lock() { return m_lock; }
    void Attach(CMixerChannel* channel);
    // After Detach the mixer no longer touches the channel.
    void Detach(CMixerChannel* channel);
    size_t ChannelCount();

private:
    std::mutex m_lock;
    std::atomic<uint32_t> m_rate{0};
    std::vector<CMixerChannel*> m_channels;
    float m_sum[SMixScratch::kOutFrames * 2];
    SMixScratch m_scratch;
};

} // namespace quorvel
