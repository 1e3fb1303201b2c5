// Motion-JPEG streams: frames follow the clock at the stream's rate, a stream
// without loop stops on its last frame and one with loop starts over, alpha
// frames carry their alpha, skipped frames are not decoded, and broken or cut
// streams fail to open or end playback without taking memory they cannot fill.
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "common/TestMedia.h"
#include "display/Mja.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quorvel;

namespace {

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A solid 8x8 frame of 0xRRGGBB.
std::string ColourJpeg(uint32_t rgb)
{
    return test::EncodeTestJpeg(8, 8, 3, JCS_RGB,
                                [rgb](int, int, int c) { return static_cast<uint8_t>(rgb >> (16 - 8 * c)); });
}

std::string GreyJpeg(uint8_t value)
{
    return test::EncodeTestJpeg(8, 8, 1, JCS_GRAYSCALE, [value](int, int, int) { return value; });
}

// A stream of the given chunks.
std::string Stream(uint8_t flags, uint32_t rate, const std::vector<std::string>& chunks)
{
    std::string out = "MJA";
    out += static_cast<char>(flags);
    PutU32(out, rate);
    for (const std::string& c : chunks) {
        PutU32(out, static_cast<uint32_t>(c.size()));
        out += c;
    }
    return out;
}

class MjaStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/quorvel-mja-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Opens a stream written to a file; true on failure, as open reports it.
    bool Open(const std::string& bytes, bool loop)
    {
        const std::string path = m_folder + "/movie.mja";
        std::ofstream(path, std::ios::binary) << bytes;
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(CDisk::FromNative(path)));
        surface = std::make_shared<CSurface>();
        mja = std::make_unique<CMja>([this] { return now; });
        return mja->open(surface, file, loop);
    }
    // The colour shown after the clock has moved to `ms`, to 4 bits a channel.
    uint32_t ColourAt(uint32_t ms)
    {
        now = ms;
        mja->update();
        return surface->getPixel(CPoint(3, 3)) & 0xF0F0F0;
    }

    uint32_t now = 5000;
    std::shared_ptr<CSurface> surface;
    std::unique_ptr<CMja> mja;

private:
    std::string m_folder;
};

const uint32_t kRed = 0xF00000, kGreen = 0x00F000, kBlue = 0x0000F0;

// A file that counts its reads, to see how much of the stream each update reads.
class CCountingFile : public CFile {
public:
    size_t Read(void* buffer, size_t count) override
    {
        ++reads;
        return CFile::Read(buffer, count);
    }
    size_t reads = 0;
};

} // namespace

TEST_F(MjaStream, ALoopingStreamOfEmptyChunksIsScannedOnce)
{
    // One frame, then empty chunks, at the highest rate: every update asks for a
    // frame far past the end, which ends the stream and starts the loop. The
    // chunk index is built at the first such update and answers every later one;
    // past the index's cap the stream ends there, with a line in the log.
    const std::string red = ColourJpeg(0xFF0000);
    for (size_t empties : {size_t(200000), kMaxMjaChunks + 10}) {
        std::string bytes = Stream(0, 0xFFFFFFFFu, {red});
        bytes.append(empties * 4, '\0');
        const std::string path = std::filesystem::temp_directory_path().string() + "/quorvel-mja-empty-"
                                 + std::to_string(::getpid()) + ".mja";
        std::ofstream(path, std::ios::binary) << bytes;
        auto file = std::make_shared<CCountingFile>();
        ASSERT_FALSE(file->Open(CDisk::FromNative(path)));
        surface = std::make_shared<CSurface>();
        mja = std::make_unique<CMja>([this] { return now; });
        CScriptLog::Instance().ClearRecent();
        ASSERT_FALSE(mja->open(surface, file, true));
        EXPECT_EQ(ColourAt(5000), kRed); // starts the clock
        EXPECT_EQ(ColourAt(5016), kRed);
        const size_t afterScan = file->reads;
        EXPECT_GE(afterScan, std::min(empties, kMaxMjaChunks));
        for (uint32_t ms = 5032; ms < 5032 + 47 * 16; ms += 16)
            EXPECT_EQ(ColourAt(ms), kRed);
        EXPECT_TRUE(mja->isPlaying());
        EXPECT_LE(file->reads - afterScan, 47u * 4) << empties << " empty chunks";
        const auto& recent = CScriptLog::Instance().GetRecent();
        const bool capped = !recent.empty() && recent.back().find("chunks; it ends at that chunk") != std::string::npos;
        EXPECT_EQ(capped, empties > kMaxMjaChunks) << empties << " empty chunks";
        std::filesystem::remove(path);
    }
}

TEST_F(MjaStream, FramesFollowTheClockAndStopOrLoopAtTheEnd)
{
    const std::string movie = Stream(0, 10, {ColourJpeg(0xFF0000), ColourJpeg(0x00FF00), ColourJpeg(0x0000FF)});
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        ASSERT_FALSE(Open(movie, loop));
        EXPECT_EQ(surface->getPixel(CPoint(3, 3)) & 0xF0F0F0, kRed); // the first frame at once
        EXPECT_EQ(ColourAt(5000), kRed);                             // the first update starts the clock
        // At 10 frames a second, drawn 60 times a second: each frame for 100 ms.
        for (uint32_t ms = 5000; ms < 5300; ms += 17) {
            const uint32_t expected = ms - 5000 < 100 ? kRed : ms - 5000 < 200 ? kGreen : kBlue;
            EXPECT_EQ(ColourAt(ms), expected) << ms;
        }
        EXPECT_EQ(ColourAt(5310), loop ? kRed : kBlue);
        EXPECT_EQ(mja->isPlaying(), loop);
        EXPECT_EQ(ColourAt(5420), loop ? kGreen : kBlue);
    }
    // Frames passed over between two draws are skipped, not decoded.
    ASSERT_FALSE(Open(movie, false));
    EXPECT_EQ(ColourAt(5000), kRed);
    EXPECT_EQ(ColourAt(5250), kBlue);
    EXPECT_EQ(mja->GetLastFrame(), 2);
    EXPECT_EQ(ColourAt(5100), kGreen); // an earlier frame (the clock went back) starts the walk over
}

TEST_F(MjaStream, AlphaFramesCarryTheirAlpha)
{
    ASSERT_FALSE(
        Open(Stream(1, 10, {ColourJpeg(0xFF0000), GreyJpeg(0x80), ColourJpeg(0x0000FF), GreyJpeg(0x20)}), false));
    EXPECT_EQ(surface->getFormat(), 2);
    EXPECT_NEAR(static_cast<int>(surface->getPixel(CPoint(3, 3)) >> 24), 0x80, 2);
    EXPECT_EQ(ColourAt(5000), kRed);
    now = 5150;
    mja->update();
    EXPECT_EQ(surface->getPixel(CPoint(3, 3)) & 0xF0F0F0, kBlue);
    EXPECT_NEAR(static_cast<int>(surface->getPixel(CPoint(3, 3)) >> 24), 0x20, 2);
}

TEST_F(MjaStream, BrokenStreamsFailToOpenOrEndPlayback)
{
    const std::string red = ColourJpeg(0xFF0000), green = ColourJpeg(0x00FF00);
    struct SCase {
        const char* what;
        std::string bytes;
    };
    const SCase refused[] = {
        {"empty", ""},
        {"wrong magic", "MJB" + Stream(0, 10, {red}).substr(3)},
        {"no frame rate", std::string("MJA\0\x0a", 5)},
        {"no frames", Stream(0, 10, {})},
        {"a first frame longer than the file", Stream(0, 10, {red}).substr(0, 8) + "\xff\xff\xff\xff" + red},
        {"a first frame that is no JPEG", Stream(0, 10, {"not a picture"})},
        {"alpha promised but missing", Stream(1, 10, {red})},
    };
    for (const SCase& c : refused)
        EXPECT_TRUE(Open(c.bytes, false)) << c.what;

    // A second frame cut short ends playback on the first.
    std::string cut = Stream(0, 10, {red, green});
    cut.resize(cut.size() - green.size() / 2);
    for (bool loop : {false, true}) {
        ASSERT_FALSE(Open(cut, loop));
        EXPECT_EQ(ColourAt(5000), kRed);
        EXPECT_EQ(ColourAt(5150), kRed);
        EXPECT_EQ(mja->isPlaying(), loop);
        EXPECT_EQ(mja->GetLastFrame(), 0);
    }

    // A stream at 0 frames a second shows its first frame and never moves on.
    ASSERT_FALSE(Open(Stream(0, 0, {red, green}), false));
    EXPECT_EQ(ColourAt(9000), kRed);
    EXPECT_FALSE(mja->isPlaying());
}
