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
std::string TempName(const char* suffix)
{
    return "/tmp/quorvel-platform-" + std::to_string(::getpid()) + suffix;
}
uint32_t Le32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
} // namespace

TEST(HeadlessPlatform, AudioIsMixedIntoMemoryAndWrittenAsStereoWav)
{
    std::string path = TempName(".wav");
    {
        CHeadlessPlatform p;
        p.SetAudioOutput(path);
        EXPECT_TRUE(p.OpenAudio(0, 2));
        ASSERT_FALSE(p.OpenAudio(1000, 1));
        const int16_t mono[] = {1, -2, 3};
        p.QueueAudio(mono, 3);
        EXPECT_EQ(p.GetQueuedAudioFrames(), 3u);
        p.Sleep(2); // the device played 2 frames
        EXPECT_EQ(p.GetQueuedAudioFrames(), 1u);
        p.Sleep(10); // and ran dry: the gap is silence
        p.QueueAudio(mono, 1);
        const std::vector<int16_t> expected = {1, 1, -2, -2, 3, 3, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0, 1, 1};
        EXPECT_EQ(p.GetAudioSamples(), expected);
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string wav = s.str();
    std::remove(path.c_str());
    ASSERT_EQ(wav.size(), 44u + 26 * 2);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 36u + 52);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 24), 1000u);
    EXPECT_EQ(static_cast<uint8_t>(wav[22]), 2); // stereo
    EXPECT_EQ(Le32(wav, 40), 52u);
    EXPECT_EQ(static_cast<uint8_t>(wav[44 + 4]), 0xFE); // -2, little-endian
    EXPECT_EQ(static_cast<uint8_t>(wav[44 + 5]), 0xFF);
}

TEST(FramePng, WritesRgbFromBgraRows)
{
    // 2x2 frame with a padded pitch: blue, green / red, white.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9, 0, 0, 255, 255, 255, 255, 255, 0, 9, 9, 9, 9};
    std::string path = TempName(".png");
    ASSERT_FALSE(WriteFramePng(path, pixels, 2, 2, 12));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    uint8_t rgb[12];
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb, 0, nullptr));
    const uint8_t expected[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    EXPECT_EQ(0, std::memcmp(rgb, expected, sizeof expected));
    std::remove(path.c_str());

    EXPECT_TRUE(WriteFramePng("/nonexistent-folder/x.png", pixels, 2, 2, 12));
    EXPECT_TRUE(WriteFramePng(path, pixels, 0, 2, 12));
    EXPECT_TRUE(WriteFramePng(path, pixels, 4, 2, 12)); // pitch shorter than a row
}
