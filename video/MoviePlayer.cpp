/*
 * Plays a movie by driving a CMovieDecoder from the main thread: play opens the file and starts
 * the decoder, and each update polls its state, starts the sound once the decoder is past opening,
 * works out the movie clock and shows the picture due by then. The clock follows the frames the
 * sound device has played, gliding on the system tick between device takes; with no sound player,
 * or after the sound has ended, it follows the tick alone. A failure is logged and kept in
 * m_failure, and the next update stops playback.
 */
#include "video/MoviePlayer.h"

#include "base/ScriptLog.h"
#include "display/DisplayChanges.h"
#include "platform/Platform.h"
#include "resources/PackFile.h"
#include "video/MovieSound.h"
#include "video/PictureSurface.h"

#include <algorithm>

namespace quorvel {

namespace {

// How far the picture's clock runs on between two takes of the sound device
// (which takes its samples in blocks): about one device buffer.
constexpr uint32_t kMaxClockGlideMs = 50;

} // namespace

CMoviePlayer::CMoviePlayer(CMainScreen* screen, std::shared_ptr<ISoundPlayerFactory> sounds)
    : m_screen(screen), m_sounds(std::move(sounds))
{
}

CMoviePlayer::~CMoviePlayer()
{
    stop();
}

void CMoviePlayer::play(const std::string& name)
{
    stop();
    m_name = name;
    m_playing = true;
    m_started = false;
    m_failure.clear();
    m_soundDone = false;
    m_lastPlayed = 0;
    m_lastClock = 0;
    IPlatform* platform = m_screen ? m_screen->GetPlatform() : nullptr;
    // With a virtual clock, decoder and sound are waited for rather than polled, and the clock
    // does not glide.
    m_wait = platform && platform->HasVirtualClock();
    if (!m_screen || m_screen->HasFailed()) {
        Fail("there is no screen to show it on");
        return;
    }
    auto file = std::make_shared<CQelPackFile>();
    // A true result from Open means failure here.
    if (file->Open(name)) {
        Fail("the file was not found");
        return;
    }
    // Audio is decoded only when a sound factory exists.
    m_decoder.Start(std::move(file), m_screen->GetGameWidth(), m_screen->GetGameHeight(), m_sounds != nullptr);
}

void CMoviePlayer::Fail(const std::string& reason)
{
    CScriptLog::Instance().Write(1, "movie \"" + m_name + "\" cannot be played: " + reason);
    m_failure = reason;
}

void CMoviePlayer::stop()
{
    m_decoder.Stop();
    if (m_player) {
        m_player->Stop();
        m_player->Close();
        m_player.reset();
    }
    // Only a movie that was playing marks the screen changed, so a repeated stop does not.
    if (m_playing)
        CDisplayChanges::Note();
    m_playing = false;
    m_hasPicture = false;
    m_layer.reset();
    m_surface.reset();
}

void CMoviePlayer::SetVolume(int32_t volume)
{
    m_volume = volume;
    if (m_player && m_player->GetVolume() != volume)
        m_player->SetVolume(volume);
}

void CMoviePlayer::StartSound()
{
    if (!m_sounds || !m_decoder.HasAudio())
        return;
    std::unique_ptr<ISoundPlayer> player = m_sounds->Create();
    auto sound = std::make_shared<CMovieSound>(&m_decoder, m_wait);
    m_rate = sound->SampleRate();
    // Without a sound device the movie plays silent, on the system clock.
    if (!player || m_rate == 0 || player->OpenBuffered(sound, false, kSoundHalfMs).Failed())
        return;
    player->SetVolume(m_volume);
    if (player->Play(false).Failed())
        return;
    m_player = std::move(player);
}

double CMoviePlayer::Clock(uint32_t now)
{
    double time = 0;
    if (m_player && !m_soundDone) {
        // Sound taken by the device beyond what the movie gave is the silence a
        // stream ends with.
        const uint64_t given = m_decoder.AudioFramesRead();
        // Clamped to what the decoder gave: e.g. 44100 given but 45000 reported played yields
        // 44100, so trailing silence never moves the picture on.
        const uint64_t played = std::min(m_player->GetPlayedFrames(), given);
        time = double(played) / m_rate;
        // Sound is done only once the decoder has ended and the device has played every given
        // frame; from then on the clock runs from that time on the tick.
        if (m_decoder.AudioEnded() && played >= given) {
            m_soundDone = true;
            m_soundEnd = time;
            m_soundEndTick = now;
        } else if (!m_wait) {
            // The device takes sound in blocks; between two, the picture glides on
            // with the system clock rather than standing still.
            if (played != m_lastPlayed) {
                m_lastPlayed = played;
                m_lastPlayedTick = now;
            } else {
                // E.g. 22050 frames at 44100 Hz is 0.5 s; if the count has not changed for 30 ms
                // the clock reads 0.53 s, and never more than 50 ms past it.
                time += std::min(now - m_lastPlayedTick, kMaxClockGlideMs) / 1000.0;
            }
        }
    }
    if (m_soundDone)
        time = m_soundEnd + (now - m_soundEndTick) / 1000.0;
    else if (!m_player)
        time = (now - m_startTick) / 1000.0;
    // Keeps the clock from ever going back, e.g. when the glide overshoots the device's next
    // block.
    m_lastClock = std::max(m_lastClock, time);
    return m_lastClock;
}

void CMoviePlayer::update()
{
    if (!m_playing)
        return;
    // A failure from play is acted on here, so the log line and stop come from update.
    if (!m_failure.empty()) {
        stop();
        return;
    }
    const CMovieDecoder::EState state = m_decoder.GetState(m_wait);
    if (state == CMovieDecoder::STATE_FAILED) {
        Fail(m_decoder.Reason());
        stop();
        return;
    }
    if (state == CMovieDecoder::STATE_OPENING)
        return;
    const uint32_t now = m_screen->Now();
    // The silent clock and the sound start when the decoder first leaves opening, not when play
    // was called.
    if (!m_started) {
        m_started = true;
        m_startTick = now;
        StartSound();
    }
    // Sound is refilled before Clock reads the device's played count.
    if (m_player)
        m_player->Refill();
    const double time = Clock(now);
    std::unique_ptr<CMovieDecoder::SPicture> picture = m_decoder.TakePicture(time, m_wait);
    if (picture) {
        Show(*picture);
        m_decoder.Recycle(std::move(picture)); // with the pixels shown before
    }
    const bool soundOver = !m_player || m_soundDone;
    // Ends only when the sound is over and the last picture's end time has been reached.
    if (soundOver && m_decoder.PicturesEnded() && time >= m_decoder.PicturesEnd())
        stop();
}

void CMoviePlayer::Show(CMovieDecoder::SPicture& picture)
{
    if (!m_surface)
        m_surface = std::make_shared<CPictureSurface>();
    m_surface->Take(picture);
    if (!m_layer)
        m_layer = m_screen->getLayerFactory()->create();
    m_layer->setSurface(m_surface);
    // Centres the picture: a 960-wide picture in a 1280-wide game sits 160 from the left.
    m_layer->setLeft((m_screen->GetGameWidth() - picture.width) / 2);
    m_layer->setTop((m_screen->GetGameHeight() - picture.height) / 2);
    m_hasPicture = true;
    CDisplayChanges::Note();
}

void CMoviePlayer::draw(const CMatrix2D& screen)
{
    if (m_hasPicture && m_layer)
        m_layer->draw(screen, 255.0f);
}

} // namespace quorvel
