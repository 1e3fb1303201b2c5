// The WAVE decoder: chunk walking, the accepted PCM formats, reading to the end
// and rewinding, and files that lie or break must fail with a reason in the log.
#include "sound/Wave.h"

#include "base/ScriptLog.h"
#include "resources/MemoryFile.h"

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A memory file that keeps its own copy of the bytes: a sound holds its file for
// its whole life, longer than the temporary the bytes were built in.
struct SOwnedBytes {
    std::string bytes;
};
class COwningMemoryFile : private SOwnedBytes, public CMemoryFile {
public:
    COwningMemoryFile(std::string data, const std::string& name)
        : SOwnedBytes{std::move(data)}, CMemoryFile(bytes.data(), bytes.size(), name)
    {
    }
};

std::shared_ptr<CFile> Memory(std::string bytes, const std::string& name = "test.wav")
{
    return std::make_shared<COwningMemoryFile>(std::move(bytes), name);
}

std::string Pcm(size_t bytes)
{
    std::string pcm(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        pcm[i] = char(i * 7 + 3);
    return pcm;
}

class WaveTest : public ::testing::Test {
protected:
    void SetUp() override { CScriptLog::Instance().ClearRecent(); }
    const std::vector<std::string>& Log() const { return CScriptLog::Instance().GetRecent(); }
};

TEST_F(WaveTest, ListChunksBeforeFormatAndDataAreSkippedBySizeWithoutPadding)
{
    SWave wave;
    // Five bytes: a reader that pads the skip to an even count lands one byte
    // into "fmt " and never finds it.
    wave.beforeFmt = Chunk("LIST", "INFOx");
    wave.beforeData = Chunk("LIST", "INFOISFT\x04\0\0\0abcd") + Chunk("fact", "1234");
    wave.pcm = Pcm(4000);
    const std::string bytes = wave.Build();
    CWave sound;
    ASSERT_FALSE(sound.Open(Memory(bytes)).Failed());
    EXPECT_EQ(sound.SampleRate(), 44100u);
    EXPECT_EQ(sound.Channels(), 2u);
    EXPECT_EQ(sound.BitsPerSample(), 16u);
    EXPECT_EQ(sound.TotalBytes(), 4000u);
    EXPECT_EQ(ReadToEnd(sound, 333), wave.pcm);
    EXPECT_TRUE(Log().empty());
}

TEST_F(WaveTest, EightBitMonoAndAnExtendedFormatChunk)
{
    SWave wave;
    wave.channels = 1;
    wave.rate = 22050;
    wave.bits = 8;
    wave.fmtExtra = std::string("\0\0", 2); // the cbSize field some writers add
    wave.pcm = Pcm(22050);
    CWave sound;
    ASSERT_FALSE(sound.Open(Memory(wave.Build())).Failed());
    EXPECT_EQ(sound.SampleRate(), 22050u);
    EXPECT_EQ(sound.Channels(), 1u);
    EXPECT_EQ(sound.BitsPerSample(), 8u);
    EXPECT_EQ(ReadToEnd(sound), wave.pcm); // unsigned bytes, handed on as stored
}

TEST_F(WaveTest, ReadingPastTheEndGivesZeroAndRewindStartsAgain)
{
    SWave wave;
    wave.pcm = Pcm(1000);
    wave.beforeData = Chunk("LIST", "abc");
    const std::string bytes = wave.Build() + Chunk("LIST", "trailing chunk after data");
    CWave sound;
    char buffer[4096];
    EXPECT_EQ(sound.Read(buffer, sizeof buffer), ISound::kNotOpen);
    ASSERT_FALSE(sound.Open(Memory(bytes)).Failed());
    EXPECT_EQ(sound.Read(buffer, 600), 600);
    EXPECT_EQ(sound.Read(buffer, 600), 400); // stops at the data chunk's end, not the file's
    EXPECT_EQ(std::string(buffer, 400), wave.pcm.substr(600));
    EXPECT_EQ(sound.Read(buffer, 600), 0);
    EXPECT_EQ(sound.Read(buffer, 600), 0);
    sound.Rewind();
    EXPECT_EQ(ReadToEnd(sound, 999), wave.pcm);
}

TEST_F(WaveTest, DataSizeBeyondTheFileIsOnlyAClaim)
{
    // A 4 GB data chunk in a file of about 1 KB: the stream is what the file
    // holds, cut to whole frames, and the log says so.
    SWave wave;
    wave.pcm = Pcm(1003);
    wave.dataClaimed = 0xFFFFFFF0;
    CWave sound;
    ASSERT_FALSE(sound.Open(Memory(wave.Build(), "long.wav")).Failed());
    EXPECT_EQ(sound.TotalBytes(), 1000u);
    EXPECT_EQ(ReadToEnd(sound), wave.pcm.substr(0, 1000));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("long.wav"), std::string::npos);
}

TEST_F(WaveTest, MalformedFilesFailWithAReason)
{
    const auto base = [] {
        SWave wave;
        wave.pcm = Pcm(64);
        return wave;
    };
    struct SCase {
        const char* name;
        std::string bytes;
        bool logged; // false: not a WAVE file at all, left to the other loaders
    };
    std::vector<SCase> cases;
    const auto add = [&](const char* name, auto change, bool logged = true) {
        SWave wave = base();
        change(wave);
        cases.push_back({name, wave.Build(), logged});
    };
    cases.push_back({"empty", "", false});
    cases.push_back({"truncated riff header", base().Build().substr(0, 11), false});
    cases.push_back({"not wave", "RIFF\x04\0\0\0AVI ", false});
    cases.push_back({"truncated format", base().Build().substr(0, 30), true});
    cases.push_back({"header only", base().Build().substr(0, 12), true});
    add("adpcm", [](SWave& w) { w.tag = 2; });
    add("float", [](SWave& w) { w.tag = 3, w.bits = 32; });
    add("extensible", [](SWave& w) { w.tag = 0xFFFE; });
    add("three channels", [](SWave& w) { w.channels = 3; });
    add("no channels", [](SWave& w) { w.channels = 0; });
    add("24-bit", [](SWave& w) { w.bits = 24; });
    add("rate 0", [](SWave& w) { w.rate = 0; });
    add("byte rate", [](SWave& w) { w.byteRate = 44100 * 2; });
    add("block align", [](SWave& w) { w.blockAlign = 2; });
    add("short fmt", [](SWave& w) { w.fmtClaimed = 14; });
    add("no data", [](SWave& w) { w.withData = false; });
    add("data before fmt", [](SWave& w) {
        w.beforeFmt = Chunk("data", w.pcm);
        w.withData = false;
    });
    add("list size lies", [](SWave& w) { w.beforeFmt = Chunk("LIST", "abcd", 0xFFFFFFF0); });
    add("fmt size lies", [](SWave& w) { w.fmtClaimed = 0x7FFFFFFF; });
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptLog::Instance().ClearRecent();
        CWave sound;
        EXPECT_TRUE(sound.Open(Memory(c.bytes, "bad.wav")).Failed());
        char buffer[16];
        EXPECT_EQ(sound.Read(buffer, sizeof buffer), ISound::kNotOpen);
        ASSERT_EQ(Log().size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(Log()[0].find("bad.wav"), std::string::npos);
        }
    }
}

} // namespace
