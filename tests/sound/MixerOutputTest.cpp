// The mixer behind an audio device: the headless backend pulls it in step with
// its virtual clock and writes the WAV file that -audio-out names, in-process and
// through the engine program.
#include "common/EngineRunTest.h"
#include "platform/headless/HeadlessPlatform.h"
#include "sound/Mixer.h"
#include "sound/MixerTestSound.h"
#include "sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using namespace quorvel::test;

namespace {

uint32_t Le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
           | uint32_t(uint8_t(s[at + 3])) << 24;
}

// The samples of a 16-bit stereo WAV file as written by the headless backend,
// after checking its header.
std::vector<int16_t> ReadWav(const std::string& bytes, uint32_t rate)
{
    std::vector<int16_t> samples;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44)
        return samples;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes, 24), rate);
    EXPECT_EQ(uint8_t(bytes[22]), 2);  // stereo
    EXPECT_EQ(uint8_t(bytes[34]), 16); // bits
    EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
    return samples;
}

class MixerOutputTest : public CEngineRunTest {};

} // namespace

TEST_F(MixerOutputTest, HeadlessDevicePullsTheMixAndWritesItAsWav)
{
    const std::string path = tmp + "/out.wav";
    {
        CHeadlessPlatform platform;
        platform.SetAudioOutput(path);
        platform.KeepAudioSamples(true);
        auto mixer = std::make_shared<CMixer>();
        ASSERT_FALSE(platform.OpenAudio(44100, mixer.get()).Failed());
        EXPECT_EQ(mixer->GetOutputRate(), 44100u);
        auto player = mixer->CreatePlayerFactory()->Create();
        // A quarter second of 440 Hz at 22050 Hz, mono.
        ASSERT_FALSE(
            player
                ->Open(std::make_shared<CTestSound>(ToBytes(Tone(440, 22050, 1, 22050 / 4, 12000)), 22050, 1, 16), true)
                .Failed());
        ASSERT_FALSE(player->Play(false).Failed());
        uint32_t endedAtMs = 0;
        for (uint32_t frame = 1; frame <= 30; ++frame) {
            platform.PrepareFrame(frame);
            player->Refill();
            if (!endedAtMs && player->IsPlaying() == SOUND_STOPPED)
                endedAtMs = uint32_t(platform.GetSleptMs() + frame); // a millisecond a frame besides the sleeps
            platform.Sleep(16);
        }
        // The channel ends in the first frame after its quarter second has played.
        EXPECT_GE(endedAtMs, 250u);
        EXPECT_LE(endedAtMs, 250u + 17);
        platform.CloseAudio();

        // 30 frames of 17 virtual milliseconds each, to the frame.
        const std::vector<int16_t> wav = ReadWav(Read("out.wav"), 44100);
        EXPECT_EQ(wav.size(), size_t(30 * 17 * 44100 / 1000 * 2));
        EXPECT_EQ(wav, platform.GetAudioSamples());
        std::vector<double> left;
        double tail = 0;
        for (size_t i = 0; i < wav.size() / 2; ++i) {
            if (i >= 1000 && i < 44100 / 4 - 1000)
                left.push_back(wav[2 * i]);
            if (i >= 44100 / 4 + 100)
                tail = std::max(tail, std::abs(double(wav[2 * i])) + std::abs(double(wav[2 * i + 1])));
            EXPECT_EQ(wav[2 * i], wav[2 * i + 1]) << i;
        }
        int crossings = 0;
        for (size_t i = 1; i < left.size(); ++i)
            crossings += left[i - 1] < 0 && left[i] >= 0;
        EXPECT_NEAR(crossings, 440.0 * double(left.size()) / 44100.0, 1.5);
        EXPECT_EQ(tail, 0.0);
    }
}

TEST_F(MixerOutputTest, EngineRunWritesTheMixerOutputAtTheDeviceRate)
{
    Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
    Write("game/main.iet", "[wait time=200]\n[stop]\n");
    ASSERT_EQ(RunEngine(tmp + "/game", "-frames 30 -audio-out '" + tmp + "/out.wav'"), 0);
    EXPECT_NE(Read("log.txt").find("audio: 48000 Hz stereo"), std::string::npos) << Read("log.txt");
    // The device played from the window's creation to the end: at least the 30
    // frames' time, all of it silence, and the header completed at exit.
    const std::vector<int16_t> wav = ReadWav(Read("out.wav"), 48000);
    EXPECT_GE(wav.size(), size_t(30 * 16 * 48 * 2));
    EXPECT_EQ(std::count(wav.begin(), wav.end(), 0), long(wav.size()));
}
