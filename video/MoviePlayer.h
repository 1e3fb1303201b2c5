// CMoviePlayer: plays a movie over the whole game area, the picture scaled into it
// with its aspect kept (letterboxed) and drawn by the screen itself, the sound
// played through the engine's mixer at the music volume. The picture follows the
// sound as the device takes it (the system clock for a silent movie, and after
// the sound has ended); on the headless backend both follow its virtual clock and
// the decoder is waited for, so a run's frames and sound are the same every time.
// It ends at the end of the movie, when stopped, or at once when the movie
// cannot be played (with a level-1 line naming the file and the reason).
#pragma once

#include "display/MainScreen.h"
#include "display/ScreenVideo.h"
#include "sound/SoundPlayer.h"
#include "video/MovieDecoder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

class CPictureSurface;

class CMoviePlayer : public IScreenVideo {
public:
    // Sound halves of this length are refilled once a frame.
    static constexpr uint32_t kSoundHalfMs = 100;

    // sounds may be null (no sound device): movies then play silent.
    CMoviePlayer(CMainScreen* screen, std::shared_ptr<ISoundPlayerFactory> sounds);
    ~CMoviePlayer() override;
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    // Stops any movie, then starts the one in `name`, a game file found as every
    // game file is (loose file, then archive).
    void play(const std::string& name);
    // Stops the movie, its decoder joined and its sound gone.
    void stop();
    // The music volume (0-1000) the movie's sound plays at.
    void SetVolume(int32_t volume);

    void update() override;
    void draw(const CMatrix2D& screen) override;
    bool isPlaying() const override { return m_playing; }

private:
    // The movie's clock in seconds.
    double Clock(uint32_t now);
    void StartSound();
    // The picture's pixels become the shown ones; it takes back those shown before.
    void Show(CMovieDecoder::SPicture& picture);
    void Fail(const std::string& reason);

    CMainScreen* m_screen;
    std::shared_ptr<ISoundPlayerFactory> m_sounds;
    CMovieDecoder m_decoder;
    std::string m_name;
    bool m_playing = false;
    bool m_wait = false; // the platform's clock is virtual
    bool m_started = false;
    std::string m_failure; // set: ends at the next update with this reason
    int32_t m_volume = 1000;

    std::unique_ptr<ISoundPlayer> m_player;
    uint32_t m_rate = 0;
    bool m_soundDone = false;
    double m_soundEnd = 0;
    uint32_t m_soundEndTick = 0;
    uint64_t m_lastPlayed = 0;
    uint32_t m_lastPlayedTick = 0;
    uint32_t m_startTick = 0;
    double m_lastClock = 0;

    std::shared_ptr<CPictureSurface> m_surface;
    std::shared_ptr<ILayer> m_layer;
    bool m_hasPicture = false;
};

} // namespace quorvel
