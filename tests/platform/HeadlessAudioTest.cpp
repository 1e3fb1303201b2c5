/*
 * Checks what the headless platform does with sound and frames. A counting source is opened, the
 * virtual clock is moved each way it can move, and the frames the source had to mix are compared
 * both as kept samples and as the 16-bit stereo WAV read back once the platform is gone. A long
 * sleep shows that pulls are split over several Mix calls and that an unwritable output does not
 * stop OpenAudio. WriteFramePng is checked by reading its file back with libpng as RGB.
 */
#include "platform/headless/FramePng.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <png.h>
#include <sstream>
#include <unistd.h>

using namespace quorvel;

namespace {
// The process id keeps the files of test runs going on at the same time apart.
std::string TempName(const char* suffix)
{
    return "/tmp/quorvel-platform-" + std::to_string(::getpid()) + suffix;
}
// Reads a little-endian 32-bit value at `at`. The top byte is widened to uint32_t first, because
// shifting a byte of 0x80 or more left by 24 as an int would run past int's range.
uint32_t Le32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
} // namespace

namespace {
// Frames numbered from 1, left positive and right negative, so every pulled frame
// shows where it came from.
class CCountingSource : public IAudioSource {
public:
    void SetOutputRate(int sampleRate) override { rate = sampleRate; }
    // Writes `frames` interleaved stereo pairs. Because count keeps running across calls, the nth
    // frame ever pulled holds n on the left and -n on the right.
    void Mix(int16_t* out, size_t frames) override
    {
        ++calls;
        for (size_t i = 0; i < frames; ++i) {
            ++count;
            out[2 * i] = static_cast<int16_t>(count);
            out[2 * i + 1] = static_cast<int16_t>(-count);
        }
    }
    int rate = 0;
    int count = 0;
    int calls = 0;
};
} // namespace

TEST(HeadlessPlatform, AudioIsPulledWithTheVirtualClockAndWrittenAsStereoWav)
{
    std::string path = TempName(".wav");
    CCountingSource source;
    {
        CHeadlessPlatform p;
        p.SetAudioOutput(path);
        p.KeepAudioSamples(true);
        // A zero rate and a null source are both refused.
        EXPECT_TRUE(p.OpenAudio(0, &source).Failed());
        EXPECT_TRUE(p.OpenAudio(1000, nullptr).Failed());
        ASSERT_FALSE(p.OpenAudio(1000, &source).Failed());
        EXPECT_EQ(source.rate, 1000);
        EXPECT_EQ(source.calls, 0);
        // Every way the clock moves plays that time: sleeping, a frame's own
        // millisecond, a stall of the input script, a test's advance.
        p.Sleep(2);
        p.PrepareFrame(1);
        CInputScript script;
        ASSERT_FALSE(script.Parse("2 stall 3\n", "input").Failed());
        p.SetInputScript(script);
        p.PrepareFrame(2);
        p.AdvanceClock(1);
        // At 1000 Hz one millisecond is one frame. Sleep(2) gives 2, PrepareFrame(1) its own 1,
        // PrepareFrame(2) its 1 plus the scripted stall of 3, and AdvanceClock(1) gives 1, so 8
        // frames in all.
        EXPECT_EQ(source.count, 2 + 1 + 1 + 3 + 1);
        std::vector<int16_t> expected;
        for (int16_t i = 1; i <= 8; ++i)
            expected.insert(expected.end(), {i, static_cast<int16_t>(-i)});
        EXPECT_EQ(p.GetAudioSamples(), expected);
        p.CloseAudio();
        // Once audio is closed, moving the clock pulls nothing more.
        p.Sleep(5);
        EXPECT_EQ(source.count, 8);
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string wav = s.str();
    std::remove(path.c_str());
    // The 44-byte header plus 8 frames of two 16-bit channels, which is 32 bytes of data.
    ASSERT_EQ(wav.size(), 44u + 8 * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus 32 data bytes.
    EXPECT_EQ(Le32(wav, 4), 36u + 32);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // Offset 24 holds the sample rate, 22 the channel count, 34 the bits per sample and 40 the
    // data size.
    EXPECT_EQ(Le32(wav, 24), 1000u);
    EXPECT_EQ(static_cast<uint8_t>(wav[22]), 2); // stereo
    EXPECT_EQ(static_cast<uint8_t>(wav[34]), 16);
    EXPECT_EQ(Le32(wav, 40), 32u);
    EXPECT_EQ(static_cast<uint8_t>(wav[44 + 2]), 0xFF); // -1, little-endian
    EXPECT_EQ(static_cast<uint8_t>(wav[44 + 3]), 0xFF);
    // Byte 28 of the data is sample 14, the left channel of frame 8.
    EXPECT_EQ(static_cast<uint8_t>(wav[44 + 28]), 8);
}

// 1000 ms at 48000 Hz is 48000 frames, taken in more than one Mix call; the bad path does not make
// OpenAudio fail.
TEST(HeadlessPlatform, LongAdvancesArePulledInBlocksAndAnUnwritableOutputIsOnlyLogged)
{
    CCountingSource source;
    CHeadlessPlatform p;
    p.SetAudioOutput("/nonexistent-folder/out.wav");
    ASSERT_FALSE(p.OpenAudio(48000, &source).Failed());
    p.Sleep(1000);
    EXPECT_EQ(source.count, 48000);
    EXPECT_GT(source.calls, 1);
    EXPECT_TRUE(p.GetAudioSamples().empty()); // not kept unless asked
}

TEST(FramePng, WritesRgbFromBgraRows)
{
    // 2x2 frame with a padded pitch: blue, green / red, white.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9, 0, 0, 255, 255, 255, 255, 255, 0, 9, 9, 9, 9};
    std::string path = TempName(".png");
    // A pitch of 12 is each row's two BGRA pixels plus four padding bytes of 9. The white pixel's
    // alpha is 0, yet it comes back white, so alpha is left out, not applied.
    ASSERT_FALSE(WriteFramePng(path, pixels, 2, 2, 12).Failed());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    uint8_t rgb[12];
    // A row stride of 0 lets libpng take the stride from the width.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb, 0, nullptr));
    const uint8_t expected[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    EXPECT_EQ(0, std::memcmp(rgb, expected, sizeof expected));
    std::remove(path.c_str());

    EXPECT_TRUE(WriteFramePng("/nonexistent-folder/x.png", pixels, 2, 2, 12).Failed());
    EXPECT_TRUE(WriteFramePng(path, pixels, 0, 2, 12).Failed());
    EXPECT_TRUE(WriteFramePng(path, pixels, 4, 2, 12).Failed()); // pitch shorter than a row
}
