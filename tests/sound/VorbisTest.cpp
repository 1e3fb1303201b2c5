// The Ogg Vorbis decoder against bare vorbisfile on real and generated files:
// whole-PCM equality, rewinding, reads of any size, damaged pages, chained
// streams, lying lengths and files that must be refused.
#include "sound/Vorbis.h"

#include "base/ScriptLog.h"
#include "resources/Disk.h"
#include "resources/MemoryFile.h"

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class VorbisTest : public ::testing::Test {
protected:
    void SetUp() override { CScriptLog::Instance().ClearRecent(); }
    const std::vector<std::string>& Log() const { return CScriptLog::Instance().GetRecent(); }

    // Opens the bytes as a CVorbis (the memory file is copied, so it may go).
    CStatus Open(CVorbis& sound, const std::string& bytes, const std::string& name = "test.ogg")
    {
        return sound.Open(std::make_shared<CMemoryFile>(bytes.data(), bytes.size(), name));
    }
};

// Whole-PCM comparison without printing megabytes on failure.
::testing::AssertionResult SamePcm(const std::string& got, const std::string& want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t first = 0;
    while (first < got.size() && first < want.size() && got[first] == want[first])
        ++first;
    return ::testing::AssertionFailure() << "PCM differs: " << got.size() << " bytes against " << want.size()
                                         << ", first difference at byte " << first;
}

TEST_F(VorbisTest, FreedesktopSoundsDecodeLikeBareVorbisfile)
{
    struct SCase {
        const char* file;
        uint32_t rate;
        uint16_t channels;
    };
    const SCase cases[] = {
        {"service-login.oga", 22050, 2},
        {"audio-channel-front-center.oga", 48000, 1},
        {"complete.oga", 44100, 2},
    };
    const std::filesystem::path folder = "/usr/share/sounds/freedesktop/stereo";
    for (const SCase& c : cases)
        if (!std::filesystem::exists(folder / c.file))
            GTEST_SKIP() << "sound-theme-freedesktop is not installed";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (folder / c.file).string();
        auto file = std::make_shared<CFile>();
        ASSERT_FALSE(file->Open(CDisk::FromNative(path)));
        CVorbis sound;
        ASSERT_FALSE(sound.Open(file).Failed());
        EXPECT_EQ(sound.SampleRate(), c.rate);
        EXPECT_EQ(sound.Channels(), c.channels);
        EXPECT_EQ(sound.BitsPerSample(), 16u);
        const std::string reference = VorbisfileDecodeFile(path);
        ASSERT_GT(reference.size(), 1000u);
        EXPECT_EQ(sound.TotalBytes(), reference.size());
        EXPECT_TRUE(SamePcm(ReadToEnd(sound, 4096), reference));
        char buffer[64];
        EXPECT_EQ(sound.Read(buffer, sizeof buffer), 0);
        sound.Rewind();
        EXPECT_TRUE(SamePcm(ReadToEnd(sound, 65536), reference));
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(VorbisTest, ReadsOfAnySizeGiveTheSameStream)
{
    const std::string ogg = EncodeVorbis(2, 44100, 20000);
    ASSERT_FALSE(ogg.empty());
    const std::string reference = VorbisfileDecodeMemory(ogg);
    // 1 and 3 bytes are less than one stereo frame: the rest of the frame waits
    // for the next read.
    for (size_t chunk : {size_t(1), size_t(3), size_t(4), size_t(4097), size_t(1) << 21}) {
        SCOPED_TRACE(chunk);
        CVorbis sound;
        ASSERT_FALSE(Open(sound, ogg).Failed());
        EXPECT_TRUE(SamePcm(ReadToEnd(sound, chunk), reference));
    }
    // A rewind in the middle of a frame drops its rest.
    CVorbis sound;
    ASSERT_FALSE(Open(sound, ogg).Failed());
    char byte;
    ASSERT_EQ(sound.Read(&byte, 1), 1);
    sound.Rewind();
    EXPECT_TRUE(SamePcm(ReadToEnd(sound, 3), reference));
}

TEST_F(VorbisTest, ReadingBeforeOpenOrAfterAFailedOpen)
{
    CVorbis sound;
    char buffer[16];
    EXPECT_EQ(sound.Read(buffer, sizeof buffer), ISound::kNotOpen);
    sound.Rewind();
    ASSERT_TRUE(Open(sound, "OggS\0garbage").Failed());
    EXPECT_EQ(sound.Read(buffer, sizeof buffer), ISound::kNotOpen);
}

TEST_F(VorbisTest, ADamagedPageIsSkippedAndDecodingGoesOn)
{
    std::string ogg = EncodeVorbis(1, 22050, 22050 * 12);
    ASSERT_FALSE(ogg.empty());
    const std::string whole = VorbisfileDecodeMemory(ogg);
    const std::vector<SPage> pages = OggPages(ogg);
    ASSERT_GE(pages.size(), 7u); // two header pages, then audio pages around the damaged one
    const SPage& damaged = pages[pages.size() / 2];
    ogg[damaged.offset + damaged.size / 2] ^= 0x55; // its checksum no longer matches
    const std::string stopping = VorbisfileDecodeMemory(ogg, true);

    CVorbis sound;
    ASSERT_FALSE(Open(sound, ogg, "damaged.ogg").Failed());
    const std::string pcm = ReadToEnd(sound);
    EXPECT_GE(sound.SkippedHoles(), 1u);
    EXPECT_GT(pcm.size(), stopping.size() + 22050); // more than a second past the damage
    EXPECT_LT(pcm.size(), whole.size());            // the damaged page's audio is gone
    EXPECT_EQ(pcm.substr(0, stopping.size()), stopping);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("damaged.ogg"), std::string::npos);

    // Looping the sound does not log the same damage again.
    sound.Rewind();
    EXPECT_EQ(ReadToEnd(sound).size(), pcm.size());
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(VorbisTest, ChainedLinksPlayOnWhileTheFormatStays)
{
    // Links of several pages each: vorbisfile itself skips a first link whose
    // audio fits in one page.
    const std::string first = EncodeVorbis(2, 44100, 44100 * 4, 1);
    const std::string second = EncodeVorbis(2, 44100, 44100 * 3, 2);
    ASSERT_GE(OggPages(first).size(), 4u);
    const std::string chained = first + second;
    const std::string reference = VorbisfileDecodeMemory(chained);
    ASSERT_GT(reference.size(), VorbisfileDecodeMemory(first).size());
    CVorbis sound;
    ASSERT_FALSE(Open(sound, chained).Failed());
    EXPECT_EQ(sound.TotalBytes(), reference.size());
    EXPECT_TRUE(SamePcm(ReadToEnd(sound, 30000), reference));
    EXPECT_TRUE(Log().empty());
}

TEST_F(VorbisTest, AChainedLinkOfAnotherFormatEndsTheSound)
{
    // Mono then stereo: even a read of exactly one mono frame, too small for one
    // stereo frame, ends the sound at the link.
    const std::string first = EncodeVorbis(1, 22050, 22050 * 8, 1);
    ASSERT_GE(OggPages(first).size(), 4u);
    const std::string firstPcm = VorbisfileDecodeMemory(first);
    for (const std::string& second : {EncodeVorbis(2, 22050, 22050 * 4, 2), EncodeVorbis(1, 44100, 44100 * 4, 2)}) {
        CScriptLog::Instance().ClearRecent();
        CVorbis sound;
        ASSERT_FALSE(Open(sound, first + second, "chain.ogg").Failed());
        EXPECT_EQ(sound.SampleRate(), 22050u);
        EXPECT_EQ(sound.Channels(), 1u);
        EXPECT_EQ(sound.TotalBytes(), firstPcm.size());
        for (size_t chunk : {size_t(2), size_t(65536)}) {
            SCOPED_TRACE(chunk);
            sound.Rewind();
            EXPECT_TRUE(SamePcm(ReadToEnd(sound, chunk), firstPcm));
            char buffer[64];
            EXPECT_EQ(sound.Read(buffer, sizeof buffer), 0);
        }
        ASSERT_FALSE(Log().empty());
        EXPECT_NE(Log()[0].find("chain.ogg"), std::string::npos);
    }
}

TEST_F(VorbisTest, ALastGranuleClaimingHoursIsOnlyAClaim)
{
    // Several audio pages: with one only, its granule would also set where the
    // stream starts and the claim would not show.
    std::string ogg = EncodeVorbis(2, 22050, 22050 * 8);
    const std::string real = VorbisfileDecodeMemory(ogg);
    const std::vector<SPage> pages = OggPages(ogg);
    ASSERT_GE(pages.size(), 5u);
    for (int64_t granule : {int64_t(22050) * 3600 * 10, int64_t(0x3FFFFFFFFFFFFFFF)}) {
        SCOPED_TRACE(granule);
        std::string lying = ogg;
        SetGranule(lying, pages.back(), granule);
        CVorbis sound;
        ASSERT_FALSE(Open(sound, lying).Failed());
        // The claim stands (saturated, never wrapped round to something small),
        // and decoding yields the samples that are really there: without a true
        // last granule nothing trims the final block's padding, so at most one
        // block (4096 frames) more.
        EXPECT_GE(sound.TotalBytes(), uint64_t(22050) * 3600 * 10 * 4);
        const std::string pcm = ReadToEnd(sound, 1 << 16);
        EXPECT_GE(pcm.size(), real.size());
        EXPECT_LE(pcm.size(), real.size() + 4096 * 4);
        EXPECT_TRUE(SamePcm(pcm.substr(0, real.size()), real));
    }
}

TEST_F(VorbisTest, MalformedStreamsAreRefused)
{
    const std::string good = EncodeVorbis(2, 44100, 4000);
    const std::vector<SPage> pages = OggPages(good);
    ASSERT_GE(pages.size(), 3u);
    std::string noChannels = good;
    noChannels[pages[0].offset + 28 + 11] = 0; // identification header: audio_channels
    FixChecksum(noChannels, pages[0]);
    std::string noRate = good;
    for (int i = 0; i < 4; ++i)
        noRate[pages[0].offset + 28 + 12 + i] = 0; // audio_sample_rate
    FixChecksum(noRate, pages[0]);
    std::string notVorbis = good;
    notVorbis[pages[0].offset + 28 + 1] = 'X'; // "Xorbis"
    FixChecksum(notVorbis, pages[0]);

    struct SCase {
        const char* name;
        std::string bytes;
        bool logged; // false: no Ogg page at all, left to the other loaders
    };
    const SCase cases[] = {
        {"empty", "", false},
        {"riff", "RIFF\x24\0\0\0WAVEfmt ", false},
        {"capture only", "OggS", false},
        {"capture and garbage", std::string("OggS\0", 5) + std::string(300, '\x7f'), true},
        {"first page only", good.substr(0, pages[0].size), true},
        {"cut in the headers", good.substr(0, pages[1].offset + pages[1].size / 2), true},
        {"no channels", noChannels, true},
        {"no sample rate", noRate, true},
        {"not vorbis", notVorbis, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptLog::Instance().ClearRecent();
        CVorbis sound;
        EXPECT_TRUE(Open(sound, c.bytes, "bad.ogg").Failed());
        ASSERT_EQ(Log().size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(Log()[0].find("bad.ogg"), std::string::npos);
        }
    }

    // Cut after the headers, the stream either plays the part that is there or
    // is refused with a reason; it never plays anything else.
    const std::string whole = VorbisfileDecodeMemory(good);
    for (size_t keep : {pages[2].offset + pages[2].size + 10, good.size() / 2, good.size() - 100}) {
        SCOPED_TRACE(keep);
        CScriptLog::Instance().ClearRecent();
        CVorbis sound;
        if (Open(sound, good.substr(0, keep)).Failed()) {
            EXPECT_EQ(Log().size(), 1u);
            continue;
        }
        const std::string pcm = ReadToEnd(sound);
        EXPECT_LE(pcm.size(), whole.size());
        EXPECT_TRUE(SamePcm(pcm, whole.substr(0, pcm.size())));
    }
}

} // namespace
