// Movies played over the whole game area by the engine program, headless: clips
// made here with Debian's ffmpeg program (a red and blue picture with a white box
// moving across it, and a 440 Hz tone) in the common formats play to their end and
// the script goes on; saved frames show the picture letterboxed into the window
// and the -audio-out file holds the tone while the movie plays. A click or control
// skip ends a movie early; files that cannot be played (a list naming other files
// among them) end the wait at once with a line in the log; two runs give the same
// frames and sound.
#include "common/EngineRunTest.h"
#include "common/PlayedSound.h"
#include "common/PngPixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvel::test;

namespace {

constexpr int kWidth = 160, kHeight = 120; // the game; a 16:9 movie fills rows 15-104
constexpr int kTop = 15, kBottom = 105;

// A one-second clip: left half red, right half blue, a 40x40 white box whose left
// edge moves 100 px a second from 0 along the top of the 320x180 picture, and a
// 440 Hz tone (ffmpeg's sine: 1/8 of full scale).
const char kClipSource[] =
    "-f lavfi -i \"color=c=red:s=160x180:r=30[a];color=c=blue:s=160x180:r=30[b];color=c=white:s=40x40:r=30[w];"
    "[a][b]hstack[bg];[bg][w]overlay=x='t*100':y=0:shortest=1,format=yuv420p\" "
    "-f lavfi -i \"sine=frequency=440:sample_rate=44100\" -t 1 -shortest ";

class MovieGame : public CEngineRunTest {
protected:
    // Makes game/NAME with ffmpeg from its arguments; false when ffmpeg failed.
    bool MakeClip(const std::string& name, const std::string& codecs, const std::string& source = kClipSource)
    {
        std::filesystem::create_directories(tmp + "/game");
        const std::string command = "ffmpeg -nostdin -v error -y " + source + codecs + " '" + tmp + "/game/" + name
                                    + "' 2>'" + tmp + "/ff.txt'";
        return std::system(command.c_str()) == 0;
    }
    // Runs main.iet with a shot of every listed frame (f<N>.png) and the sound.
    SOutput Play(const std::string& script, int frames, const std::vector<int>& shots, const std::string& input = "")
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=" + std::to_string(kWidth) + "\nHEIGHT=" + std::to_string(kHeight)
                                     + "\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", script);
        std::string args =
            "-frames " + std::to_string(frames) + " -audio-out '" + tmp + "/out.wav' -savedir '" + tmp + "/save'";
        std::string list;
        for (int f : shots)
            list += (list.empty() ? "" : ",") + std::to_string(f) + ":" + tmp + "/f" + std::to_string(f) + ".png";
        if (!list.empty())
            args += " -shot " + list;
        if (!input.empty()) {
            Write("input.txt", input);
            args += " -input '" + tmp + "/input.txt'";
        }
        EXPECT_EQ(RunEngine(tmp + "/game", args), 0);
        return SOutput::FromWav(Read("out.wav"));
    }
    std::vector<uint8_t> Shot(int frame) const { return ReadPngRgb(tmp + "/f" + std::to_string(frame) + ".png"); }
};

struct SColour {
    int r, g, b;
};

SColour At(const std::vector<uint8_t>& rgb, int x, int y)
{
    if (rgb.size() < size_t(kWidth * kHeight * 3))
        return {-1, -1, -1};
    const uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
    return {p[0], p[1], p[2]};
}

bool Near(SColour c, int r, int g, int b, int slack = 48)
{
    return std::abs(c.r - r) <= slack && std::abs(c.g - g) <= slack && std::abs(c.b - b) <= slack;
}

// The left edge of the white box in the window's row y (-1 when there is none).
int BoxLeft(const std::vector<uint8_t>& rgb, int y)
{
    for (int x = 0; x < kWidth; ++x)
        if (Near(At(rgb, x, y), 255, 255, 255, 40))
            return x;
    return -1;
}

} // namespace

TEST_F(MovieGame, CommonFormatsPlayToTheirEndLetterboxedWithTheirSound)
{
    struct SCase {
        const char* file;
        const char* codecs;
    };
    const SCase cases[] = {
        {"vp8.webm", "-c:v libvpx -b:v 1M -c:a libvorbis"},     {"vp9.webm", "-c:v libvpx-vp9 -b:v 1M -c:a libopus"},
        {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"}, {"mpeg1.mpg", "-c:v mpeg1video -q:v 2 -c:a mp2"},
        {"mpeg4.avi", "-c:v mpeg4 -q:v 2 -c:a pcm_s16le"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(MakeClip(c.file, c.codecs)) << Read("ff.txt");
        const SOutput out = Play(std::string("[video file=") + c.file
                                     + "]\n[var name=s.after data=1]\n[wait time=500]\n[var name=s.done data=1]\n",
                                 110, {15, 45});
        // The script went on after the movie, which ended by itself after about a
        // second (60 frames): the half-second wait after it ended by frame 110.
        EXPECT_EQ(Vars()["s.after"], "1");
        EXPECT_EQ(Vars()["s.done"], "1");
        EXPECT_EQ(Vars().count("s.clickskip") ? Vars()["s.clickskip"] : "0", "0");

        // Letterboxed: black above and below, red left and blue right between.
        const std::vector<uint8_t> f15 = Shot(15), f45 = Shot(45);
        for (const auto* f : {&f15, &f45}) {
            EXPECT_TRUE(Near(At(*f, 40, kTop - 3), 0, 0, 0, 8));
            EXPECT_TRUE(Near(At(*f, 40, kBottom + 2), 0, 0, 0, 8));
            EXPECT_TRUE(Near(At(*f, 40, 80), 255, 0, 0));
            EXPECT_TRUE(Near(At(*f, 120, 80), 0, 0, 255));
        }
        // The box moves 50 window pixels a second: 25 between frames 15 and 45.
        const int a = BoxLeft(f15, kTop + 8), b = BoxLeft(f45, kTop + 8);
        EXPECT_GE(a, 0);
        EXPECT_NEAR(b - a, 25, 4);
        EXPECT_NEAR(a, 50.0 * 14 / 60, 4); // about 14 frames in

        // The tone while the movie plays, silence after it.
        ASSERT_GT(out.Ms(), 1500);
        EXPECT_NEAR(out.Amplitude(440, 100, 500), 4096, 500);
        EXPECT_LT(out.Rms(1300, 200), 2);
        EXPECT_NEAR(out.EndMs(), 1000, 80);
    }
}

TEST_F(MovieGame, ClickAndControlSkipEndTheMovie)
{
    ASSERT_TRUE(MakeClip("m.webm", "-c:v libvpx -b:v 1M -c:a libvorbis")) << Read("ff.txt");
    // Control skip is taken up at a wait, so the movie comes after one; the
    // player holds Ctrl from the first frame.
    const std::string script = "[wait time=50]\n[video file=m.webm]\n[var name=s.after data=1]\n[wait time=100000]\n";
    struct SCase {
        const char* input;
        double endMs; // where the tone stops: -1 when none was heard
    };
    const SCase cases[] = {
        {"20 click 10 10\n", 20 * 1000.0 / 60},
        {"1 down ctrl\n", -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.input);
        const SOutput out = Play(script, 60, {40}, c.input);
        EXPECT_EQ(Vars()["s.after"], "1");
        EXPECT_EQ(Vars()["s.clickskip"], "1");
        EXPECT_NEAR(out.EndMs(), c.endMs, 40);
        // The scene is back: black, not the movie.
        EXPECT_TRUE(Near(At(Shot(40), 40, 80), 0, 0, 0, 8));
    }
}

TEST_F(MovieGame, FilesThatCannotBePlayedEndTheWaitAtOnceWithALogLine)
{
    ASSERT_TRUE(MakeClip("whole.webm", "-c:v libvpx -b:v 1M -c:a libvorbis")) << Read("ff.txt");
    const std::string whole = Read("game/whole.webm");
    ASSERT_GT(whole.size(), 4000u);
    Write("game/text.mp4", "this is a text file, not a movie\n");
    Write("game/cut.webm", whole.substr(0, 200));
    ASSERT_TRUE(MakeClip("huge.mkv", "-frames:v 1 -c:v png", "-f lavfi -i color=s=8200x16 "));
    ASSERT_TRUE(MakeClip("silent.ogg", "-c:a libvorbis", "-f lavfi -i sine -t 1 "));
    // A list FFmpeg reads as naming other files, which it would open itself, past
    // the engine's file layer (and its archives and path checks): refused, the
    // open fails as an invalid argument rather than looking for the file.
    Write("game/list.ffconcat", "ffconcat version 1.0\nfile whole.webm\n");
    struct SCase {
        const char* file;
        const char* reason; // in the log line
    };
    const SCase cases[] = {
        {"text.mp4", "Invalid data"}, {"cut.webm", "cannot be played"},  {"missing.webm", "not found"},
        {"huge.mkv", "at most 8192"}, {"silent.ogg", "no video stream"}, {"list.ffconcat", "Invalid argument"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        Play(std::string("[video file=") + c.file + "]\n[var name=s.after data=1]\n[wait time=100000]\n", 3, {});
        EXPECT_EQ(Vars()["s.after"], "1");
        const std::string log = Read("log.txt");
        EXPECT_NE(log.find(std::string("movie \"") + c.file + "\" cannot be played"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
    // Cut in the middle, a movie plays what it has and ends as at its end.
    Write("game/half.webm", whole.substr(0, whole.size() / 2));
    Play("[video file=half.webm]\n[var name=s.after data=1]\n[wait time=100000]\n", 70, {});
    EXPECT_EQ(Vars()["s.after"], "1");
}

TEST_F(MovieGame, TwoRunsGiveTheSameFramesAndSound)
{
    ASSERT_TRUE(MakeClip("m.webm", "-c:v libvpx-vp9 -b:v 1M -c:a libopus")) << Read("ff.txt");
    const std::string script = "[video file=m.webm]\n[wait time=100000]\n";
    std::vector<std::string> runs;
    for (int run = 0; run < 2; ++run) {
        Play(script, 50, {10, 23, 37, 50});
        std::string all = Read("out.wav");
        for (int f : {10, 23, 37, 50})
            all += Read("f" + std::to_string(f) + ".png");
        runs.push_back(all);
    }
    EXPECT_TRUE(runs[0] == runs[1]);
}

TEST_F(MovieGame, TheSoundPlaysAtTheMusicVolume)
{
    ASSERT_TRUE(MakeClip("m.webm", "-c:v libvpx -b:v 1M -c:a libvorbis")) << Read("ff.txt");
    // 500 is about -6 dB: half the amplitude.
    const SOutput out = Play("[var name=s.bgmvol data=500]\n[video file=m.webm]\n[wait time=100000]\n", 60, {});
    EXPECT_NEAR(out.Amplitude(440, 100, 300) / 4096, 0.5, 0.05);
}
