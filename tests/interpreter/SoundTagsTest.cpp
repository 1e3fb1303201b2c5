// The interpreter's sound tags and the sound part of the frame step, driven by
// small scripts through the real interpreter. The output channels are recording
// doubles: each one notes what it was asked to do and reports whether it plays as
// the test tells it. The sound files are real WAV files written into the game
// folder, so the loaders decode them as in a game.
#include "ScriptHarness.h"

#include "sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

// What one output channel was asked to do.
struct SPlayerRecord {
    bool opened = false;
    bool whole = false;
    uint32_t halfMs = 0;
    uint32_t channels = 0; // of the sound it was opened with
    int plays = 0;
    bool loop = false;
    int stops = 0;
    int refills = 0;
    int state = SOUND_STOPPED;
    int32_t volume = 1000;
    std::vector<int32_t> volumes; // every SetVolume
    bool destroyed = false;
};

class CRecordingPlayer : public ISoundPlayer {
public:
    explicit CRecordingPlayer(std::shared_ptr<SPlayerRecord> record) : m_record(std::move(record)) {}
    ~CRecordingPlayer() override { m_record->destroyed = true; }

    void Close() override { m_record->opened = false; }
    void Refill() override { ++m_record->refills; }
    CStatus Play(bool loop) override
    {
        ++m_record->plays;
        m_record->loop = loop;
        m_record->state = loop ? SOUND_PLAYING_LOOP : SOUND_PLAYING_ONCE;
        return CStatus::Ok();
    }
    void Stop() override
    {
        ++m_record->stops;
        m_record->state = SOUND_STOPPED;
    }
    int IsPlaying() override { return m_record->state; }
    int32_t GetVolume() const override { return m_record->volume; }
    uint64_t GetPlayedFrames() override { return 0; }
    void SetVolume(int32_t volume) override
    {
        m_record->volume = volume < 1 ? 0 : std::min(volume, 1000);
        m_record->volumes.push_back(volume);
    }
    CStatus OpenBuffered(std::shared_ptr<ISound> sound, bool whole, uint32_t halfMs) override
    {
        m_record->opened = sound != nullptr;
        m_record->whole = whole;
        m_record->halfMs = halfMs;
        m_record->channels = sound ? sound->Channels() : 0;
        return CStatus::FromFailed(sound == nullptr);
    }

private:
    std::shared_ptr<SPlayerRecord> m_record;
};

// Players in creation order: the first two are the music channels.
class CRecordingFactory : public ISoundPlayerFactory {
public:
    std::unique_ptr<ISoundPlayer> Create() override
    {
        players.push_back(std::make_shared<SPlayerRecord>());
        return std::make_unique<CRecordingPlayer>(players.back());
    }
    std::vector<std::shared_ptr<SPlayerRecord>> players;
};

// A short 16-bit PCM WAV file with `channels` channels of silence.
std::string Wav(uint16_t channels)
{
    const uint32_t rate = 8000;
    const uint32_t dataBytes = 800u * channels * 2u;
    std::string out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&out](uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2u);
    u16(static_cast<uint16_t>(channels * 2u));
    u16(16);
    out += "data";
    u32(dataBytes);
    out += std::string(dataBytes, '\0');
    return out;
}

// A game with mono a.wav and stereo b.wav, the given main script, and the
// recording factory installed.
struct SSoundGame {
    explicit SSoundGame(const std::string& script)
        : h({{"main.iet", script}, {"a.wav", Wav(1)}, {"b.wav", Wav(2)}, {"a.txt", "no sound"}}),
          factory(std::make_shared<CRecordingFactory>())
    {
        h.script->SetSoundPlayerFactory(factory);
    }
    SPlayerRecord& Player(size_t i) { return *factory->players.at(i); }
    SPlayerRecord& MusicA() { return Player(0); }
    SPlayerRecord& MusicB() { return Player(1); }
    // The effect players, after the two music players.
    size_t EffectCount() const { return factory->players.size() - 2; }
    SPlayerRecord& Effect(size_t i) { return Player(2 + i); }

    CScriptHarness h;
    std::shared_ptr<CRecordingFactory> factory;
};

// Half pi as the curves use it: the float nearest to it.
constexpr double kHalfPi = static_cast<double>(1.5707964f);

// easein_sine from 1 to `to` and easeout_sine from `from` to `to`, after t of d
// ms, truncated as the volume setter receives them.
int32_t EaseInSine(double t, double d, double to)
{
    return static_cast<int32_t>(1 + (to - 1) - (to - 1) * std::cos(t / d * kHalfPi));
}
int32_t EaseOutSine(double t, double d, double from, double to)
{
    return static_cast<int32_t>(from + (to - from) * std::sin(t / d * kHalfPi));
}

} // namespace

TEST(SoundTags, StartVolumeLoopAndMode)
{
    struct SCase {
        const char* script;
        bool music;
        int32_t volume;
        bool loop;
    };
    const SCase cases[] = {
        {"[splay file=a.wav]", true, 1000, true},
        {"[var name=s.bgmvol data=500][splay file=a.wav]", true, 500, true},
        {"[var name=s.bgmvol data=0][sfadein file=a loop=0 time=0]", true, 0, false},
        {"[splay file=a.wav loop=true]", true, 1000, true},
        {"[seplay id=x file=a.wav]", false, 1000, false},
        {"[seplay id=x file=a.wav loop=true]", false, 1000, false},
        {"[seplay id=x file=a.wav loop=1]", false, 1000, true},
        {"[var name=s.segain.x data=300][seplay id=x file=a.wav]", false, 300, false},
        {"[var name=s.sevol data=500][var name=s.segain.x data=300][seplay id=x file=a.wav loop=1]", false, 150, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.script);
        SSoundGame g(std::string(c.script) + "[wait time=100]");
        g.h.Run(10);
        ASSERT_EQ(g.EffectCount(), c.music ? 0u : 1u);
        SPlayerRecord& p = c.music ? g.MusicA() : g.Effect(0);
        EXPECT_TRUE(p.opened);
        EXPECT_EQ(p.whole, !c.music); // music streams, effects play from one whole buffer
        EXPECT_EQ(p.halfMs, 1000u);
        EXPECT_EQ(p.plays, 1);
        EXPECT_EQ(p.loop, c.loop);
        EXPECT_EQ(p.volume, c.volume);
        EXPECT_FALSE(g.MusicB().opened);
    }
}

TEST(SoundTags, FadeInRisesAlongEaseInSine)
{
    SSoundGame g("[var name=s.bgmvol data=800][sfadein file=a.wav time=1000][wait time=3000]");
    g.h.Frame(16); // splay runs; the tween starts at the next tick
    EXPECT_EQ(g.MusicA().volume, 1);
    const uint32_t start = g.h.now + 16;
    int samples = 0;
    while (g.h.now < start + 1100) {
        g.h.Frame(16);
        const uint32_t t = g.h.now - start;
        const int32_t expected = t >= 1000 ? 800 : EaseInSine(t, 1000, 800);
        ASSERT_EQ(g.MusicA().volume, expected) << "at " << t << " ms";
        ++samples;
    }
    EXPECT_GT(samples, 60);
    // After the fade the volume follows s.bgmvol again.
    g.h.script->GetVariables().SetInt("s.bgmvol", 400);
    g.h.Frame(16);
    EXPECT_EQ(g.MusicA().volume, 400);
    EXPECT_EQ(g.MusicA().state, SOUND_PLAYING_LOOP);
    EXPECT_GT(g.MusicA().refills, 60); // refilled every frame
}

TEST(SoundTags, CrossFadeSwapsChannelsAndStopsTheOldOne)
{
    SSoundGame g("[splay file=a.wav][wait time=50][sxfade file=b.wav time=500 loop=0]"
                 "[var name=f.during system=get_sound_info][wait time=1000]"
                 "[sxfade file=a.wav time=100][wait time=400][var name=f.after system=get_sound_info][wait time=100]");
    SPlayerRecord& a = g.MusicA();
    SPlayerRecord& b = g.MusicB();
    for (int i = 0; i < 20 && b.plays == 0; ++i)
        g.h.Frame(16); // splay, wait, sxfade
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(b.channels, 2u);
    EXPECT_EQ(b.loop, false);
    EXPECT_EQ(b.volumes.front(), 1);
    EXPECT_EQ(g.h.Var("f.during.playing"), "1"); // B plays once: loop=0
    // Both fades run along easeout_sine over 500 ms from the next tick: B up to
    // 1000, A down to 1.
    const uint32_t start = g.h.now + 16;
    for (int i = 0; i < 40 && a.state != SOUND_STOPPED; ++i) {
        g.h.Frame(16);
        const double t = g.h.now - start;
        if (t < 500) {
            EXPECT_EQ(b.volume, EaseOutSine(t, 500, 1, 1000)) << t;
            EXPECT_EQ(a.volume, EaseOutSine(t, 500, 1000, 1)) << t;
        }
    }
    EXPECT_EQ(a.state, SOUND_STOPPED);
    EXPECT_EQ(a.stops, 2); // once by splay, once at the end of its fade-out
    EXPECT_EQ(b.volume, 1000);
    EXPECT_EQ(b.state, SOUND_PLAYING_ONCE);
    // The second cross-fade goes back to A, which loops again.
    g.h.Run(100);
    EXPECT_EQ(a.state, SOUND_PLAYING_LOOP);
    EXPECT_EQ(b.state, SOUND_STOPPED);
    EXPECT_EQ(g.h.Var("f.after.playing"), "2");
}

TEST(SoundTags, FadeOutDuringCrossFadeLeavesTheOtherFadeRunning)
{
    SSoundGame g("[splay file=a.wav][wait time=50][sxfade file=b.wav time=1000][var name=f.x data=1][wait time=200]"
                 "[sfadeout time=300][var name=f.out data=1][wait time=2000]");
    SPlayerRecord& a = g.MusicA();
    SPlayerRecord& b = g.MusicB();
    uint32_t xfadeAt = 0, fadeoutAt = 0, aStopped = 0, bStopped = 0;
    int32_t lastA = 1000;
    for (int i = 0; i < 150; ++i) {
        g.h.Frame(16);
        if (!xfadeAt && g.h.Var("f.x") == "1")
            xfadeAt = g.h.now;
        if (!fadeoutAt && g.h.Var("f.out") == "1")
            fadeoutAt = g.h.now;
        if (xfadeAt && a.state == SOUND_PLAYING_LOOP) {
            // A keeps falling along its own fade: the frame step leaves it alone.
            EXPECT_LE(a.volume, lastA) << g.h.now - xfadeAt;
            lastA = a.volume;
        }
        if (!aStopped && xfadeAt && a.state == SOUND_STOPPED)
            aStopped = g.h.now;
        if (!bStopped && xfadeAt && b.plays && b.state == SOUND_STOPPED)
            bStopped = g.h.now;
    }
    ASSERT_NE(fadeoutAt, 0u);
    ASSERT_NE(aStopped, 0u);
    ASSERT_NE(bStopped, 0u);
    // B (the current music) stops about 300 ms after sfadeout; A still stops when
    // its cross-fade tween ends, about 1000 ms after sxfade.
    EXPECT_NEAR(static_cast<double>(bStopped - fadeoutAt), 316, 16);
    EXPECT_NEAR(static_cast<double>(aStopped - xfadeAt), 1016, 16);
    EXPECT_GT(aStopped, bStopped);
}

TEST(SoundTags, StopAndFadeOutMusicAndRecords)
{
    SSoundGame g("[splay file=a.wav][var name=f.x data=1][wait time=100][sstop][wait time=100]"
                 "[sxfade file=b.wav time=100][wait time=300][sfadeout time=200][wait time=500]");
    g.h.Run(3);
    auto& records = g.h.script->GetSoundRecords();
    EXPECT_TRUE(records.musicRecorded);
    EXPECT_EQ(records.music.name, "splay");
    EXPECT_EQ(records.music.Get("file"), "a.wav");
    g.h.Run(8);
    EXPECT_EQ(g.MusicA().state, SOUND_STOPPED); // sstop stops at once
    EXPECT_FALSE(records.musicRecorded);
    g.h.Run(12);
    EXPECT_EQ(records.music.name, "sxfade");
    EXPECT_EQ(g.MusicB().state, SOUND_PLAYING_LOOP);
    g.h.Run(60);
    EXPECT_EQ(g.MusicB().state, SOUND_STOPPED);
    EXPECT_FALSE(records.musicRecorded);
}

TEST(SoundTags, EffectOnAPlayingChannelIsReplacedAtOnce)
{
    SSoundGame g("[seplay id=x file=a.wav loop=1][seplay id=x file=b.wav]"
                 "[var name=f.info system=get_sound_info][wait time=100]");
    g.h.Run(3);
    ASSERT_EQ(g.EffectCount(), 2u);
    EXPECT_TRUE(g.Effect(0).destroyed); // gone before the next one started
    EXPECT_FALSE(g.Effect(1).destroyed);
    EXPECT_EQ(g.Effect(1).channels, 2u);
    EXPECT_EQ(g.h.Var("f.info.size"), "1");
    EXPECT_EQ(g.h.Var("f.info.0.playing"), "1");
    // The looping block stays the channel's record: only sestop erases it.
    EXPECT_EQ(g.h.script->GetSoundRecords().effects.at("x").Get("file"), "a.wav");
}

TEST(SoundTags, GainChangedDuringFadeInAppliesAfterIt)
{
    SSoundGame g("[var name=s.segain.x data=800][sefadein id=x file=a.wav time=500 loop=1][wait time=100]"
                 "[var name=s.segain.x data=300][wait time=2000]");
    SPlayerRecord* p = nullptr;
    uint32_t start = 0;
    for (int i = 0; i < 60; ++i) {
        g.h.Frame(16);
        if (!p && g.EffectCount() == 1) {
            p = &g.Effect(0);
            EXPECT_EQ(p->volume, 1);
            continue;
        }
        if (!p)
            continue;
        if (start == 0)
            start = g.h.now;
        const double t = g.h.now - start;
        if (t < 500)
            ASSERT_EQ(p->volume, EaseInSine(t, 500, 800)) << t; // the new gain does not disturb it
        else
            EXPECT_EQ(p->volume, 300) << t; // applied in the frame the fade ends
    }
    ASSERT_NE(p, nullptr);
}

TEST(SoundTags, EffectStopAndFadeOut)
{
    SSoundGame g("[seplay id=x file=a.wav loop=1][seplay id=y file=b.wav loop=1][wait time=50]"
                 "[sestop id=x][sefadeout id=y time=200][sestop id=nobody][var name=f.i system=get_sound_info]"
                 "[wait time=500][var name=f.j system=get_sound_info][wait time=100]");
    g.h.Run(6);
    EXPECT_TRUE(g.Effect(0).destroyed);
    EXPECT_EQ(g.h.Var("f.i.size"), "1");
    EXPECT_EQ(g.h.Var("f.i.0.id"), "y");
    auto& effects = g.h.script->GetSoundRecords().effects;
    EXPECT_TRUE(effects.empty()); // both records erased at once
    g.h.Run(60);
    EXPECT_TRUE(g.Effect(1).destroyed);
    EXPECT_EQ(g.Effect(1).volume, 1);
    EXPECT_EQ(g.h.Var("f.j.size"), "0");
}

TEST(SoundTags, SkippableEffectsWhileSkipping)
{
    struct SCase {
        const char* skippable;
        bool skipping;
        bool plays;
    };
    const SCase cases[] = {
        {"1", true, false}, {"1", false, true}, {"0", true, true}, {"true", true, true}, {nullptr, true, true},
    };
    for (const SCase& c : cases) {
        std::string tag = "[seplay id=x file=a.wav";
        if (c.skippable)
            tag += std::string(" skippable=") + c.skippable;
        tag += "]";
        SCOPED_TRACE(tag + (c.skipping ? " skipping" : ""));
        SSoundGame g(tag + "[var name=f.info system=get_sound_info]");
        g.h.script->SetControlSkip(c.skipping);
        g.h.Frame(16);
        EXPECT_EQ(g.EffectCount(), c.plays ? 1u : 0u);
        EXPECT_EQ(g.h.Var("f.info.size"), c.plays ? "1" : "0");
    }
}

TEST(SoundTags, UnplayableFileIsReportedAndTheScriptGoesOn)
{
    const char* const tags[] = {"splay", "sfadein", "sxfade", "seplay", "sefadein", "voice"};
    const char* kMessage = "] 指定されたファイルは見つからないか、非対応形式です。";
    for (const char* tag : tags) {
        SCOPED_TRACE(tag);
        SSoundGame g(std::string("[var name=f.a data=1]\n[") + tag
                     + " id=v file=nope.ogg time=100]\n[var name=f.b data=2][seplay id=z file=a.txt]");
        g.h.Run(5);
        EXPECT_TRUE(g.h.LogHas(std::string("main.iet(2): [") + tag + " file=\"nope.ogg\"" + kMessage));
        // A file that opens but is no sound fails the same way.
        EXPECT_TRUE(g.h.LogHas(std::string("main.iet(3): [seplay file=\"a.txt\"") + kMessage));
        EXPECT_EQ(g.h.Var("f.b"), "2");
        EXPECT_EQ(g.EffectCount(), 0u);
        EXPECT_FALSE(g.MusicA().opened);
        EXPECT_FALSE(g.MusicB().opened);
        EXPECT_EQ(g.h.script->GetState(), STATE_QUIT);
    }
    // Without an output device a sound that exists fails the same way.
    CScriptHarness h(
        {{"main.iet", "[splay file=a.wav][seplay id=x file=a.wav][var name=f.b data=2]"}, {"a.wav", Wav(1)}});
    h.Run(3);
    EXPECT_TRUE(h.LogHas(std::string("main.iet(1): [splay file=\"a.wav\"") + kMessage));
    EXPECT_TRUE(h.LogHas(std::string("main.iet(1): [seplay file=\"a.wav\"") + kMessage));
    EXPECT_EQ(h.Var("f.b"), "2");
}

TEST(SoundTags, SoundInfoListsChannelsInNameOrder)
{
    SSoundGame g("[var name=f.none system=get_sound_info][splay file=a.wav]"
                 "[var name=s.segain.b data=250][seplay id=b file=a.wav loop=1][seplay id=a file=b.wav]"
                 "[var name=f.s system=get_sound_info][wait time=100][var name=f.t system=get_sound_info]"
                 "[wait time=100]");
    g.h.Frame(16);
    EXPECT_EQ(g.h.Var("f.none.playing"), "0");
    EXPECT_EQ(g.h.Var("f.none.size"), "0");
    EXPECT_EQ(g.h.Var("f.s.playing"), "2");
    EXPECT_EQ(g.h.Var("f.s.size"), "2");
    EXPECT_EQ(g.h.Var("f.s.0.id"), "a");
    EXPECT_EQ(g.h.Var("f.s.0.playing"), "1");
    EXPECT_EQ(g.h.Var("f.s.0.gain"), "1000");
    EXPECT_EQ(g.h.Var("f.s.1.id"), "b");
    EXPECT_EQ(g.h.Var("f.s.1.playing"), "2");
    EXPECT_EQ(g.h.Var("f.s.1.gain"), "250");
    // A channel that ended by itself leaves the table at the next frame.
    g.Effect(1).state = SOUND_STOPPED;
    g.h.Run(10);
    EXPECT_EQ(g.h.Var("f.t.size"), "1");
    EXPECT_EQ(g.h.Var("f.t.0.id"), "b");
}

TEST(SoundTags, VoiceIsRecordedWithTheTextAndResetClearsEverything)
{
    SSoundGame g("[voice id=v file=a.wav]hello[/voice][seplay id=loop file=b.wav loop=1][splay file=a.wav]"
                 "[var name=f.info system=get_sound_info][wait time=100]");
    g.h.Frame(16);
    const auto& page = g.h.script->GetPageRecords()[""];
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].name, "voice");
    EXPECT_EQ(page[1].name, "hello");
    EXPECT_EQ(page[2].name, "/voice");
    EXPECT_EQ(g.h.Var("f.info.0.id"), "loop");
    EXPECT_EQ(g.h.Var("f.info.1.id"), "v");
    ASSERT_EQ(g.h.script->GetSoundRecords().effects.size(), 1u);
    EXPECT_TRUE(g.h.script->GetSoundRecords().musicRecorded);
    // Auto mode would wait for the voice channel while it plays.
    EXPECT_TRUE(g.h.script->IsVoicePlaying({"v"}));
    EXPECT_FALSE(g.h.script->IsVoicePlaying({"w"}));

    // A reset stops and drops every channel and empties the records.
    ASSERT_FALSE(g.h.script->Initialize());
    EXPECT_EQ(g.MusicA().state, SOUND_STOPPED);
    EXPECT_TRUE(g.MusicA().destroyed);
    EXPECT_TRUE(g.Effect(0).destroyed);
    EXPECT_TRUE(g.Effect(1).destroyed);
    EXPECT_FALSE(g.h.script->GetSoundRecords().musicRecorded);
    EXPECT_TRUE(g.h.script->GetSoundRecords().effects.empty());
}

TEST(SoundTags, NewMusicOutlivesAnEarlierFadeOut)
{
    // A is still fading out from the cross-fade when splay puts new music on it:
    // that old fade must neither lower nor stop the new music.
    SSoundGame g("[splay file=a.wav][wait time=50][sxfade file=b.wav time=600][wait time=100]"
                 "[sfadeout time=100][splay file=b.wav][wait time=2000]");
    g.h.Run(80);
    EXPECT_EQ(g.MusicA().state, SOUND_PLAYING_LOOP);
    EXPECT_EQ(g.MusicA().volume, 1000);
    EXPECT_EQ(g.MusicA().channels, 2u);
    EXPECT_EQ(g.MusicB().state, SOUND_STOPPED);
}

TEST(SoundTags, RestoringPlaysWithoutRecording)
{
    SSoundGame g("[wait time=1000]");
    CScriptBlock music(CScriptBlock::KIND_TAG, 1, "splay");
    music.attributes["file"] = "a.wav";
    CScriptBlock effect(CScriptBlock::KIND_TAG, 1, "seplay");
    effect.attributes = {{"id", "x"}, {"file", "b.wav"}, {"loop", "1"}};
    CScriptBlock voice(CScriptBlock::KIND_TAG, 1, "voice");
    voice.attributes = {{"id", "v"}, {"file", "a.wav"}};
    for (const CScriptBlock& block : {music, effect, voice})
        EXPECT_EQ(g.h.script->Execute(block, true), ETagFlow::Continue);
    EXPECT_EQ(g.MusicA().state, SOUND_PLAYING_LOOP);
    ASSERT_EQ(g.EffectCount(), 2u);
    EXPECT_EQ(g.Effect(0).state, SOUND_PLAYING_LOOP);
    EXPECT_FALSE(g.h.script->GetSoundRecords().musicRecorded);
    EXPECT_TRUE(g.h.script->GetSoundRecords().effects.empty());
    EXPECT_TRUE(g.h.script->GetPageRecords()[""].empty());
}
