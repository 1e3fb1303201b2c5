// Choosing the loader for a sound name: by exact extension first, then every
// loader; a name without extension tries each loader's extension in order; sounds
// come from pack archives like loose files.
#include "sound/SoundLoaders.h"

#include "resources/PackWriter.h"
#include "sound/Vorbis.h"
#include "sound/Wave.h"

#include "SoundTestSupport.h"
#include "resources/GameFolderTest.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class SoundLoadersTest : public CGameFolderTest {
protected:
    void SetUp() override
    {
        CGameFolderTest::SetUp();
        m_ogg = EncodeVorbis(2, 22050, 8000);
        ASSERT_FALSE(m_ogg.empty());
        m_oggPcm = VorbisfileDecodeMemory(m_ogg);
        SWave wave;
        wave.channels = 1;
        wave.rate = 22050;
        wave.bits = 8;
        wave.pcm = std::string(2205, '\x80');
        m_wav = wave.Build();
        m_wavPcm = wave.pcm;
        m_loaders = CSoundLoaders::CreateDefault(std::make_shared<CQelPackFileFactory>());
    }

    // The sound the name loads to, or null.
    std::shared_ptr<ISound> Load(const std::string& name)
    {
        std::shared_ptr<ISound> sound;
        const bool failed = m_loaders->LoadByName(sound, name).Failed();
        EXPECT_EQ(failed, sound == nullptr) << name;
        return sound;
    }

    static bool IsVorbis(const std::shared_ptr<ISound>& s) { return dynamic_cast<CVorbis*>(s.get()) != nullptr; }
    static bool IsWave(const std::shared_ptr<ISound>& s) { return dynamic_cast<CWave*>(s.get()) != nullptr; }

    std::string m_ogg, m_oggPcm, m_wav, m_wavPcm;
    std::shared_ptr<CSoundLoaders> m_loaders;
};

TEST_F(SoundLoadersTest, NamesFindTheirLoaders)
{
    Put("music.OGG", m_ogg); // no loader stands for "OGG": found by trying every loader
    Put("voice.ogg", m_wav); // a WAVE file behind the wrong extension
    Put("bgm01.ogg", m_ogg); // both exist: the Ogg Vorbis loader comes first
    Put("bgm01.wav", m_wav);
    Put("se01.wav", m_wav); // only the WAVE file exists
    Put("noext", m_wav);    // opens as named, whatever it holds
    Put("text.wav", "just some text");

    auto music = Load("music.OGG");
    ASSERT_TRUE(IsVorbis(music));
    EXPECT_EQ(ReadToEnd(*music), m_oggPcm);
    auto voice = Load("voice.ogg");
    ASSERT_TRUE(IsWave(voice));
    EXPECT_EQ(ReadToEnd(*voice), m_wavPcm);
    EXPECT_TRUE(IsVorbis(Load("bgm01")));
    EXPECT_TRUE(IsWave(Load("bgm01.wav")));
    EXPECT_TRUE(IsWave(Load("se01")));
    EXPECT_TRUE(IsWave(Load("noext")));
    EXPECT_EQ(Load("text.wav"), nullptr);
    EXPECT_EQ(Load("missing"), nullptr);
    EXPECT_TRUE(CScriptLog::Instance().GetRecent().empty()); // none of these is a broken sound file
}

TEST_F(SoundLoadersTest, ABrokenFileIsReportedOnce)
{
    SWave wave;
    wave.channels = 3;
    wave.pcm = std::string(600, '\0');
    Put("surround.wav", wave.Build());
    EXPECT_EQ(Load("surround.wav"), nullptr);
    ASSERT_EQ(CScriptLog::Instance().GetRecent().size(), 1u);
    EXPECT_NE(CScriptLog::Instance().GetRecent()[0].find("surround.wav"), std::string::npos);
}

TEST_F(SoundLoadersTest, SoundsLoadFromAPackArchive)
{
    std::vector<CPackWriter::CItem> items(3);
    items[0].name = "bgm\\theme.ogg";
    items[0].data = m_ogg;
    items[1].name = "se\\click.wav";
    items[1].data = m_wav;
    items[2].name = "system.ini";
    items[2].data = "[SYSTEM]\r\n";
    Put("root.pfs", CPackWriter::Build(CPackWriter::FORMAT_PF2, items));

    auto theme = Load("bgm\\theme");
    ASSERT_TRUE(IsVorbis(theme));
    EXPECT_EQ(theme->TotalBytes(), m_oggPcm.size());
    EXPECT_EQ(ReadToEnd(*theme, 1000), m_oggPcm);
    theme->Rewind();
    EXPECT_EQ(ReadToEnd(*theme, 1000), m_oggPcm);

    // The WAVE decoder streams from the entry and must stay inside it.
    auto click = Load("se/click.wav");
    ASSERT_TRUE(IsWave(click));
    EXPECT_EQ(ReadToEnd(*click, 1000), m_wavPcm);
    click->Rewind();
    EXPECT_EQ(ReadToEnd(*click, 7), m_wavPcm);
    EXPECT_EQ(Load("system.ini"), nullptr);
}

TEST_F(SoundLoadersTest, AddRefusesNullAndRepeatedLoaders)
{
    CSoundLoaders loaders(nullptr);
    auto wave = std::make_shared<CWaveLoader>();
    EXPECT_TRUE(loaders.Add(nullptr).Failed());
    EXPECT_FALSE(loaders.Add(wave).Failed());
    EXPECT_TRUE(loaders.Add(wave).Failed());
    std::vector<std::string> extensions{"x"};
    loaders.Extensions(extensions);
    EXPECT_TRUE(extensions.empty());
    Put("a.wav", m_wav);
    std::shared_ptr<ISound> sound;
    EXPECT_FALSE(loaders.LoadByName(sound, "a").Failed());
    EXPECT_TRUE(IsWave(sound));
}

} // namespace
