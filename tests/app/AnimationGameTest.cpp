// A frame animation played by the engine program: three frames of 100 ms that
// loop, seen frame by frame in -shot pictures; deleted, it is gone, and a saved game
// loaded afterwards brings it back from its first frame.
#include "common/EngineRunTest.h"
#include "common/PngPixels.h"
#include "common/TestMedia.h"

#include <string>
#include <vector>

namespace {

using quorvel::test::CEngineRunTest;

class AnimationGame : public CEngineRunTest {};

// 'r', 'g', 'b' for a pure colour at (30, 30), '.' for black, '?' otherwise.
char ColourAt(const std::string& path)
{
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = quorvel::test::ReadPngRgb(path, &w, &h);
    if (rgb.empty())
        return '?';
    const uint8_t* p = &rgb[(30u * w + 30u) * 3];
    auto on = [](uint8_t v) { return v > 0xF0; };
    auto off = [](uint8_t v) { return v < 0x10; };
    if (on(p[0]) && off(p[1]) && off(p[2]))
        return 'r';
    if (off(p[0]) && on(p[1]) && off(p[2]))
        return 'g';
    if (off(p[0]) && off(p[1]) && on(p[2]))
        return 'b';
    if (off(p[0]) && off(p[1]) && off(p[2]))
        return '.';
    return '?';
}

// The colours of a frame sequence as runs: "r7 g6 b6 ...".
std::vector<std::pair<char, int>> Runs(const std::string& frames)
{
    std::vector<std::pair<char, int>> runs;
    for (char c : frames) {
        if (runs.empty() || runs.back().first != c)
            runs.push_back({c, 0});
        ++runs.back().second;
    }
    return runs;
}

} // namespace

TEST_F(AnimationGame, LoopsItsFramesIsDeletedAndComesBackWithALoad)
{
    const std::pair<const char*, uint32_t> images[] = {
        {"game/r.png", 0xFFFF0000}, {"game/g.png", 0xFF00FF00}, {"game/b.png", 0xFF0000FF}};
    for (const auto& [name, colour] : images)
        Write(name, quorvel::test::EncodeTestPng(20, 20, [colour = colour](int32_t, int32_t) { return colour; }));
    Write("game/system.ini", "[WINDOW]\nWIDTH=80\nHEIGHT=60\n[SYSTEM]\nCHARSET=utf-8\n");
    // The load comes back after the save, where s.back (kept across loads) sends
    // the script on to the end.
    Write("game/main.iet", "[anime id=a mode=init file=r.png left=30 top=30]\n"
                           "[anime id=a mode=add file=g.png time=100 left=30 top=30]\n"
                           "[anime id=a mode=add file=b.png time=200 left=30 top=30]\n"
                           "[anime id=a mode=end time=300]\n"
                           "[anime id=ghost mode=end time=5]\n"
                           "[flip]\n"
                           "[wait time=500]\n"
                           "[save file=anim.dat]\n"
                           "[if estimate=\"s.back == 1\"][jump label=back][/if]\n"
                           "[var name=s.back data=1]\n"
                           "[animedel id=a][flip]\n"
                           "[wait time=300]\n"
                           "[load file=anim.dat]\n"
                           "*back\n"
                           "[wait time=100000]\n");
    const int kFrames = 90;
    std::string shots;
    for (int f = 1; f <= kFrames; ++f)
        shots += (f > 1 ? "," : "") + std::to_string(f) + ":" + tmp + "/f" + std::to_string(f) + ".png";
    ASSERT_EQ(
        RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames " + std::to_string(kFrames) + " -shot " + shots),
        0);
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("[anime id=\"ghost\"] 指定されたアニメーションが見つかりません。"), std::string::npos) << log;

    std::string frames;
    for (int f = 1; f <= kFrames; ++f)
        frames += ColourAt(tmp + "/f" + std::to_string(f) + ".png");
    // Red, green, blue, 100 ms (six frames at 60 per second) each, looping; then
    // black while deleted; then the loaded animation starting over from red.
    std::vector<std::pair<char, int>> runs = Runs(frames);
    ASSERT_GE(runs.size(), 9u) << frames;
    size_t i = 0;
    const char order[] = "rgb";
    for (; i < runs.size() && runs[i].first != '.'; ++i) {
        EXPECT_EQ(runs[i].first, order[i % 3]) << frames;
        if (i > 0 && i + 1 < runs.size() && runs[i + 1].first != '.') {
            EXPECT_EQ(runs[i].second, 6) << frames; // whole runs: not cut by the start or the deletion
        }
    }
    EXPECT_GE(i, 5u) << "500 ms before the deletion: " << frames;
    SCOPED_TRACE(frames);
    ASSERT_LT(i + 1, runs.size()) << frames;
    EXPECT_GE(runs[i].second, 17) << "about 300 ms black: " << frames;
    for (size_t k = i + 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].first, order[(k - i - 1) % 3]) << frames;
        if (k + 1 < runs.size()) {
            EXPECT_EQ(runs[k].second, 6) << frames;
        }
    }
}
