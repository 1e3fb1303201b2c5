// The engine composes the same picture on every pixel path: a scene of turned,
// scaled, mirrored and faded layers in every blend mode, some reaching past the
// window's edges or wholly outside it, shot through the real engine once with the
// plain per-pixel code and once with each vector path this processor runs.
#include "display/Png.h"
#include "display/Surface.h"
#include "display/soft/Blend.h"

#include "common/EngineRunTest.h"
#include "common/PngPixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace {

const std::string kEngine = std::string(QUORVEL_BINARY_DIR) + "/quorvel";

std::string Png(int32_t w, int32_t h, bool alpha, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    CSurface s;
    EXPECT_FALSE(s.create(w, h, alpha ? SURFACE_FORMAT_ARGB : SURFACE_FORMAT_RGB, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = pixel(x, y) | (alpha ? 0u : 0xFF000000u);
            std::memcpy(s.getRow(y) + x * 4, &v, 4);
        }
    std::string out;
    EXPECT_FALSE(CPng().Encode(&s, -1, CPng::TextMap(), out).Failed());
    return out;
}

const char kScript[] = "[lyc id=bg file=bg.png]\n"
                       "[lyc id=a file=ch.png]\n"
                       "[lyprop id=a left=30 top=20 anchorx=18 anchory=11 rotate=33 xscale=140 yscale=90 alpha=200]\n"
                       "[lyc id=b file=ch.png]\n"
                       "[lyprop id=b left=-10 top=70 rotate=-71 xscale=80 reversex=1 layermode=add]\n"
                       "[lyc id=c file=op.png]\n"
                       "[lyprop id=c left=120 top=-5 rotate=12 yscale=250 layermode=multiply alpha=128]\n"
                       "[lyc id=d file=ch.png]\n"
                       "[lyprop id=d left=90 top=60 rotate=200 reversey=1 layermode=screen]\n"
                       "[lyc id=e file=dot.png]\n"
                       "[lyprop id=e left=70 top=40 xscale=700 yscale=300 rotate=45]\n"
                       "[lyc id=f file=op.png]\n"
                       "[lyprop id=f left=300 top=300 rotate=5]\n"
                       "[lyc id=g file=ch.png]\n"
                       "[lyprop id=g left=140 top=100 xscale=300 yscale=300 alpha=77]\n"
                       "[flip]\n"
                       "[stop]\n";

class PixelPathTest : public quorvel::test::CEngineRunTest {
protected:
    void SetUp() override
    {
        CEngineRunTest::SetUp();
        Write("game/system.ini", "[WINDOW]\nWIDTH=160\nHEIGHT=120\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", kScript);
        Write("game/bg.png",
              Png(160, 120, false, [](int32_t x, int32_t y) { return uint32_t(x << 16 | (x ^ y) << 8 | y); }));
        // Soft edges and fully transparent corners reach every alpha case.
        Write("game/ch.png", Png(37, 23, true, [](int32_t x, int32_t y) {
                  const uint32_t a = (x < 3 || y < 3) ? 0 : (x > 30 || y > 18) ? 0x60 : 0xFF;
                  return a << 24 | uint32_t(x * 7) << 16 | uint32_t(y * 11) << 8 | uint32_t((x + y) * 3);
              }));
        Write("game/op.png",
              Png(31, 17, false, [](int32_t x, int32_t y) { return uint32_t(x * 8) << 8 | uint32_t(y * 15); }));
        Write("game/dot.png", Png(1, 1, true, [](int32_t, int32_t) { return 0xC040A0E0u; }));
    }
    // Runs the game on the named path and returns the RGB pixels of its last frame.
    std::vector<uint8_t> Shot(const std::string& path)
    {
        const std::string name = path.empty() ? "default" : path;
        const std::string command = "QUORVEL_PIXEL_PATH='" + path + "' '" + kEngine + "' '" + tmp
                                    + "/game' -headless -frames 4 -savedir '" + tmp + "/save' -log '" + tmp + "/" + name
                                    + ".log' -shot '4:" + tmp + "/" + name + ".png' 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return quorvel::test::ReadPngRgb((tmp + "/" + name + ".png").c_str());
    }
};

} // namespace

TEST_F(PixelPathTest, EveryPathShowsThePictureOfThePlainCode)
{
    const std::vector<uint8_t> plain = Shot("plain");
    ASSERT_EQ(plain.size(), size_t(160 * 120 * 3));
    // The layers cover a good part of the background.
    int32_t covered = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            const uint8_t* p = &plain[size_t(y * 160 + x) * 3];
            covered += p[0] != x || p[1] != ((x ^ y) & 0xFF) || p[2] != y;
        }
    EXPECT_GT(covered, 3000);
    EXPECT_EQ(Read("plain.log").find("QUORVEL_PIXEL_PATH"), std::string::npos);
    for (const char* path : {"sse2", "avx2"}) {
        if (std::strcmp(path, "avx2") == 0 && !GetBlendRowFunction(BLEND_PATH_AVX2))
            continue; // this processor cannot run it
        EXPECT_EQ(Shot(path), plain) << path;
    }
}

TEST_F(PixelPathTest, AnUnknownPathIsReportedAndTheFastestUsed)
{
    const std::vector<uint8_t> picture = Shot("mmx");
    EXPECT_EQ(picture, Shot(""));
    EXPECT_NE(Read("mmx.log").find("QUORVEL_PIXEL_PATH=mmx: unknown"), std::string::npos);
}
