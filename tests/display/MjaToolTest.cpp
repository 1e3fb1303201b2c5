// quorvel-mja run as authors run it: streams made from image folders and movies
// play in the engine's own player with the source's pixels, alpha and rate, info
// reports what the player reads, and bad command lines and failed work exit with
// their own statuses.
#include "common/FileBytes.h"
#include "common/Shell.h"
#include "common/TestMedia.h"
#include "display/Mja.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-mja";

// One decoded frame: its pixels as 0xAARRGGBB (alpha 0xFF in a stream without).
struct SFrame {
    int32_t width = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Channel by channel within `tolerance` levels, alpha included.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

std::string SolidPng(uint32_t argb)
{
    return test::EncodeTestPng(20, 20, [argb](int32_t, int32_t) { return argb; });
}

class MjaToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kTool)) << "build the quorvel-mja target first";
        std::string pattern = fs::temp_directory_path().string() + "/quorvel-mja-tool-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Put(const std::string& name, const std::string& bytes) const { test::WriteBytes(m_dir / name, bytes); }

    // Runs a command in the test folder; returns its exit status, its standard
    // output and error in *out.
    int Shell(const std::string& command, std::string* out = nullptr) const
    {
        return test::RunCommand("cd '" + m_dir.string() + "' && " + command + " 2>&1", out);
    }
    int Run(const std::string& args, std::string* out = nullptr) const { return Shell("'" + kTool + "' " + args, out); }

    // Plays a stream in the engine's player on a clock the test moves: each frame
    // is taken in the middle of its time, until the player stays on a frame.
    std::vector<SFrame> Play(const std::string& name, uint32_t rate) const
    {
        std::vector<SFrame> frames;
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(CDisk::FromNative((m_dir / name).string())));
        auto surface = std::make_shared<CSurface>();
        uint32_t now = 1000;
        CMja player([&now] { return now; });
        if (player.open(surface, file, false)) {
            ADD_FAILURE() << name << " does not open in the player";
            return frames;
        }
        player.update(); // starts the clock
        for (int64_t frame = 0; player.GetLastFrame() == frame && frame < 1000; ++frame) {
            SFrame shown;
            shown.width = surface->getWidth();
            for (int32_t y = 0; y < surface->getHeight(); ++y)
                for (int32_t x = 0; x < surface->getWidth(); ++x)
                    shown.pixels.push_back(surface->getFormat() == SURFACE_FORMAT_ARGB
                                               ? surface->getPixel(CPoint(x, y))
                                               : surface->getPixel(CPoint(x, y)) | 0xFF000000);
            frames.push_back(std::move(shown));
            now = 1000 + uint32_t((frame + 1.5) * 1000 / rate);
            player.update();
        }
        return frames;
    }

    fs::path m_dir;
};

} // namespace

TEST_F(MjaToolTest, ImageFolderPlaysInNumberOrderWithItsPixels)
{
    // frame10 sorts before frame2 as text; the stream takes the numbers' order.
    Put("src/frame1.png", SolidPng(0xFFFF0000));
    Put("src/frame10.png", SolidPng(0xFF0000FF));
    Put("src/frame2.png", SolidPng(0xFF00FF00));
    Put("src/notes.txt", "not a frame");
    ASSERT_EQ(Run("make --fps 10 src out.mja"), 0);
    const std::vector<SFrame> frames = Play("out.mja", 10);
    ASSERT_EQ(frames.size(), 3u);
    const uint32_t expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (size_t i = 0; i < 3; ++i)
        for (int32_t xy : {0, 9, 19})
            EXPECT_TRUE(Near(frames[i].At(xy, xy), expected[i], 4)) << "frame " << i << " at " << xy;

    std::string info;
    ASSERT_EQ(Run("info out.mja", &info), 0);
    // The images are PNGs with an alpha channel, so the frames carry alpha.
    EXPECT_EQ(info, "frames: 3\nsize: 20x20\nrate: 10\nalpha: yes\n");
    // Without --fps an image folder plays at 30 frames a second.
    ASSERT_EQ(Run("make src out.mja"), 0);
    ASSERT_EQ(Run("info out.mja", &info), 0);
    EXPECT_NE(info.find("rate: 30\n"), std::string::npos) << info;
}

TEST_F(MjaToolTest, AlphaFollowsTheImagesOrTheOption)
{
    // Three 8-pixel columns of alpha 0, 128 and 255, each one JPEG block wide.
    const uint32_t columnAlpha[] = {0x00, 0x80, 0xFF};
    const std::string columns =
        test::EncodeTestPng(24, 8, [&](int32_t x, int32_t) { return columnAlpha[x / 8] << 24 | 0x00FFFFFF; });
    const std::string opaqueJpeg = test::EncodeTestJpeg(24, 8, 3, JCS_RGB, [](int, int, int) { return 0xFF; });
    const std::string opaquePng = test::EncodeTestPng(24, 8, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    struct SCase {
        const char* what;
        std::string image;
        const char* extension;
        const char* option;
        bool alpha;
        bool regions; // the alpha columns survive; otherwise every pixel is opaque
    } cases[] = {
        {"alpha image, auto", columns, "png", "", true, true},
        {"alpha image, off", columns, "png", "--alpha off", false, false},
        {"JPEG, auto", opaqueJpeg, "jpg", "", false, false},
        {"JPEG, on", opaqueJpeg, "jpg", "--alpha on", true, false},
        {"PNG with an alpha channel, all opaque, auto", opaquePng, "png", "", true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir / "src");
        Put(std::string("src/a1.") + c.extension, c.image);
        Put(std::string("src/a2.") + c.extension, c.image);
        ASSERT_EQ(Run(std::string("make ") + c.option + " src out.mja"), 0);
        std::string info;
        ASSERT_EQ(Run("info out.mja", &info), 0);
        EXPECT_NE(info.find(c.alpha ? "alpha: yes" : "alpha: no"), std::string::npos) << info;
        const std::vector<SFrame> frames = Play("out.mja", 30);
        ASSERT_EQ(frames.size(), 2u);
        for (const SFrame& frame : frames)
            for (int32_t column = 0; column < 3; ++column) {
                const uint32_t alpha = c.regions ? columnAlpha[column] : 0xFF;
                EXPECT_NEAR(int(frame.At(column * 8 + 4, 4) >> 24), int(alpha), 4) << "column " << column;
            }
    }
}

TEST_F(MjaToolTest, MoviePlaysAtItsRateOrTheOneGiven)
{
    if (Shell("command -v ffmpeg") != 0)
        GTEST_SKIP() << "the ffmpeg program is not installed";
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -f lavfi -i color=c=red:size=32x24:rate=10 -t 0.5 -c:v mpeg4 red.avi"),
              0);
    // At another rate the movie keeps its half second.
    struct SCase {
        const char* option;
        uint32_t rate;
        size_t frames;
    } cases[] = {{"", 10, 5}, {"--fps 20", 20, 10}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(Run(std::string("make ") + c.option + " red.avi red.mja"), 0);
        std::string info;
        ASSERT_EQ(Run("info red.mja", &info), 0);
        EXPECT_EQ(info, "frames: " + std::to_string(c.frames) + "\nsize: 32x24\nrate: " + std::to_string(c.rate)
                            + "\nalpha: no\n");
        const std::vector<SFrame> frames = Play("red.mja", c.rate);
        ASSERT_EQ(frames.size(), c.frames);
        for (const SFrame& frame : frames)
            EXPECT_TRUE(Near(frame.At(16, 12), 0xFFFF0000, 8));
    }
}

TEST_F(MjaToolTest, BadCommandLinesExitWithTwo)
{
    Put("src/f1.png", SolidPng(0xFFFF0000));
    for (const char* args : {"", "make", "make src", "make src a.mja extra", "convert src a.mja",
                             "make --fps 0 src a.mja", "make --fps 1001 src a.mja", "make --fps ten src a.mja",
                             "make --quality 0 src a.mja", "make --alpha maybe src a.mja", "make --loud src a.mja",
                             "make src a.mja --fps", "make src src", "info", "info --fps 10 a.mja"}) {
        std::string out;
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
        EXPECT_NE(out.find("usage:"), std::string::npos) << args;
    }
    EXPECT_FALSE(fs::exists(m_dir / "a.mja"));
    std::string out;
    EXPECT_EQ(Run("--help", &out), 0);
    EXPECT_EQ(out.rfind("usage: quorvel-mja make", 0), 0u) << out;
    EXPECT_EQ(Run("--version", &out), 0);
    EXPECT_EQ(out, std::string("quorvel-mja ") + QUORVEL_VERSION + "\n");
}

TEST_F(MjaToolTest, FailedWorkExitsWithOneAndSaysWhy)
{
    Put("sizes/f1.png", SolidPng(0xFFFF0000));
    Put("sizes/f2.png", test::EncodeTestPng(21, 20, [](int32_t, int32_t) { return 0xFFFF0000u; }));
    Put("unnumbered/f1.png", SolidPng(0xFFFF0000));
    Put("unnumbered/cover.png", SolidPng(0xFFFF0000));
    Put("empty/readme.txt", "no images");
    Put("bad.mja", "MJB: neither a stream nor a movie");
    std::string cut = "MJA";
    cut += std::string("\0\x0a\0\0\0\xff\0\0\0", 9) + "\xff\xd8";
    Put("cut.mja", cut);
    Put("rate.mja", "MJA");
    struct SCase {
        const char* args;
        const char* message;
    } cases[] = {
        {"make missing a.mja", "missing: no such file or folder"},
        {"make sizes a.mja", "sizes/f2.png is 21x20 pixels but"},
        {"make unnumbered a.mja", "cover.png has no frame number"},
        {"make empty a.mja", "no PNG or JPEG images"},
        {"make bad.mja a.mja", "not a movie the tool can read"},
        {"info missing.mja", "cannot open missing.mja"},
        {"info bad.mja", "bad.mja is not a .mja stream"},
        {"info rate.mja", "rate.mja is not a .mja stream"},
        {"info cut.mja", "the first frame is cut short"},
    };
    for (const SCase& c : cases) {
        std::string out;
        EXPECT_EQ(Run(c.args, &out), 1) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
    // A failed stream leaves neither an output nor its temporary file behind.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_NE(entry.path().filename().string().rfind("a.mja", 0), 0u) << entry.path();
}
