// The mixer and its channels without a device: the tests call Mix themselves, as
// the device's thread would, and check pitch, level, volume, the streamed ring's
// refill rules, stalls, loops and the channel states.
#include "sound/Mixer.h"
#include "sound/MixerSoundPlayer.h"
#include "sound/MixerTestSound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr uint32_t kRate = 48000;

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { mixer->SetOutputRate(int(kRate)); }

    std::vector<int16_t> Mix(size_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        mixer->Mix(out.data(), frames);
        return out;
    }
    // A started player; whole or streamed with halves of halfMs.
    std::unique_ptr<ISoundPlayer> Start(std::shared_ptr<ISound> sound, bool whole, bool loop, uint32_t halfMs = 100)
    {
        auto player = factory->Create();
        EXPECT_FALSE(player->OpenBuffered(std::move(sound), whole, halfMs).Failed());
        EXPECT_FALSE(player->Play(loop).Failed());
        return player;
    }

    std::shared_ptr<CMixer> mixer = std::make_shared<CMixer>();
    std::shared_ptr<ISoundPlayerFactory> factory = mixer->CreatePlayerFactory();
};

std::shared_ptr<CTestSound> Stereo16(const std::vector<int16_t>& samples, uint32_t rate = kRate)
{
    return std::make_shared<CTestSound>(ToBytes(samples), rate, 2, 16);
}

// One side of interleaved stereo, from frame `from` to frame `to`.
std::vector<double> Side(const std::vector<int16_t>& out, int side, size_t from, size_t to)
{
    std::vector<double> s;
    for (size_t i = from; i < to; ++i)
        s.push_back(out[i * 2 + size_t(side)]);
    return s;
}

double Rms(const std::vector<double>& s)
{
    double sum = 0;
    for (double v : s)
        sum += v * v;
    return std::sqrt(sum / double(s.size()));
}

// The frequency from the mean distance between rising zero crossings, each placed
// between its two samples.
double Frequency(const std::vector<double>& s, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : rate * (crossings - 1) / (last - first);
}

std::vector<int16_t> Frames(const std::vector<int16_t>& interleaved, size_t from, size_t to)
{
    return std::vector<int16_t>(interleaved.begin() + long(from * 2), interleaved.begin() + long(to * 2));
}

} // namespace

TEST_F(MixerTest, MonoToneAtAnotherRateKeepsPitchAndLevelOnBothSides)
{
    const double peak = 16000;
    for (uint32_t rate : {22050u, 44100u, 8000u}) {
        auto player =
            Start(std::make_shared<CTestSound>(ToBytes(Tone(440, rate, 1, rate * 2, peak)), rate, 1, 16), true, false);
        const auto out = Mix(kRate);
        // Past the converter's first samples, both sides carry the same tone.
        const auto left = Side(out, 0, 1000, kRate);
        EXPECT_EQ(left, Side(out, 1, 1000, kRate)) << rate;
        EXPECT_NEAR(Frequency(left, kRate), 440.0, 0.5) << rate;
        EXPECT_NEAR(Rms(left), peak / std::sqrt(2.0), peak / std::sqrt(2.0) * 0.02) << rate;
    }
}

TEST_F(MixerTest, SourcesFarSlowerThanTheOutputPlayEachLevelForItsTime)
{
    // Three levels, each one source frame long, at rates too slow for the
    // converter alone (a 1 Hz sound into 48 kHz); whole and streamed in halves of
    // one second.
    const std::vector<int16_t> levels = {10000, -10000, 20000};
    for (uint32_t rate : {1u, 5u, 150u}) {
        for (bool whole : {true, false}) {
            auto player = Start(std::make_shared<CTestSound>(ToBytes(levels), rate, 1, 16), whole, false, 1000);
            const size_t per = kRate / rate;
            std::vector<int16_t> out;
            for (size_t mixed = 0; mixed < 4 * per; mixed += per / 4) {
                const auto part = Mix(per / 4);
                out.insert(out.end(), part.begin(), part.end());
                player->Refill();
            }
            for (size_t i = 0; i < levels.size(); ++i) {
                for (size_t at : {i * per + per / 2, i * per + per * 3 / 4}) {
                    EXPECT_NEAR(out[at * 2], levels[i], 1) << rate << " Hz, frame " << at << (whole ? " whole" : "");
                    EXPECT_EQ(out[at * 2 + 1], out[at * 2]) << rate << " Hz";
                }
            }
            EXPECT_EQ(out[(3 * per + per / 2) * 2], 0) << rate << " Hz" << (whole ? " whole" : "");
            if (whole) { // a streamed one stops by the refill rules, halves later
                EXPECT_EQ(player->IsPlaying(), SOUND_STOPPED) << rate << " Hz";
            }
        }
    }
}

TEST_F(MixerTest, VolumeIsTheDecibelScaleAsLinearGain)
{
    const auto tone = Tone(1000, kRate, 2, kRate / 10, 20000);
    struct Case {
        int32_t volume;
        int32_t kept;
        double db; // level against full volume; -inf for silence
    };
    const Case cases[] = {
        {1000, 1000, 0.0}, {500, 500, -6.02}, {100, 100, -20.0},
        {2000, 1000, 0.0}, {0, 0, -INFINITY}, {-7, 0, -INFINITY},
    };
    double full = 0;
    for (const Case& c : cases) {
        auto player = factory->Create();
        // Set before the channel opens or while it plays: the same level.
        player->SetVolume(c.volume);
        ASSERT_FALSE(player->Open(Stereo16(tone), true).Failed());
        ASSERT_FALSE(player->Play(false).Failed());
        EXPECT_EQ(player->GetVolume(), c.kept);
        const double before = Rms(Side(Mix(kRate / 20), 0, 0, kRate / 20));
        player->SetVolume(1000);
        player->SetVolume(c.volume);
        const double rms = Rms(Side(Mix(kRate / 20), 0, 0, kRate / 20));
        EXPECT_NEAR(before, rms, 1.0) << c.volume;
        if (c.volume == 1000)
            full = rms;
        if (std::isinf(c.db))
            EXPECT_EQ(rms, 0.0) << c.volume;
        else
            EXPECT_NEAR(20 * std::log10(rms / full), c.db, 0.05) << c.volume;
    }
}

TEST_F(MixerTest, FormatsBecomeSixteenBitStereoAndTheSumClips)
{
    struct Case {
        std::vector<uint8_t> pcm;
        uint16_t channels, bits;
        std::vector<int16_t> out; // stereo
    };
    const Case cases[] = {
        {{0x80, 0xFF, 0x00, 0x40}, 1, 8, {0, 0, 32512, 32512, -32768, -32768, -16384, -16384}},
        {{0x80, 0xFF, 0x00, 0x40}, 2, 8, {0, 32512, -32768, -16384}},
        {ToBytes({1234, -32768, 32767}), 1, 16, {1234, 1234, -32768, -32768, 32767, 32767}},
        {ToBytes({1, -2, 3, -4}), 2, 16, {1, -2, 3, -4}},
    };
    for (const Case& c : cases) {
        auto player = Start(std::make_shared<CTestSound>(c.pcm, kRate, c.channels, c.bits), true, false);
        const size_t frames = c.out.size() / 2;
        EXPECT_EQ(Mix(frames), c.out) << c.channels << "x" << c.bits;
        EXPECT_EQ(Mix(1), std::vector<int16_t>({0, 0}));
    }
    // Two loud channels add up past 16 bits and are clipped, not wrapped.
    auto a = Start(Stereo16({30000, -30000}), true, true);
    auto b = Start(Stereo16({30000, -30000}), true, true);
    EXPECT_EQ(Mix(2), std::vector<int16_t>({32767, -32768, 32767, -32768}));
}

TEST_F(MixerTest, WholeSoundStatesLoopAndRestart)
{
    const auto ramp = Ramp(2 * 3000);
    auto sound = Stereo16(ramp);
    // The claimed length never sizes anything; the samples that arrive do.
    sound->ClaimTotal(uint64_t(1) << 60);
    sound->SetPiece(999);
    auto player = factory->Create();
    EXPECT_EQ(player->IsPlaying(), SOUND_STOPPED);
    ASSERT_FALSE(player->Open(sound, true).Failed());
    ASSERT_FALSE(player->Play(false).Failed());
    EXPECT_EQ(player->IsPlaying(), SOUND_PLAYING_ONCE);
    EXPECT_EQ(Mix(2999), Frames(ramp, 0, 2999));
    EXPECT_EQ(player->IsPlaying(), SOUND_PLAYING_ONCE);
    auto rest = Mix(101);
    EXPECT_EQ(Frames(rest, 0, 1), Frames(ramp, 2999, 3000));
    EXPECT_EQ(Frames(rest, 1, 101), std::vector<int16_t>(200, 0));
    EXPECT_EQ(player->IsPlaying(), SOUND_STOPPED);

    // A loop goes round without a gap; Stop silences it; Play starts over.
    ASSERT_FALSE(player->Play(true).Failed());
    EXPECT_EQ(player->IsPlaying(), SOUND_PLAYING_LOOP);
    auto looped = Mix(7500);
    EXPECT_EQ(Frames(looped, 0, 3000), ramp);
    EXPECT_EQ(Frames(looped, 3000, 6000), ramp);
    EXPECT_EQ(Frames(looped, 6000, 7500), Frames(ramp, 0, 1500));
    EXPECT_EQ(player->IsPlaying(), SOUND_PLAYING_LOOP);
    player->Stop();
    EXPECT_EQ(player->IsPlaying(), SOUND_STOPPED);
    EXPECT_EQ(Mix(10), std::vector<int16_t>(20, 0));
    ASSERT_FALSE(player->Play(false).Failed());
    EXPECT_EQ(Mix(10), Frames(ramp, 0, 10));

    // Closed, the channel leaves the mixer and cannot play.
    EXPECT_EQ(mixer->ChannelCount(), 1u);
    player->Close();
    EXPECT_EQ(mixer->ChannelCount(), 0u);
    EXPECT_EQ(player->IsPlaying(), SOUND_STOPPED);
    EXPECT_TRUE(player->Play(false).Failed());
}

TEST_F(MixerTest, StreamedRingReproducesTheSourceAndEndsByTheRefillRules)
{
    // Halves of 100 ms (4800 frames); the sound is 3 halves and 1800 frames long.
    constexpr size_t kHalf = 4800, kLength = 3 * kHalf + 1800, kStep = 800; // a frame at 60 per second
    const auto ramp = Ramp(kLength * 2);
    for (bool loop : {false, true}) {
        auto sound = Stereo16(ramp);
        sound->SetPiece(1000); // the decoder hands out less than asked
        auto player = Start(sound, false, loop);
        std::vector<int16_t> out;
        size_t stoppedAt = 0;
        for (size_t mixed = 0; mixed < 6 * kHalf; mixed += kStep) {
            auto part = Mix(kStep);
            out.insert(out.end(), part.begin(), part.end());
            player->Refill();
            if (!stoppedAt && player->IsPlaying() == SOUND_STOPPED)
                stoppedAt = mixed + kStep;
        }
        if (loop) {
            // Round again, the end joined to the start inside a half.
            EXPECT_EQ(Frames(out, 0, kLength), ramp);
            EXPECT_EQ(Frames(out, kLength, 6 * kHalf), Frames(ramp, 0, 6 * kHalf - kLength));
            EXPECT_EQ(player->IsPlaying(), SOUND_PLAYING_LOOP);
        } else {
            EXPECT_EQ(Frames(out, 0, kLength), ramp);
            EXPECT_EQ(Frames(out, kLength, 6 * kHalf), std::vector<int16_t>((6 * kHalf - kLength) * 2, 0));
            // Short refills: the half with the end, then two of silence; the third
            // comes once the mixer has played four halves.
            EXPECT_EQ(stoppedAt, 4 * kHalf);
        }
    }
}

TEST_F(MixerTest, StalledRefillsPlaySilenceAndThenGoOnWhereTheyWere)
{
    // Halves of 250 ms; nothing refills during 1.5 s of mixing.
    constexpr size_t kHalf = kRate / 4;
    const auto ramp = Ramp(2 * 3 * kRate);
    auto player = Start(Stereo16(ramp), false, true, 250);
    const auto stalled = Mix(kRate * 3 / 2);
    EXPECT_EQ(Frames(stalled, 0, 2 * kHalf), Frames(ramp, 0, 2 * kHalf));
    EXPECT_EQ(Frames(stalled, 2 * kHalf, kRate * 3 / 2), std::vector<int16_t>((kRate * 3 / 2 - 2 * kHalf) * 2, 0));
    // Both halves wait; one Refill fills them in play order.
    player->Refill();
    EXPECT_EQ(Mix(2 * kHalf), Frames(ramp, 2 * kHalf, 4 * kHalf));
    EXPECT_EQ(player->IsPlaying(), SOUND_PLAYING_LOOP);
}

TEST_F(MixerTest, SourceNotReadyIsAskedAgainAndNotOpenStops)
{
    constexpr size_t kHalf = 4800;
    const auto ramp = Ramp(2 * 6 * kHalf);
    {
        // Two reads a half: Play makes reads 0-3; the first refill gets read 4 and
        // then "nothing yet", and completes the half with read 6 one frame later,
        // before the mixer needs it.
        auto sound = Stereo16(ramp);
        sound->SetPiece(kHalf * 2);
        sound->SetNotReady({5});
        auto player = Start(sound, false, false);
        std::vector<int16_t> out;
        for (int step = 0; step < 8; ++step) {
            auto part = Mix(kHalf / 2);
            out.insert(out.end(), part.begin(), part.end());
            player->Refill();
        }
        EXPECT_EQ(out, Frames(ramp, 0, 4 * kHalf));
        EXPECT_EQ(sound->ReadCalls(), 13u);
    }
    {
        auto sound = Stereo16(ramp);
        sound->SetNotOpenFrom(2);
        auto player = Start(sound, false, true);
        EXPECT_EQ(Mix(kHalf), Frames(ramp, 0, kHalf));
        player->Refill();
        EXPECT_EQ(player->IsPlaying(), SOUND_STOPPED);
        EXPECT_EQ(Mix(10), std::vector<int16_t>(20, 0));
    }
}

TEST_F(MixerTest, ChannelsThatCannotPlayFailToOpen)
{
    const std::vector<uint8_t> pcm(64);
    struct Case {
        uint32_t rate;
        uint16_t channels, bits;
        bool whole;
        uint32_t halfMs;
    };
    const Case cases[] = {
        {kRate, 2, 24, true, 1000},     {kRate, 3, 16, true, 1000},   {kRate, 0, 16, true, 1000},
        {0, 1, 16, true, 1000},         {1000000, 1, 16, true, 1000}, {kRate, 2, 16, false, 0},
        {kRate, 2, 16, false, 2000000}, // halves past the decoded-sound limit
    };
    for (const Case& c : cases) {
        auto player = factory->Create();
        EXPECT_TRUE(
            player->OpenBuffered(std::make_shared<CTestSound>(pcm, c.rate, c.channels, c.bits), c.whole, c.halfMs)
                .Failed())
            << c.rate << " " << c.channels << " " << c.bits << " " << c.halfMs;
        EXPECT_TRUE(player->Play(false).Failed());
    }
    EXPECT_TRUE(factory->Create()->Open(nullptr, true).Failed());
    // Without a device nothing opens (it would never play, nor end).
    auto silent = std::make_shared<CMixer>();
    EXPECT_TRUE(silent->CreatePlayerFactory()->Create()->Open(Stereo16({1, 2}), true).Failed());
    EXPECT_EQ(mixer->ChannelCount(), 0u);
}

TEST_F(MixerTest, MainThreadChangesWhileTheDeviceThreadMixes)
{
    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<int16_t> out(256 * 2);
        while (!done.load())
            mixer->Mix(out.data(), 256);
    });
    const auto ramp = Ramp(2 * 4800);
    for (int i = 0; i < 200; ++i) {
        auto whole = Start(Stereo16(ramp, 44100), true, i % 2 == 0);
        auto streamed = Start(Stereo16(ramp, 22050), false, true, 20);
        for (int j = 0; j < 5; ++j) {
            streamed->Refill();
            whole->SetVolume(j * 200);
            (void)whole->IsPlaying();
        }
        if (i % 3 == 0) {
            ASSERT_FALSE(streamed->Play(false).Failed());
        }
    }
    done.store(true);
    device.join();
    EXPECT_EQ(mixer->ChannelCount(), 0u);
}
