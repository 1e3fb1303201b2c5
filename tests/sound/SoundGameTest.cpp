// Sound through the engine program from script to speaker: small games whose
// sound files are tones made here play headless, the device writes what the mixer
// played (-audio-out), and the file is measured: levels over short windows, the
// strength of single frequencies (Goertzel), onsets and pitch. The output runs at
// 48000 Hz, the rate the engine asks its device for.
#include "common/EngineRunTest.h"
#include "common/PlayedSound.h"
#include "sound/MixerTestSound.h"
#include "sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace quorvel::test;

namespace {

constexpr double kRate = 48000;
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kPeak = 16000; // of every tone file
const double kHalfPi = std::acos(0.0);

// Amplitude factors of a volume (0–1000) along the two fade curves, t in 0..1.
double EaseInSine(double from, double to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return (from + (to - from) * (1 - std::cos(t * kHalfPi))) / 1000;
}
double EaseOutSine(double from, double to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return (from + (to - from) * std::sin(t * kHalfPi)) / 1000;
}

std::string Bytes(const std::vector<int16_t>& samples)
{
    const std::vector<uint8_t> b = ToBytes(samples);
    return std::string(b.begin(), b.end());
}

std::string ToneWav(double freq, uint32_t rate, uint16_t channels, double ms, double peak = kPeak)
{
    SWave w;
    w.rate = rate;
    w.channels = channels;
    w.pcm = Bytes(Tone(freq, rate, channels, size_t(ms * rate / 1000), peak));
    return w.Build();
}

// Checks a measured level against a curve at the given times; the curve may be
// shifted by up to slackMs (a fade starts at the next frame's tick and holds each
// value for a frame) and levels may differ by slack.
void ExpectFollows(const char* what, const std::function<double(double)>& measured,
                   const std::function<double(double)>& curve, const std::vector<double>& times,
                   double slackMs = 2 * kFrameMs, double slack = 0.015)
{
    for (double t : times) {
        double lo = 2, hi = -1;
        for (double s = -slackMs; s <= slackMs; s += 1) {
            lo = std::min(lo, curve(t + s));
            hi = std::max(hi, curve(t + s));
        }
        const double m = measured(t);
        EXPECT_GE(m, lo - slack) << what << " at " << t << " ms";
        EXPECT_LE(m, hi + slack) << what << " at " << t << " ms";
    }
}

class SoundGameTest : public CEngineRunTest {
protected:
    // Runs main.iet for frames frames (input: an input script) and reads the output.
    SOutput Play(const std::string& script, int frames, const std::string& input = "")
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", script + "[wait time=100000]\n");
        std::string args = "-frames " + std::to_string(frames) + " -audio-out '" + tmp + "/out.wav'";
        if (!input.empty()) {
            Write("input.txt", input);
            args += " -input '" + tmp + "/input.txt'";
        }
        SOutput out;
        EXPECT_EQ(RunEngine(tmp + "/game", args + " -savedir '" + tmp + "/save'"), 0);
        const std::string wav = Read("out.wav");
        EXPECT_GE(wav.size(), 44u);
        if (wav.size() < 44)
            return out;
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(uint8_t(wav[24]) | uint8_t(wav[25]) << 8 | uint8_t(wav[26]) << 16, int(kRate));
        EXPECT_EQ(uint8_t(wav[22]), 2);
        return SOutput::FromWav(wav);
    }
};

} // namespace

TEST_F(SoundGameTest, MusicVolumeFollowsTheDecibelScale)
{
    struct SCase {
        int volume;
        double level; // of full scale
    } cases[] = {{1000, 1.0}, {500, 0.5}, {0, 0.0}};
    Write("game/a.wav", ToneWav(400, 48000, 1, 1000));
    for (const SCase& c : cases) {
        const SOutput out = Play("[var name=s.bgmvol data=" + std::to_string(c.volume) + "][splay file=a.wav]", 30);
        const double level = out.Rms(100, 300) / (kPeak / std::sqrt(2.0));
        EXPECT_NEAR(level, c.level, 0.002) << "s.bgmvol " << c.volume;
        std::printf("[ measured ] s.bgmvol %d: level %.4f (%.2f dB)\n", c.volume, level, 20 * std::log10(level));
    }
}

TEST_F(SoundGameTest, FadeInRisesAlongEaseInSineToTheMusicVolume)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 2000));
    const SOutput out = Play("[sfadein file=a.wav time=1000]", 90);
    const double onset = out.OnsetMs();
    ASSERT_GE(onset, 0);
    EXPECT_LE(onset, 20);
    const double full = kPeak / std::sqrt(2.0);
    // Volume 1 at once, then the curve to "s.bgmvol" over the fade's time.
    EXPECT_NEAR(out.Rms(onset, 5) / full, 0.001, 0.001);
    ExpectFollows(
        "fade-in", [&](double t) { return out.Rms(onset + t - 5, 10) / full; },
        [](double t) { return EaseInSine(1, 1000, t / 1000); }, {100, 250, 400, 500, 600, 750, 900});
    EXPECT_NEAR(out.Rms(onset + 1100, 200) / full, 1.0, 0.002);
}

TEST_F(SoundGameTest, CrossFadeHandsOverBetweenTheMusicChannels)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 3000));
    Write("game/b.wav", ToneWav(800, 48000, 1, 3000));
    const SOutput out = Play("[splay file=a.wav][wait time=200][sxfade file=b.wav time=1000]", 90);
    // 10 ms windows hold whole periods of both tones.
    auto oldLevel = [&](double t) { return out.Amplitude(400, t - 5, 10) / kPeak; };
    auto newLevel = [&](double t) { return out.Amplitude(800, t - 5, 10) / kPeak; };
    const double start = out.FirstMs(100, [&](double t) { return out.Amplitude(800, t, 10) > 5; });
    ASSERT_GT(start, 150);
    EXPECT_LT(start, 260);
    EXPECT_NEAR(oldLevel(start - 20), 1.0, 0.002);
    ExpectFollows(
        "old music", [&](double t) { return oldLevel(start + t); },
        [](double t) { return EaseOutSine(1000, 1, t / 1000); }, {100, 300, 500, 700, 900});
    ExpectFollows(
        "new music", [&](double t) { return newLevel(start + t); },
        [](double t) { return EaseOutSine(1, 1000, t / 1000); }, {100, 300, 500, 700, 900});
    // The old channel stops when its fade ends; the new one plays on alone.
    for (double t = start + 1050; t + 10 < out.Ms(); t += 10) {
        EXPECT_LT(out.Amplitude(400, t, 10), 1.0) << t;
        EXPECT_NEAR(out.Amplitude(800, t, 10) / kPeak, 1.0, 0.002) << t;
    }
}

TEST_F(SoundGameTest, EffectOnAPlayingChannelReplacesItAtOnce)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 2000));
    Write("game/b.wav", ToneWav(800, 48000, 1, 2000));
    const SOutput out = Play("[seplay id=x file=a.wav loop=1][wait time=300][seplay id=x file=b.wav loop=1]", 40);
    // 5 ms windows: two periods of the old tone, four of the new.
    const double first = out.FirstMs(100, [&](double t) { return out.Amplitude(800, t, 5) > kPeak * 0.01; });
    ASSERT_GT(first, 280);
    EXPECT_LT(first, 340);
    // The old tone plays up to the change (no gap) and is gone within a frame.
    EXPECT_GT(out.Amplitude(400, first - 10, 5) / kPeak, 0.99);
    for (double t = first + kFrameMs; t + 5 < out.Ms(); t += 5)
        EXPECT_LT(out.Amplitude(400, t, 5), 1.0) << t;
    EXPECT_NEAR(out.Amplitude(800, first + 10, 5) / kPeak, 1.0, 0.002);
}

TEST_F(SoundGameTest, OnlyLoopOneLoopsAnEffectWhileMusicLoopsUnlessZero)
{
    struct SCase {
        const char* script;
        bool loops;
    } cases[] = {
        {"[seplay id=x file=c.wav loop=1]", true},
        {"[seplay id=x file=c.wav loop=true]", false},
        {"[seplay id=x file=c.wav]", false},
        {"[splay file=c.wav loop=true]", true},
        {"[splay file=c.wav]", true},
        {"[splay file=c.wav loop=0]", false},
    };
    // 200 ms: 80 whole periods, so a loop joins without a click.
    Write("game/c.wav", ToneWav(400, 48000, 1, 200));
    const double full = kPeak / std::sqrt(2.0);
    for (const SCase& c : cases) {
        const SOutput out = Play(c.script, 40);
        EXPECT_NEAR(out.Rms(50, 100) / full, 1.0, 0.002) << c.script;
        const double after = out.Rms(300, 300) / full;
        if (c.loops)
            EXPECT_NEAR(after, 1.0, 0.002) << c.script;
        else
            EXPECT_EQ(after, 0.0) << c.script;
    }
}

TEST_F(SoundGameTest, GainChangedDuringAFadeInAppliesAfterIt)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 1000));
    const SOutput out = Play("[var name=s.segain.x data=1000][sefadein id=x file=a.wav loop=1 time=1000]"
                             "[wait time=300][var name=s.segain.x data=250]",
                             90);
    const double onset = out.OnsetMs();
    ASSERT_GE(onset, 0);
    const double full = kPeak / std::sqrt(2.0);
    ExpectFollows(
        "fade-in", [&](double t) { return out.Rms(onset + t - 5, 10) / full; },
        [](double t) { return EaseInSine(1, 1000, t / 1000); }, {200, 400, 600, 800, 950});
    EXPECT_NEAR(out.Rms(onset + 1100, 200) / full, 0.25, 0.002);
}

TEST_F(SoundGameTest, FadeOutDuringCrossFadeLeavesTheOtherFadeRunning)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 3000));
    Write("game/b.wav", ToneWav(800, 48000, 1, 3000));
    const SOutput out =
        Play("[splay file=a.wav][wait time=200][sxfade file=b.wav time=1000][wait time=300][sfadeout time=300]", 90);
    auto oldLevel = [&](double t) { return out.Amplitude(400, t - 5, 10) / kPeak; };
    auto newLevel = [&](double t) { return out.Amplitude(800, t - 5, 10) / kPeak; };
    const double start = out.FirstMs(100, [&](double t) { return out.Amplitude(800, t, 10) > 5; });
    ASSERT_GT(start, 150);
    // The fade-out first completes the new channel's fade-in: it jumps to full.
    const double fadeOut = out.FirstMs(start + 250, [&](double t) { return out.Amplitude(800, t, 5) / kPeak > 0.75; });
    ASSERT_GT(fadeOut, start + 280);
    EXPECT_LT(fadeOut, start + 340);
    ExpectFollows(
        "new music", [&](double t) { return newLevel(fadeOut + t); },
        [](double t) { return EaseInSine(1000, 1, t / 300); }, {20, 100, 200, 280});
    // The old channel goes on along its cross-fade and stops at its end.
    ExpectFollows(
        "old music", [&](double t) { return oldLevel(start + t); },
        [](double t) { return EaseOutSine(1000, 1, t / 1000); }, {200, 400, 500, 700, 900});
    // (While the old channel's gain still steps, its tone leaks a little into the
    // new one's frequency; silence proves both channels stopped.)
    for (double t = fadeOut + 350; t + 10 < start + 1000; t += 10)
        EXPECT_LT(out.Amplitude(800, t, 10) / kPeak, 0.002) << t;
    EXPECT_EQ(out.Rms(start + 1050, out.Ms() - start - 1060), 0.0);
}

// An effect is converted whole when it starts, music as it streams; both keep
// pitch, level and length, and looping music joins its end to its start.
TEST_F(SoundGameTest, ToneKeepsItsPitchThroughRateConversion)
{
    struct SCase {
        uint32_t rate;
        uint16_t channels;
        const char* tag;
    } cases[] = {
        {22050, 1, "[seplay id=x file=t.wav]"},
        {44100, 2, "[seplay id=x file=t.wav]"},
        {22050, 2, "[splay file=t.wav]"},
        {44100, 1, "[splay file=t.wav]"},
    };
    for (const SCase& c : cases) {
        Write("game/t.wav", ToneWav(440, c.rate, c.channels, 1000));
        const SOutput out = Play(c.tag, 80);
        const double pitch = out.PitchHz(100, 500);
        EXPECT_NEAR(pitch, 440.0, 0.2) << c.rate << " Hz " << c.tag;
        EXPECT_NEAR(out.Rms(100, 500) / (kPeak / std::sqrt(2.0)), 1.0, 0.01) << c.rate << " Hz " << c.tag;
        const double onset = out.OnsetMs();
        if (std::string(c.tag).find("seplay") != std::string::npos) {
            EXPECT_NEAR(out.EndMs() - onset, 1000, 1) << c.rate << " Hz " << c.tag;
        } else {
            // 440 whole periods: the loop runs on without a break in phase or level.
            EXPECT_NEAR(out.PitchHz(onset + 900, 200), 440.0, 0.2) << c.rate << " Hz " << c.tag;
            EXPECT_NEAR(out.Rms(onset + 900, 200) / (kPeak / std::sqrt(2.0)), 1.0, 0.01) << c.rate << " Hz " << c.tag;
        }
        std::printf("[ measured ] %u Hz, %u channels, %s: %.3f Hz\n", c.rate, c.channels, c.tag, pitch);
    }
}

TEST_F(SoundGameTest, OneHertzWaveIsHeardForItsWholeLength)
{
    // Two frames at 1 Hz: a second of one level, then a second of another.
    SWave w;
    w.rate = 1;
    w.channels = 1;
    w.pcm = Bytes({12000, -8000});
    Write("game/slow.wav", w.Build());
    const SOutput out = Play("[seplay id=x file=slow.wav]", 200);
    EXPECT_EQ(Read("log.txt").find("not supported"), std::string::npos) << Read("log.txt");
    const double onset = out.OnsetMs();
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(out.Rms(onset + 200, 600), 12000, 2);
    EXPECT_NEAR(out.Rms(onset + 1200, 600), 8000, 2);
    EXPECT_NEAR(out.EndMs() - onset, 2000, 10);
}

TEST_F(SoundGameTest, MissingFileIsReportedAndTheScriptPlaysOn)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 1000));
    const SOutput out = Play("[seplay id=x file=nothere.wav]\n[var name=f.after data=1][seplay id=y file=a.wav]", 30);
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("main.iet(1): [seplay file=\"nothere.wav\"] "
                       "指定されたファイルは見つからないか、非対応形式です。"),
              std::string::npos)
        << log;
    EXPECT_EQ(Vars()["f.after"], "1");
    EXPECT_NEAR(out.Rms(100, 300) / (kPeak / std::sqrt(2.0)), 1.0, 0.002);
}

TEST_F(SoundGameTest, EffectStartsInTheOutputWithItsFrame)
{
    Write("game/a.wav", ToneWav(400, 48000, 1, 1000));
    const std::string script = "[wait input=1 time=100000][seplay id=x file=a.wav]";
    const std::string input = "30 click 10 10\n";
    // The output of a run that ends before frame 30 lasts until frame 30's time.
    const double frameTime = Play(script, 29, input).Ms();
    const SOutput out = Play(script, 45, input);
    const double latency = out.OnsetMs() - frameTime;
    EXPECT_GE(latency, -kFrameMs);
    EXPECT_LE(latency, kFrameMs + 50);
    std::printf("[ measured ] frame 30 at %.1f ms, effect at %.1f ms: latency %.1f ms\n", frameTime, out.OnsetMs(),
                latency);
}

TEST_F(SoundGameTest, MusicStreamsOnThroughAStallOfTheMainThread)
{
    // Stereo at the output's rate and full volume plays bit for bit; samples that
    // never repeat show any gap, skip or replayed stretch.
    const std::vector<int16_t> source = Ramp(size_t(kRate) * 3 * 2);
    SWave w;
    w.rate = 48000;
    w.pcm = Bytes(source);
    Write("game/m.wav", w.Build());
    // The stall comes late enough to lengthen the run (the frames after it catch up
    // without sleeping) and lets the device play across a boundary of the stream's
    // halves meanwhile.
    double withoutStall = 0;
    for (const char* input : {"", "80 stall 800\n"}) {
        const SOutput out = Play("[splay file=m.wav loop=0]", 100, input);
        size_t onset = 0;
        while (onset < out.samples.size() && out.samples[onset] == 0)
            ++onset;
        onset -= onset % 2;
        ASSERT_LT(onset, size_t(kRate * 0.02 * 2)) << input;
        size_t mismatches = 0;
        for (size_t i = onset; i < out.samples.size(); ++i)
            mismatches += out.samples[i] != source[i - onset];
        EXPECT_EQ(mismatches, 0u) << input;
        if (*input == 0)
            withoutStall = out.Ms();
        else
            EXPECT_GE(out.Ms(), withoutStall + 400) << "the stall did not happen";
    }
}

TEST_F(SoundGameTest, StreamedOggMusicAndWavEffectMix)
{
    // Mono Ogg Vorbis music of 2.5 s (longer than the stream's two halves) and a
    // quieter WAV effect; 20 ms windows hold whole periods of both.
    const std::vector<int16_t> music = Tone(400, 48000, 1, 48000 * 5 / 2, kPeak);
    Write("game/m.ogg", EncodeVorbisPcm(Bytes(music), 1, 48000));
    Write("game/e.wav", ToneWav(1000, 44100, 1, 300, kPeak / 2));
    const SOutput out = Play("[splay file=m.ogg][wait time=500][seplay id=x file=e.wav]", 150);
    // The first window wholly inside the effect.
    const double effect = out.FirstMs(0, [&](double t) { return out.Amplitude(1000, t, 20) > kPeak / 2 * 0.98; });
    ASSERT_GT(effect, 480);
    EXPECT_LT(effect, 540);
    for (double t = 20; t + 20 < 2400; t += 20) {
        EXPECT_NEAR(out.Amplitude(400, t, 20) / kPeak, 1.0, 0.03) << t;
        const double e = out.Amplitude(1000, t, 20) / (kPeak / 2);
        if (t >= effect && t + 20 <= effect + 300) {
            EXPECT_NEAR(e, 1.0, 0.02) << t;
        } else if (t + 20 < effect - 10 || t > effect + 310) {
            EXPECT_LT(e, 0.01) << t;
        }
    }
}
