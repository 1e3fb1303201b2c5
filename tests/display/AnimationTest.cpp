// Frame animations: which frame shows when (loops, a missing loop end, replaced
// frames, loop ends that cannot advance, long pauses, the clock wrapping), that the
// screen is told only when the picture changes, and the anime tag on a real screen:
// pixels, messages, records and the images it gives back.
#include "common/LayerTagTest.h"
#include "common/TestMedia.h"
#include "display/AnimationLayer.h"
#include "display/DisplayChanges.h"
#include "platform/headless/HeadlessPlatform.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quorvel;

namespace {

// A frame that counts how often it is drawn.
class CProbeFrame : public CDisplayObject {
public:
    explicit CProbeFrame(char name) : name(name) {}
    void onDraw(const CMatrix2D&, float, int32_t) override { ++draws; }
    char name;
    int draws = 0;
};

struct SAnimationRig {
    uint32_t now = 1000;
    CAnimationLayer animation{[this] { return now; }};
    std::map<char, std::shared_ptr<CProbeFrame>> frames;

    std::shared_ptr<CProbeFrame> Frame(char name)
    {
        auto& f = frames[name];
        if (!f)
            f = std::make_shared<CProbeFrame>(name);
        return f;
    }
    // The frame drawn at `elapsed` ms after the start, '-' for none.
    char DrawnAt(uint32_t start, int64_t elapsed)
    {
        now = static_cast<uint32_t>(start + elapsed);
        std::map<char, int> before;
        for (const auto& [name, f] : frames)
            before[name] = f->draws;
        animation.draw(CMatrix2D(), 255.0f);
        char drawn = '-';
        for (const auto& [name, f] : frames)
            if (f->draws != before[name]) {
                EXPECT_EQ(drawn, '-') << "two frames drawn at " << elapsed;
                drawn = name;
            }
        return drawn;
    }
};

} // namespace

TEST(AnimationLayer, ShowsEachFrameFromItsStartAndLoopsAtTheEnd)
{
    struct SCase {
        const char* what;
        std::vector<std::pair<int32_t, char>> entries; // '.' is the loop end
        std::vector<std::pair<int64_t, char>> expected;
    };
    const SCase cases[] = {
        {"looping every 300 ms",
         {{100, 'B'}, {200, 'C'}, {300, '.'}},
         {{0, 'A'}, {99, 'A'}, {100, 'B'}, {199, 'B'}, {200, 'C'}, {299, 'C'}, {300, 'A'}, {450, 'B'}, {610, 'A'}}},
        {"a long pause lands where looping would have",
         {{100, 'B'}, {200, 'C'}, {300, '.'}},
         {{30250, 'C'}, {30310, 'A'}}},
        {"no loop end: nothing once the last start time has passed",
         {{100, 'B'}, {200, 'C'}},
         {{150, 'B'}, {199, 'B'}, {200, '-'}, {5000, '-'}}},
        {"a frame added at a used time replaces it", {{100, 'B'}, {100, 'D'}, {200, '.'}}, {{150, 'D'}, {250, 'A'}}},
        {"the first frame replaced", {{0, 'D'}, {100, '.'}}, {{50, 'D'}, {150, 'D'}}},
        {"a loop end at 0 shows nothing and does not hang", {{100, 'B'}, {0, '.'}}, {{0, '-'}, {150, '-'}}},
        {"a loop end before 0 likewise", {{100, 'B'}, {-20, '.'}}, {{0, '-'}, {150, '-'}}},
        {"frames after the loop end never show", {{100, '.'}, {150, 'B'}}, {{120, 'A'}, {160, 'A'}}},
    };
    for (const SCase& c : cases) {
        for (uint32_t start : {1000u, 0xFFFFFF00u}) { // the second wraps the clock
            SAnimationRig rig;
            rig.now = start;
            rig.animation.init(rig.Frame('A'));
            for (const auto& [time, name] : c.entries)
                rig.animation.add(name == '.' ? nullptr : rig.Frame(name), time);
            for (const auto& [elapsed, name] : c.expected)
                EXPECT_EQ(rig.DrawnAt(start, elapsed), name) << c.what << " at " << elapsed << ", start " << start;
        }
    }
}

TEST(AnimationLayer, TellsTheScreenOnlyWhenAnotherFrameIsDue)
{
    SAnimationRig rig;
    rig.animation.init(rig.Frame('A'));
    rig.animation.add(rig.Frame('B'), 100);
    rig.animation.add(nullptr, 200);
    EXPECT_EQ(rig.DrawnAt(1000, 10), 'A');
    auto changedAt = [&](uint32_t elapsed) {
        rig.now = 1000 + elapsed;
        const uint64_t before = CDisplayChanges::Count();
        rig.animation.update(CMatrix2D(), 255.0f);
        return CDisplayChanges::Count() != before;
    };
    EXPECT_FALSE(changedAt(50));
    EXPECT_TRUE(changedAt(100));
    EXPECT_EQ(rig.DrawnAt(1000, 100), 'B');
    EXPECT_FALSE(changedAt(199));
    EXPECT_TRUE(changedAt(210)); // looped back to A

    // A copy (the other page of a layer) keeps the table and the clock.
    auto copy = std::dynamic_pointer_cast<CAnimationLayer>(rig.animation.clone(true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetStartTime(), rig.animation.GetStartTime());
    EXPECT_EQ(copy->GetFrames().size(), 3u);
}

namespace {

// The anime tag on a screen of its own, with the headless platform's clock.
class AnimeTag : public test::CLayerTagTest {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/quorvel-anime-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        const std::pair<const char*, uint32_t> images[] = {
            {"r.png", 0xFFFF0000}, {"g.png", 0xFF00FF00}, {"b.png", 0xFF0000FF}, {"w.png", 0xFFFFFFFF}};
        for (const auto& [name, colour] : images)
            std::ofstream(m_folder + "/" + name, std::ios::binary)
                << test::EncodeTestPng(8, 8, [colour = colour](int32_t, int32_t) { return colour; });
        CDisk::SetCurrentDirectory(CDisk::FromNative(m_folder));
        SWindowDesc desc;
        desc.width = 32;
        desc.height = 32;
        ASSERT_FALSE(platform.CreateWindow(desc).Failed());
        MakeScreen(32, 32, &platform, 0); // released images leave at once, so counts show them
    }
    void TearDown() override
    {
        screen.reset();
        std::filesystem::remove_all(m_folder);
    }
    // The colour at (x, y) after the clock has run on by `ms`, to 4 bits a channel
    // (opaque images blend one level below their colour).
    uint32_t PixelAfter(uint32_t ms, int32_t x, int32_t y)
    {
        platform.Sleep(ms);
        screen->update();
        screen->render();
        return screen->GetFrameBuffer()->getPixel(CPoint(x, y)) & 0xF0F0F0;
    }
    bool Active(const std::string& name) { return screen->GetSurfaceManager()->getActive().count(name) != 0; }

    CHeadlessPlatform platform;

private:
    std::string m_folder;
};

} // namespace

TEST_F(AnimeTag, PlaysItsFramesWithTheirOwnPropertiesAndLoops)
{
    // Each frame is centred on its anchor; left/top place it, as lyc does.
    Run("anime", {{"id", "a"}, {"mode", "init"}, {"file", "r.png"}, {"left", "4"}, {"top", "4"}});
    Run("anime", {{"id", "a"}, {"mode", "add"}, {"file", "g.png"}, {"time", "100"}, {"left", "20"}, {"top", "4"}});
    Run("anime", {{"id", "a"}, {"mode", "add"}, {"file", "b.png"}, {"time", "200"}, {"left", "4"}, {"top", "20"}});
    Run("anime", {{"id", "a"}, {"mode", "end"}, {"time", "300"}});
    screen->flip();
    EXPECT_TRUE(log.empty()) << log[0];
    EXPECT_EQ(PixelAfter(0, 6, 6), 0xF00000u);
    EXPECT_EQ(PixelAfter(100, 6, 6), 0u);
    EXPECT_EQ(PixelAfter(0, 22, 6), 0x00F000u);
    EXPECT_EQ(PixelAfter(100, 6, 22), 0x0000F0u);
    EXPECT_EQ(PixelAfter(100, 6, 6), 0xF00000u); // looped
    EXPECT_EQ(records.Get().at("a").size(), 4u);

    // The animation layer's own properties apply to every frame.
    Run("lyprop", {{"id", "a"}, {"left", "10"}, {"alpha", "0"}});
    screen->flip();
    EXPECT_EQ(PixelAfter(0, 6, 6), 0u);
    EXPECT_EQ(PixelAfter(0, 16, 6), 0u);
}

TEST_F(AnimeTag, MessagesRecordsAndTheImagesItGivesBack)
{
    Run("anime", {{"id", "ghost"}, {"mode", "add"}, {"file", "g.png"}, {"time", "100"}});
    Run("anime", {{"id", "a"}, {"mode", "init"}, {"file", "missing.png"}});
    Run("lyc", {{"id", "still"}, {"file", "w.png"}});
    Run("anime", {{"id", "still"}, {"mode", "end"}, {"time", "100"}}); // an image layer is no animation
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "1 [anime id=\"ghost\"] 指定されたアニメーションが見つかりません。");
    EXPECT_EQ(log[1], "1 [anime file=\"missing.png\"] 指定されたファイルは見つからないか、非対応形式です。");
    EXPECT_EQ(log[2], "1 [anime id=\"still\"] 指定されたアニメーションが見つかりません。");
    EXPECT_FALSE(Active("g.png")); // loaded for the refused frame, then given back
    EXPECT_FALSE(screen->GetRoot()->find("a"));

    // init replaces whatever was at the id, and its record.
    Run("anime", {{"id", "still"}, {"mode", "init"}, {"file", "r.png"}});
    screen->flip();
    EXPECT_FALSE(Active("w.png"));
    Run("anime", {{"id", "still"}, {"mode", "add"}, {"file", "g.png"}, {"time", "100"}});
    Run("anime", {{"id", "still"}, {"mode", "add"}, {"file", "b.png"}, {"time", "100"}}); // replaces g
    EXPECT_FALSE(Active("g.png"));
    EXPECT_TRUE(Active("b.png"));
    Run("anime", {{"id", "still"}, {"mode", "end"}, {"time", "100"}}); // replaces b
    EXPECT_FALSE(Active("b.png"));
    ASSERT_EQ(records.Get().at("still").size(), 4u);
    EXPECT_EQ(records.Get().at("still")[0].Get("mode"), "init");

    // Replayed while restoring: nothing recorded.
    Run("anime", {{"id", "r"}, {"mode", "init"}, {"file", "r.png"}}, true);
    EXPECT_EQ(records.Get().count("r"), 0u);

    // Deleting the animation gives every image back.
    Run("animedel", {{"id", "still"}});
    Run("lydel", {{"id", "r"}});
    screen->flip();
    EXPECT_FALSE(Active("r.png"));
    EXPECT_TRUE(screen->GetSurfaceManager()->getActive().empty());
}
