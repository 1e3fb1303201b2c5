// Video layers played by the engine program: a 10 frames-a-second .mja stream,
// made by quorvel-mja from three solid images, seen frame by frame in -shot
// pictures at 60 frames a second. Without loop it holds its last frame, with loop
// it starts over; lydel removes it; a name without extension finds the stream; a
// stream only inside an archive is not found; a saved game brings the layer back.
#include "common/EngineRunTest.h"
#include "common/PngPixels.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace quorvel::test;

namespace {

const std::string kMjaTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-mja";
const std::string kPackTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-pack";

class VideoLayerGame : public CEngineRunTest {
protected:
    // frames/f1.png red, f2.png green, f3.png blue, 20x20, made into OUT at 10 fps.
    void MakeStream(const std::string& out)
    {
        const std::pair<const char*, uint32_t> images[] = {
            {"frames/f1.png", 0xFFFF0000}, {"frames/f2.png", 0xFF00FF00}, {"frames/f3.png", 0xFF0000FF}};
        for (const auto& [name, colour] : images)
            Write(name, EncodeTestPng(20, 20, [colour = colour](int32_t, int32_t) { return colour; }));
        std::filesystem::create_directories(std::filesystem::path(tmp + "/" + out).parent_path());
        const std::string command =
            "'" + kMjaTool + "' make --fps 10 '" + tmp + "/frames' '" + tmp + "/" + out + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Runs main.iet with a shot of every frame up to `frames` and returns the
    // colour of the layer's middle in each: 'r', 'g', 'b', '.' for black, '?'.
    std::string Colours(const std::string& script, int frames)
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=80\nHEIGHT=60\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", script);
        std::string shots;
        for (int f = 1; f <= frames; ++f)
            shots += (f > 1 ? "," : "") + std::to_string(f) + ":" + tmp + "/f" + std::to_string(f) + ".png";
        EXPECT_EQ(RunEngine(tmp + "/game",
                            "-savedir '" + tmp + "/save' -frames " + std::to_string(frames) + " -shot " + shots),
                  0);
        std::string colours;
        for (int f = 1; f <= frames; ++f) {
            int w = 0;
            const std::vector<uint8_t> rgb = ReadPngRgb(tmp + "/f" + std::to_string(f) + ".png", &w);
            if (rgb.empty()) {
                colours += '?';
                continue;
            }
            const uint8_t* p = &rgb[(10u * w + 10u) * 3];
            auto on = [](uint8_t v) { return v > 0xE0; };
            auto off = [](uint8_t v) { return v < 0x20; };
            const char c = on(p[0]) && off(p[1]) && off(p[2])    ? 'r'
                           : off(p[0]) && on(p[1]) && off(p[2])  ? 'g'
                           : off(p[0]) && off(p[1]) && on(p[2])  ? 'b'
                           : off(p[0]) && off(p[1]) && off(p[2]) ? '.'
                                                                 : '?';
            colours += c;
        }
        return colours;
    }
};

// The colours as runs: "r6 g6 b6 ...".
std::string Runs(const std::string& colours)
{
    std::string runs;
    for (size_t i = 0; i < colours.size();) {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        runs += (runs.empty() ? "" : " ") + std::string(1, colours[i]) + std::to_string(j - i);
        i = j;
    }
    return runs;
}

} // namespace

TEST_F(VideoLayerGame, ShowsEachFrameForItsTimeThenHoldsOrLoops)
{
    MakeStream("game/clip.mja");
    // The video tag ends the frame's script, so the flip shows the layer from frame
    // 2 on; each frame of the stream lasts 100 ms, six frames.
    EXPECT_EQ(Runs(Colours("[video id=v file=clip][flip]\n[wait time=100000]\n", 40)), ".1 r6 g6 b27");
    EXPECT_EQ(Runs(Colours("[video id=v file=clip.mja loop=1][flip]\n[wait time=100000]\n", 40)),
              ".1 r6 g6 b6 r6 g6 b6 r3");
    // lydel takes it away.
    EXPECT_EQ(Runs(Colours("[video id=v file=clip loop=1][flip]\n[wait time=150]\n[lydel id=v][flip]\n"
                           "[wait time=100000]\n",
                           20)),
              ".1 r6 g4 .9");
}

TEST_F(VideoLayerGame, StreamsAreLooseFilesOnly)
{
    MakeStream("pack/clip.mja");
    std::filesystem::create_directories(tmp + "/game");
    const std::string pack =
        "'" + kPackTool + "' create '" + tmp + "/game/root.pfs' '" + tmp + "/pack' >/dev/null 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    EXPECT_EQ(Runs(Colours("[video id=v file=clip][flip]\n[wait time=100000]\n", 5)), ".5");
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("main.iet(1): [video file=\"clip\"] 指定されたファイルは見つかりません。"), std::string::npos)
        << log;
    // Bytes that are no stream are reported as such.
    Write("game/junk.mja", "not a stream");
    Colours("[video id=v file=junk.mja][flip]\n[wait time=100000]\n", 2);
    EXPECT_NE(Read("log.txt").find("[video file=\"junk.mja\"] 指定されたファイルは非対応形式です。"),
              std::string::npos);
}

TEST_F(VideoLayerGame, ASavedGameBringsTheLayerBack)
{
    MakeStream("game/clip.mja");
    // The load comes back after the save, where s.back (kept across loads) sends
    // the script on to the end.
    const std::string colours = Colours("[video id=v file=clip loop=1][flip]\n"
                                        "[wait time=150]\n"
                                        "[save file=v.dat]\n"
                                        "[if estimate=\"s.back == 1\"][jump label=back][/if]\n"
                                        "[var name=s.back data=1]\n"
                                        "[lydel id=v][flip]\n"
                                        "[wait time=200]\n"
                                        "[load file=v.dat]\n"
                                        "*back\n"
                                        "[wait time=100000]\n",
                                        50);
    // Playing, then black while deleted, then the loaded layer from its first frame.
    const std::string runs = Runs(colours);
    EXPECT_EQ(runs.substr(0, 9), ".1 r6 g4 ") << runs;
    const size_t black = colours.find('.', 1);
    ASSERT_NE(black, std::string::npos) << runs;
    const size_t back = colours.find('r', black);
    ASSERT_NE(back, std::string::npos) << runs;
    EXPECT_EQ(Runs(colours.substr(back)).substr(0, 9), "r6 g6 b6 ") << runs;
}
