// ISoundPlayer: one output channel playing an ISound, either whole (the sound is
// decoded completely when it starts: effects and voices) or streamed through a
// ring of two halves refilled from the main thread once a frame (music).
// ISoundPlayerFactory creates the channels of one output device.
#pragma once

#include "base/Status.h"
#include "sound/Sound.h"

#include <cstdint>
#include <memory>

namespace quorvel {

enum ESoundPlayerState : int {
    SOUND_STOPPED = 0,
    SOUND_PLAYING_ONCE = 1,
    SOUND_PLAYING_LOOP = 2,
};

class ISoundPlayer {
public:
    static constexpr uint32_t kDefaultHalfMs = 1000;

    virtual ~ISoundPlayer() = default;

    // OpenBuffered with halves of one second.
    CStatus Open(std::shared_ptr<ISound> sound, bool whole)
    {
        return OpenBuffered(std::move(sound), whole, kDefaultHalfMs);
    }
    virtual void Close() = 0;
    // Called once a frame: a streamed channel refills the half that has played.
    virtual void Refill() = 0;
    // Starts from the first sample.
    virtual CStatus Play(bool loop) = 0;
    virtual void Stop() = 0;
    // ESoundPlayerState.
    virtual int IsPlaying() = 0;
    // Volume 0-1000, a linear amplitude factor x 1000 (see SoundVolume.h).
    virtual int32_t GetVolume() const = 0;
    virtual void SetVolume(int32_t volume) = 0;
    // Frames of the sound the device has taken since Play (at the sound's rate).
    virtual uint64_t GetPlayedFrames() = 0;
    // Closes first.
    virtual CStatus OpenBuffered(std::shared_ptr<ISound> sound, bool whole, uint32_t halfMs) = 0;
};

class ISoundPlayerFactory {
public:
    virtual ~ISoundPlayerFactory() = default;
    virtual std::unique_ptr<ISoundPlayer> Create() = 0;
};

} // namespace quorvel
