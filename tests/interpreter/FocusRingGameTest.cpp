// The focus ring through the engine program: small games run headless, the keys
// of the input script move the keyboard focus, and the written frames show where
// the ring is (two white pixels around the target with a dark one outside) and
// where it is not.
#include "display/Png.h"
#include "display/Surface.h"

#include "common/EngineRunTest.h"
#include "common/PngPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0x404080;
constexpr uint32_t kButton = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDark = 0x101010;
constexpr uint32_t kBlack = 0x000000;

// An opaque image of one colour (0xRRGGBB).
std::string PlainPng(int32_t width, int32_t height, uint32_t rgb)
{
    quorvel::CSurface s;
    EXPECT_FALSE(s.create(width, height, quorvel::SURFACE_FORMAT_RGB, false));
    s.fill(0xFF000000u | rgb);
    std::string out;
    EXPECT_FALSE(quorvel::CPng().Encode(&s, -1, quorvel::CPng::TextMap(), out).Failed());
    return out;
}

struct SPixel {
    int x, y;
    uint32_t rgb;
};

// What a frame shows around a box (window pixels, right and bottom inclusive)
// with the ring around it, or without: the sides' middles and a corner, the
// pixel inside the box and the one just outside the ring.
std::vector<SPixel> Around(int x0, int y0, int x1, int y1, bool ring, uint32_t inside, uint32_t outside)
{
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const uint32_t light = ring ? kWhite : outside, dark = ring ? kDark : outside;
    return {{x0 - 4, my, outside}, {x0 - 3, my, dark},    {x0 - 2, my, light},    {x0 - 1, my, light},
            {x0, my, inside},      {x1, my, inside},      {x1 + 1, my, light},    {x1 + 2, my, light},
            {x1 + 3, my, dark},    {x1 + 4, my, outside}, {mx, y0 - 3, dark},     {mx, y0 - 2, light},
            {mx, y0 - 1, light},   {mx, y0, inside},      {mx, y1, inside},       {mx, y1 + 1, light},
            {mx, y1 + 2, light},   {mx, y1 + 3, dark},    {x0 - 3, y0 - 3, dark}, {x0 - 2, y0 - 2, light},
            {x1 + 3, y1 + 3, dark}};
}

class FocusRingGameTest : public quorvel::test::CEngineRunTest {
protected:
    // Writes a utf-8 game (a 320x240 window unless the ini says otherwise, the
    // background bg.png and the 40x20 button box.png) and runs it for `frames`
    // with the input script, writing frame N of `shots` as fN.png.
    void Play(const std::string& ini, const std::string& main, const std::string& input, int frames,
              const std::vector<int>& shots)
    {
        Write("game/system.ini",
              (ini.empty() ? "[WINDOW]\nWIDTH=320\nHEIGHT=240\n" : ini) + "[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", main);
        Write("game/bg.png", PlainPng(320, 240, kBackground));
        Write("game/box.png", PlainPng(40, 20, kButton));
        Write("input.txt", input);
        std::string shotList;
        for (int frame : shots)
            shotList += (shotList.empty() ? "" : ",") + std::to_string(frame) + ":" + Shot(frame);
        ASSERT_EQ(RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames " + std::to_string(frames) + " -input '"
                                               + tmp + "/input.txt' -shot '" + shotList + "'"),
                  0);
    }
    std::string Shot(int frame) const { return tmp + "/f" + std::to_string(frame) + ".png"; }

    // The pixels of a PNG, as 0xRRGGBB.
    struct SImage {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        uint32_t At(int x, int y) const
        {
            if (x < 0 || y < 0 || x >= width || y >= height)
                return 0xFFFFFFFFu;
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
        }
    };
    static SImage Image(const std::string& path)
    {
        SImage image;
        image.rgb = quorvel::test::ReadPngRgb(path, &image.width, &image.height);
        return image;
    }

    static void Expect(const std::string& path, const std::vector<SPixel>& pixels)
    {
        const SImage image = Image(path);
        ASSERT_FALSE(image.rgb.empty()) << path;
        for (const SPixel& p : pixels)
            EXPECT_EQ(image.At(p.x, p.y), p.rgb) << path << " at " << p.x << "," << p.y;
    }
};

const std::string kButtonAt100 = "[lyc id=bg file=bg.png][lyc id=btn file=box.png][lyprop id=btn left=100 top=100]"
                                 "[setonclick id=btn label=pressed][flip]\n";

} // namespace

TEST_F(FocusRingGameTest, TheRingShowsWhereTheKeysPutTheFocusAndOnlyThere)
{
    struct SShot {
        int frame;
        std::vector<SPixel> pixels;
    };
    struct SCase {
        const char* what;
        std::string ini;
        std::string main;
        std::string input;
        std::vector<SShot> shots;
    } cases[] = {
        {"a button without hover art: none before Tab, one after it, none once the mouse moves",
         "",
         kButtonAt100 + "[stop]\n*pressed\n[stop]\n",
         "10 key tab\n20 move 5 5\n",
         {{5, Around(100, 100, 139, 119, false, kButton, kBackground)},
          {15, Around(100, 100, 139, 119, true, kButton, kBackground)},
          {25, Around(100, 100, 139, 119, false, kButton, kBackground)}}},
        {"the target goes away",
         "",
         kButtonAt100 + "[setonpush key=68 label=gone][stop]\n*gone\n[lydel id=btn][flip][stop]\n*pressed\n[stop]\n",
         "10 key tab\n20 key D\n",
         {{15, Around(100, 100, 139, 119, true, kButton, kBackground)},
          {25, Around(100, 100, 139, 119, false, kBackground, kBackground)}}},
        {"the game controller's d-pad moves it on",
         "",
         kButtonAt100
             + "[lyc id=two file=box.png][lyprop id=two left=200 top=100][setonclick id=two label=pressed]"
               "[flip][stop]\n*pressed\n[stop]\n",
         "10 key tab\n20 pad right down\n21 pad right up\n",
         {{15, Around(200, 100, 239, 119, false, kButton, kBackground)},
          {25, Around(100, 100, 139, 119, false, kButton, kBackground)},
          {25, Around(200, 100, 239, 119, true, kButton, kBackground)}}},
        // Larger than the headless desktop: shown at half size in a 1920x1080
        // window, where the button covers 1000..1019 x 500..509.
        {"a scaled window",
         "[WINDOW]\nWIDTH=3840\nHEIGHT=2160\nFRAMELESS=1\n",
         "[lyc id=btn file=box.png][lyprop id=btn left=2000 top=1000][setonclick id=btn label=pressed][flip]\n"
         "[stop]\n*pressed\n[stop]\n",
         "10 key tab\n",
         {{15, Around(1000, 500, 1019, 509, true, kButton, kBlack)}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> frames;
        for (const SShot& s : c.shots)
            frames.push_back(s.frame);
        Play(c.ini, c.main, c.input, 30, frames);
        for (const SShot& s : c.shots)
            Expect(Shot(s.frame), s.pixels);
    }
}

TEST_F(FocusRingGameTest, ALinkIsRingedAroundItsText)
{
    // Red ink, so that the only white on the row and the column through the
    // text is the ring's. The text begins at 100,50.
    Play("",
         "[lyc id=bg file=bg.png][flip][font left=100 top=50 width=200 height=100 size=24 color=FF0000]"
         "[link label=chosen]選ぶ[/link]@\n*chosen\n[stop]\n",
         "10 key tab\n", 20, {5, 15});
    const SImage before = Image(Shot(5)), after = Image(Shot(15));
    ASSERT_FALSE(before.rgb.empty());
    ASSERT_FALSE(after.rgb.empty());
    // Where the ring's right and bottom sides begin.
    int right = 100, bottom = 50;
    while (right < after.width && after.At(right, 60) != kWhite)
        ++right;
    while (bottom < after.height && after.At(110, bottom) != kWhite)
        ++bottom;
    ASSERT_LT(right, after.width - 3);
    ASSERT_LT(bottom, after.height - 3);
    Expect(Shot(15), {{97, 60, kDark},
                      {98, 60, kWhite},
                      {99, 60, kWhite},
                      {right + 1, 60, kWhite},
                      {right + 2, 60, kDark},
                      {110, 47, kDark},
                      {110, 48, kWhite},
                      {110, 49, kWhite},
                      {110, bottom + 1, kWhite},
                      {110, bottom + 2, kDark}});
    Expect(Shot(5), {{97, 60, kBackground}, {98, 60, kBackground}, {110, 48, kBackground}});
    // Every pixel of the text lies inside the ring, and the ring hugs it.
    int inkRight = -1, inkBottom = -1;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (before.At(x, y) != kBackground) {
                EXPECT_TRUE(x >= 100 && x < right && y >= 50 && y < bottom) << x << "," << y;
                inkRight = std::max(inkRight, x);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GT(inkRight, right - 12);
    EXPECT_GT(inkBottom, bottom - 12);
}

TEST_F(FocusRingGameTest, TheRingFollowsAMovingButton)
{
    // The button slides right over two seconds; halfway, the ring is around it.
    Play("", kButtonAt100 + "[lytween id=btn param=left from=100 to=200 msec=2000][stop]\n*pressed\n[stop]\n",
         "10 key tab\n", 70, {60});
    const SImage image = Image(Shot(60));
    ASSERT_FALSE(image.rgb.empty());
    int left = 0;
    while (left < image.width && image.At(left, 110) != kButton)
        ++left;
    ASSERT_GT(left, 100);
    ASSERT_LT(left, 200);
    Expect(Shot(60), Around(left, 100, left + 39, 119, true, kButton, kBackground));
}

TEST_F(FocusRingGameTest, AScreenshotLeavesTheRingOut)
{
    // Enter on the focused button saves a picture of the screen, as a save
    // menu does for its thumbnail.
    Play("", kButtonAt100 + "[stop]\n*pressed\n[takess][savess file=shot][var name=f.saved data=1][stop]\n",
         "10 key tab\n20 key enter\n", 30, {19});
    EXPECT_EQ(Vars()["f.saved"], "1");
    Expect(Shot(19), Around(100, 100, 139, 119, true, kButton, kBackground));
    Expect(tmp + "/save/shot.png", Around(100, 100, 139, 119, false, kButton, kBackground));
}
