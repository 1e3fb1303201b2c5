// Sound tags of the interpreter and the sound part of the frame step: music on
// two streamed channels (the second one only for cross-fades) with splay,
// sfadein, sstop, sfadeout and sxfade; named effect channels in the sound manager
// with seplay, sefadein, sestop, sefadeout, voice and /voice. Volumes follow the
// variables "s.bgmvol", "s.sevol" and "s.segain." + channel name every frame;
// fades are tweens of the tween registry.
#include "display/Easing.h"
#include "display/LayerTags.h"
#include "display/Tween.h"
#include "interpreter/MainScript.h"
#include "resources/PackFile.h"
#include "script/QelVariables.h"
#include "video/MoviePlayer.h"

namespace quorvel {

namespace {

bool FadeLive(int32_t handle)
{
    return handle >= 0 && CTweenRegistry::Instance().isLive(handle);
}

void CompleteFade(int32_t& handle)
{
    if (handle >= 0)
        CTweenRegistry::Instance().completeHandle(handle);
    handle = -1;
}

void StopFade(int32_t& handle)
{
    if (handle >= 0)
        CTweenRegistry::Instance().stopHandle(handle);
    handle = -1;
}

} // namespace

// The loaders must be set before RecreateSound, which builds the sound manager from them. Each
// pair of tags shares one handler, and the handler fades only when the block has a time attribute.
void CMainScript::RegisterSoundTags()
{
    m_sound.loaders = CSoundLoaders::CreateDefault(std::make_shared<CQelPackFileFactory>());
    RecreateSound();

    AddTag("splay", &CMainScript::TagSplay);
    AddTag("sfadein", &CMainScript::TagSplay);
    AddTag("sstop", &CMainScript::TagSstop);
    AddTag("sfadeout", &CMainScript::TagSstop);
    AddTag("sxfade", &CMainScript::TagSxfade);
    AddTag("seplay", &CMainScript::TagSeplay);
    AddTag("sefadein", &CMainScript::TagSeplay);
    AddTag("sestop", &CMainScript::TagSestop);
    AddTag("sefadeout", &CMainScript::TagSestop);
    AddTag("voice", &CMainScript::TagVoice);
    AddTag("/voice", &CMainScript::TagEndVoice);
}

// Auto mode waits while one of the listed voice channels still plays.
bool CMainScript::IsVoicePlaying(const std::vector<std::string>& names) const
{
    for (const std::string& name : names) {
        auto it = m_sound.keys.find(name);
        if (it != m_sound.keys.end() && m_sound.manager->IsPlaying(it->second) != SOUND_STOPPED)
            return true;
    }
    return false;
}

// The tag goes into the page's text record first, then plays like an effect on the channel its id
// names.
ETagFlow CMainScript::TagVoice(const CScriptBlock& block, bool restoring)
{
    RecordTextTag(block, restoring);
    return TagSeplay(block, restoring);
}

ETagFlow CMainScript::TagEndVoice(const CScriptBlock& block, bool restoring)
{
    // Marks the end of voiced text in the page (the backlog reads it).
    RecordTextTag(block, restoring);
    return ETagFlow::Continue;
}

void CMainScript::SetSoundPlayerFactory(std::shared_ptr<ISoundPlayerFactory> factory)
{
    // Replacing the factory rebuilds every music channel and the effect manager. Effects that are
    // playing, and their names, are dropped with the old manager.
    m_sound.factory = std::move(factory);
    RecreateSound();
}

void CMainScript::RecreateSound()
{
    // A movie's sound plays on a channel of the old device.
    StopMovie();
    // Fades belong to the channels that go; stopped, they neither touch the new
    // channels nor run their end actions.
    for (SMusicChannel& music : m_sound.music) {
        StopFade(music.fade);
        StopFade(music.released);
    }
    for (auto& [name, handle] : m_sound.fades)
        StopFade(handle);
    m_sound.fades.clear();
    m_sound.keys.clear();

    for (SMusicChannel& music : m_sound.music) {
        if (music.player)
            music.player->Stop();
        music.player.reset();
        music.sound.reset();
        if (m_sound.factory)
            music.player = m_sound.factory->Create();
    }
    m_sound.current = 0;
    // The new manager starts with no keys, matching the keys map cleared above, which belonged to
    // the old one.
    m_sound.manager = std::make_unique<CSoundManager>(m_sound.factory, m_sound.loaders);
}

void CMainScript::LogSoundError(const CScriptBlock& block)
{
    Log(1, "%s(%d): [%s file=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。",
        m_position.caret.file.c_str(), block.line, block.name.c_str(), block.Get("file").c_str());
}

// A tween of a music channel's volume, registered as that channel's fade. With
// stopAtEnd the channel stops when the tween ends (completed early or not).
int32_t CMainScript::StartMusicFade(int channel, int32_t from, int32_t to, int32_t msec, int32_t ease, bool stopAtEnd)
{
    // The callbacks check this weak pointer before touching the sound state, so a tween that
    // outlives that state does nothing.
    std::weak_ptr<int> alive = m_sound.alive;
    auto tween = std::make_unique<TTween<int32_t>>(
        [this, alive, channel](int32_t volume) {
            if (!alive.expired() && m_sound.music[channel].player)
                m_sound.music[channel].player->SetVolume(volume);
        },
        from, to, msec);
    tween->SetEase(ease);
    if (stopAtEnd) {
        tween->SetCompletion([this, alive, channel] {
            if (!alive.expired() && m_sound.music[channel].player)
                m_sound.music[channel].player->Stop();
        });
    }
    // Registering overwrites the channel's fade slot without stopping a fade already there. Every
    // caller first completes that fade or moves it to the released slot.
    m_sound.music[channel].fade = CTweenRegistry::Instance().RegisterTween(std::move(tween));
    return m_sound.music[channel].fade;
}

void CMainScript::CompleteMusicFade(int channel)
{
    CompleteFade(m_sound.music[channel].fade);
}

ETagFlow CMainScript::TagSplay(const CScriptBlock& block, bool restoring)
{
    // Both channels stop and have their fades completed, so new music always starts on channel 0.
    for (int i = 0; i < 2; ++i) {
        if (m_sound.music[i].player)
            m_sound.music[i].player->Stop();
        CompleteMusicFade(i);
        // New music on a channel must not be stopped by an old fade-out.
        StopFade(m_sound.music[i].released);
    }
    SMusicChannel& a = m_sound.music[0];
    std::shared_ptr<ISound> sound;
    if (m_sound.loaders->LoadByName(sound, block.Get("file")).Failed() || !a.player
        || a.player->Open(sound, false).Failed()) {
        LogSoundError(block);
        return ETagFlow::Continue;
    }
    a.sound = sound;
    m_sound.current = 0;
    const int32_t volume = m_variables->GetInt("s.bgmvol");
    // For example, with time=500 and s.bgmvol 800, the volume eases from 1 to 800 over 500 ms.
    // UpdateSound leaves this channel alone while the fade is live.
    if (block.Has("time")) {
        StartMusicFade(0, 1, volume, AttributeInt(block.Get("time")), EASE_IN_SINE, false);
        // The tween first runs at the next tick, so the player is set to the tween's start value
        // now.
        a.player->SetVolume(1);
    } else {
        a.player->SetVolume(volume);
    }
    // Music loops unless loop is "0", including when the attribute is absent. seplay loops only
    // when loop is "1".
    if (a.player->Play(block.Get("loop") != "0").Failed()) {
        LogSoundError(block);
        return ETagFlow::Continue;
    }
    // While restoring, the replayed block is the record itself, so the record is left as it is.
    if (!restoring) {
        m_soundRecords.musicRecorded = true;
        m_soundRecords.music = block;
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagSstop(const CScriptBlock& block, bool restoring)
{
    const int current = m_sound.current;
    const int other = 1 - current;
    // With time, the current channel eases down to 1 from the volume it has now (1 if it has no
    // player), then stops when the fade ends. Without time, playback stops at once. The record is
    // cleared either way.
    if (block.Has("time")) {
        CompleteMusicFade(current);
        SMusicChannel& music = m_sound.music[current];
        const int32_t from = music.player ? music.player->GetVolume() : 1;
        StartMusicFade(current, from, 1, AttributeInt(block.Get("time")), EASE_IN_SINE, true);
        // The other channel's fade goes on without its slot; it still stops that
        // channel, and the frame step leaves its volume to it meanwhile.
        if (m_sound.music[other].fade >= 0) {
            // Only one released fade is kept per channel. An older one is stopped, and its end
            // action does not run.
            StopFade(m_sound.music[other].released);
            m_sound.music[other].released = m_sound.music[other].fade;
            m_sound.music[other].fade = -1;
        }
    } else {
        if (m_sound.music[current].player)
            m_sound.music[current].player->Stop();
        // Only the current channel's player is stopped here. Completing both fades runs any
        // pending stop-at-end action on the other channel.
        m_sound.music[0].sound.reset();
        m_sound.music[1].sound.reset();
        CompleteMusicFade(0);
        CompleteMusicFade(1);
        m_sound.current = 0;
    }
    if (!restoring) {
        m_soundRecords.musicRecorded = false;
        m_soundRecords.music = CScriptBlock();
    }
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagSxfade(const CScriptBlock& block, bool restoring)
{
    // Both fades are completed first, so a fade-out still running ends with its channel stopped
    // before the new music takes the idle channel.
    CompleteMusicFade(0);
    CompleteMusicFade(1);
    const int next = 1 - m_sound.current;
    const int old = m_sound.current;
    SMusicChannel& n = m_sound.music[next];
    std::shared_ptr<ISound> sound;
    // If loading fails, the current music keeps playing and m_sound.current is unchanged.
    if (m_sound.loaders->LoadByName(sound, block.Get("file")).Failed() || !n.player) {
        LogSoundError(block);
        return ETagFlow::Continue;
    }
    // The channel taking the new music may still be fading out older music.
    StopFade(n.released);
    n.player->Stop();
    if (n.player->Open(sound, false).Failed()) {
        LogSoundError(block);
        return ETagFlow::Continue;
    }
    n.player->SetVolume(1);
    n.sound = sound;
    if (n.player->Play(block.Get("loop") != "0").Failed()) {
        LogSoundError(block);
        return ETagFlow::Continue;
    }
    // Both fades share the same length. For example, with channel 0 current, s.bgmvol 1000 and
    // time=2000, channel 1 rises from 1 to 1000 while channel 0 falls from its volume to 1 and
    // then stops. Channel 1 becomes current.
    const int32_t msec = AttributeInt(block.Get("time"));
    StartMusicFade(next, 1, m_variables->GetInt("s.bgmvol"), msec, EASE_OUT_SINE, false);
    const int32_t from = m_sound.music[old].player ? m_sound.music[old].player->GetVolume() : 1;
    StartMusicFade(old, from, 1, msec, EASE_OUT_SINE, true);
    // current switches only once both fades are running. A failed Open or Play leaves current on
    // the old channel.
    m_sound.current = next;
    if (!restoring) {
        m_soundRecords.musicRecorded = true;
        m_soundRecords.music = block;
    }
    return ETagFlow::Continue;
}

// Completing a fade runs its end action. For a sestop fade-out, that action removes the effect and
// erases its name.
void CMainScript::DropEffectFade(const std::string& id)
{
    auto it = m_sound.fades.find(id);
    if (it == m_sound.fades.end())
        return;
    int32_t handle = it->second;
    m_sound.fades.erase(it);
    // The completion may remove the channel and its name; the entry is gone first.
    CompleteFade(handle);
}

// The name is erased only while it still maps to this key. A seplay on the same id after the
// fade-out began holds a new key, and that key must stay.
void CMainScript::RemoveEffect(const std::string& id, int32_t key)
{
    m_sound.manager->Remove(key);
    auto it = m_sound.keys.find(id);
    if (it != m_sound.keys.end() && it->second == key)
        m_sound.keys.erase(it);
}

ETagFlow CMainScript::TagSeplay(const CScriptBlock& block, bool restoring)
{
    const std::string& id = block.Get("id");
    auto mapped = m_sound.keys.find(id);
    // A sound already on this id is removed at once, without a fade, and its fade is completed.
    // This happens even when a skippable effect is then skipped.
    if (mapped != m_sound.keys.end()) {
        m_sound.manager->Remove(mapped->second);
        m_sound.keys.erase(mapped);
        DropEffectFade(id);
    }
    if (AttributeInt(block.Get("skippable")) != 0 && IsSkipping())
        return ETagFlow::Continue;
    const std::string gainName = "s.segain." + id;
    // Without an s.segain variable for the channel, the gain is 1000. With time, the sound starts
    // at gain 1 and a tween raises it to this gain.
    const int32_t gain = m_variables->Find(gainName) ? m_variables->GetInt(gainName) : 1000;
    const bool loop = block.Get("loop") == "1";
    const bool fade = block.Has("time");
    const int32_t key = m_sound.manager->Play(block.Get("file"), true, loop, fade ? 1 : gain);
    // The manager returns key 0 when it could not play the file. The id then has no key.
    if (key == 0) {
        LogSoundError(block);
        return ETagFlow::Continue;
    }
    m_sound.keys[id] = key;
    if (fade) {
        std::weak_ptr<int> alive = m_sound.alive;
        auto tween = std::make_unique<TTween<int32_t>>(
            [this, alive, key](int32_t value) {
                if (!alive.expired())
                    m_sound.manager->SetGain(key, value);
            },
            1, gain, AttributeInt(block.Get("time")));
        tween->SetEase(EASE_IN_SINE);
        m_sound.fades[id] = CTweenRegistry::Instance().RegisterTween(std::move(tween));
    }
    // Only looping effects go into the record, so a one-shot effect is not replayed on load.
    if (loop && !restoring)
        m_soundRecords.effects[id] = block;
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagSestop(const CScriptBlock& block, bool restoring)
{
    const std::string& id = block.Get("id");
    auto mapped = m_sound.keys.find(id);
    // With no key for the id, nothing is stopped, but the record is still erased.
    if (mapped != m_sound.keys.end()) {
        const int32_t key = mapped->second;
        DropEffectFade(id);
        // Completing an earlier fade-out may already have removed this effect and its name.
        // Checking again keeps the tween from fading a key that is gone.
        if (block.Has("time") && m_sound.keys.count(id)) {
            std::weak_ptr<int> alive = m_sound.alive;
            auto tween = std::make_unique<TTween<int32_t>>(
                [this, alive, key](int32_t value) {
                    if (!alive.expired())
                        m_sound.manager->SetGain(key, value);
                },
                m_sound.manager->GetGain(key), 1, AttributeInt(block.Get("time")));
            tween->SetEase(EASE_IN_SINE);
            TTween<int32_t>* raw = tween.get();
            const int32_t handle = CTweenRegistry::Instance().RegisterTween(std::move(tween));
            // Set once the handle is known; the tween first runs at the next tick.
            raw->SetCompletion([this, alive, id, key, handle] {
                if (alive.expired())
                    return;
                auto fade = m_sound.fades.find(id);
                if (fade != m_sound.fades.end() && fade->second == handle)
                    m_sound.fades.erase(fade);
                RemoveEffect(id, key);
            });
            m_sound.fades[id] = handle;
        } else {
            RemoveEffect(id, key);
        }
    }
    if (!restoring)
        m_soundRecords.effects.erase(id);
    return ETagFlow::Continue;
}

void CMainScript::UpdateSound()
{
    // The streamed music players are refilled every frame.
    for (SMusicChannel& music : m_sound.music)
        if (music.player)
            music.player->Refill();

    const int32_t volume = m_variables->GetInt("s.bgmvol");
    // A movie's volume follows s.bgmvol every frame.
    if (m_scene.movie)
        m_scene.movie->SetVolume(volume);
    for (SMusicChannel& music : m_sound.music) {
        // A channel whose own fade or released fade is still live keeps the volume the tween sets.
        // Otherwise it follows s.bgmvol.
        if (!music.player || FadeLive(music.fade) || FadeLive(music.released))
            continue;
        if (music.player->GetVolume() != volume)
            music.player->SetVolume(volume);
    }

    const int32_t master = m_variables->GetInt("s.sevol");
    // The master effect volume is set only when s.sevol has changed.
    if (master != m_sound.manager->GetMaster())
        m_sound.manager->SetMaster(master);

    // For each named effect, a live fade owns the gain, and a finished fade's entry is dropped. A
    // stopped sound loses its name. A channel with no s.segain variable keeps the gain it was
    // given when it played or faded.
    for (auto it = m_sound.keys.begin(); it != m_sound.keys.end();) {
        const std::string& name = it->first;
        const int32_t key = it->second;
        auto fade = m_sound.fades.find(name);
        if (fade != m_sound.fades.end()) {
            if (FadeLive(fade->second)) {
                ++it;
                continue;
            }
            m_sound.fades.erase(fade);
        }
        if (m_sound.manager->IsPlaying(key) == SOUND_STOPPED) {
            it = m_sound.keys.erase(it);
            continue;
        }
        const std::string gainName = "s.segain." + name;
        if (m_variables->Find(gainName)) {
            const int32_t gain = m_variables->GetInt(gainName);
            if (gain != m_sound.manager->GetGain(key))
                m_sound.manager->SetGain(key, gain);
        }
        ++it;
    }
}

} // namespace quorvel
