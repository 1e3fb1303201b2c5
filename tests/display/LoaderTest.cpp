// Image loading: the PNG table of every colour type, depth and interlace mode,
// PngSuite samples, JPEG variants, the loader chain's name rules, PNG writing
// and the surface manager's sharing and cache.
#include "common/TestMedia.h"
#include "display/GraphicLoaders.h"
#include "display/Jpg.h"
#include "display/Png.h"
#include "display/SurfaceManager.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <jpeglib.h>
#include <sstream>

using namespace quorvel;

namespace {

const std::string kData = std::string(QUORVEL_SOURCE_DIR) + "/tests/data";

std::string ReadNative(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a loader on a native file; returns the format, or -1 on failure.
int32_t LoadFormat(IGraphicLoader& loader, const std::string& nativePath, CSurface& surface)
{
    CFile file;
    if (file.Open(CDisk::FromNative(nativePath)))
        return -2;
    return loader.load(&surface, file) ? -1 : surface.getFormat();
}

// A JPEG in memory with the given colour space (for grey and CMYK cases), its
// samples a gradient: 40 + 10y + the sample's index in its row.
std::string EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space)
{
    return test::EncodeTestJpeg(width, height, components, space, [components](int x, int y, int c) {
        return uint8_t(40 + y * 10 + x * components + c);
    });
}

} // namespace

TEST(Png, GeneratedTableLoadsOrFailsAsListed)
{
    std::ifstream list(kData + "/png-table/expected.txt");
    ASSERT_TRUE(list.good());
    std::string name, expected;
    int files = 0;
    while (list >> name >> expected) {
        CPng png;
        CSurface surface;
        const int32_t format = LoadFormat(png, kData + "/png-table/" + name, surface);
        ++files;
        if (expected == "fail") {
            EXPECT_EQ(format, -1) << name;
            EXPECT_FALSE(png.GetLastError().empty()) << name;
        } else {
            EXPECT_EQ(format, std::stoi(expected)) << name << ": " << png.GetLastError();
            EXPECT_EQ(surface.getWidth(), 7) << name;
            EXPECT_EQ(png.GetText().at("Title"), "table image") << name;
        }
    }
    EXPECT_GT(files, 30);
    // Kinds expanded into the three formats, at pixel (3, 2): the generator's
    // samples are (37x + 91y + 53c) mod 2^depth; palette entry i is (3i, 3i+1, 3i+2)
    // with alpha 255 - i where a transparency chunk gives it; 16-bit samples are
    // rounded to 8 bits, grey of fewer bits stretched to 0-255.
    auto sample = [](int c, int depth) { return uint32_t(37 * 3 + 91 * 2 + 53 * c) % (1u << depth); };
    auto to8 = [](uint32_t v, int depth) {
        return depth == 16 ? (v * 255 + 32895) >> 16 : depth < 8 ? v * 255 / ((1u << depth) - 1) : v;
    };
    auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; };
    const uint32_t index = sample(0, 8);
    const struct {
        const char* name;
        uint32_t pixel;
    } kinds[] = {
        {"c0-d01-i1.png", to8(sample(0, 1), 1)},
        {"c0-d04-i0.png", to8(sample(0, 4), 4)},
        {"c0-d16-i0.png", to8(sample(0, 16), 16)},
        {"c0-d04-trns.png", to8(sample(0, 4), 4)},
        {"c2-d16-i1.png", argb(255, to8(sample(0, 16), 16), to8(sample(1, 16), 16), to8(sample(2, 16), 16))},
        {"c3-d02-i0.png", argb(255, 3 * sample(0, 2), 3 * sample(0, 2) + 1, 3 * sample(0, 2) + 2)},
        {"c3-d08-trns.png", argb(255 - index, (3 * index) % 256, (3 * index + 1) % 256, (3 * index + 2) % 256)},
        {"c4-d08-i0.png", argb(sample(1, 8), sample(0, 8), sample(0, 8), sample(0, 8))},
        {"c6-d16-i1.png",
         argb(to8(sample(3, 16), 16), to8(sample(0, 16), 16), to8(sample(1, 16), 16), to8(sample(2, 16), 16))},
    };
    for (const auto& k : kinds) {
        CPng png;
        CSurface surface;
        ASSERT_GE(LoadFormat(png, kData + "/png-table/" + k.name, surface), 0) << k.name;
        EXPECT_EQ(surface.getPixel(CPoint(3, 2)), k.pixel) << k.name;
    }
    // The generator's pattern: sample(x, y, c) = (37x + 91y + 53c) mod 256, stored B, G, R, A.
    for (const char* interlace : {"0", "1"}) {
        CPng png;
        CSurface surface;
        ASSERT_EQ(LoadFormat(png, kData + "/png-table/c2-d08-i" + std::string(interlace) + ".png", surface), 1);
        const uint32_t pixel = surface.getPixel(CPoint(3, 2));
        const uint32_t r = (37 * 3 + 91 * 2) % 256, g = (r + 53) % 256, b = (r + 106) % 256;
        EXPECT_EQ(pixel, 0xFF000000u | (r << 16) | (g << 8) | b) << interlace;
    }
}

TEST(Png, PngSuiteSamples)
{
    const struct {
        const char* name;
        int32_t format;
    } cases[] = {
        {"basn0g08.png", 0},  {"basn2c08.png", 1}, {"basn6a08.png", 2},  {"ibasn2c08.png", 1},
        {"ibasn6a08.png", 2}, {"basn3p08.png", 1}, {"basn4a08.png", 2},  {"basn0g16.png", 0},
        {"basn6a16.png", 2},  {"basn0g01.png", 0}, {"ftbbn3p08.png", 2},
    };
    for (const auto& c : cases) {
        CPng png;
        CSurface surface;
        EXPECT_EQ(LoadFormat(png, kData + "/pngsuite/" + c.name, surface), c.format) << c.name;
    }
    // basn2c08 is 32x32; its first pixel is white and the interlaced copy decodes the same.
    CPng png;
    CSurface a, b;
    LoadFormat(png, kData + "/pngsuite/basn2c08.png", a);
    LoadFormat(png, kData + "/pngsuite/ibasn2c08.png", b);
    ASSERT_EQ(a.getByteSize(), b.getByteSize());
    EXPECT_EQ(std::memcmp(a.GetPixels(), b.GetPixels(), size_t(a.getByteSize())), 0);
}

TEST(Png, WriteAndReadBack)
{
    for (int32_t format : {0, 1, 2}) {
        CSurface s;
        ASSERT_FALSE(s.create(5, 3, format, false));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t i = 0; i < s.getPitch(); ++i)
                s.getRow(y)[i] = uint8_t(y * 50 + i * 7);
        CPng png;
        std::string bytes;
        ASSERT_FALSE(png.Encode(&s, 6, {{"Comment", "saved"}}, bytes).Failed());
        CSurface back;
        ASSERT_FALSE(png.decode(&back, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Failed())
            << png.GetLastError();
        EXPECT_EQ(back.getFormat(), format);
        EXPECT_EQ(png.GetText().at("Comment"), "saved");
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                uint32_t expected = s.getPixel(CPoint(x, y));
                if (format == 1)
                    expected |= 0xFF000000u; // the fourth byte is not written; it reads back as 255
                EXPECT_EQ(back.getPixel(CPoint(x, y)), expected);
            }
        // A null target reads the text chunks only.
        CPng meta;
        EXPECT_FALSE(meta.decode(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Failed());
        EXPECT_EQ(meta.GetText().at("Comment"), "saved");
    }
}

TEST(Jpg, ColourGreyAndRefusedKinds)
{
    CJpg jpg;
    CSurface surface;
    ASSERT_EQ(LoadFormat(jpg, kData + "/jpeg/testorig.jpg", surface), 1);
    EXPECT_EQ(LoadFormat(jpg, kData + "/jpeg/testimgint.jpg", surface), 1); // progressive
    EXPECT_EQ(LoadFormat(jpg, kData + "/jpeg/testimgari.jpg", surface), 1); // arithmetic coding
    EXPECT_EQ(LoadFormat(jpg, kData + "/jpeg/monkey12.jpg", surface), -1);  // 12-bit
    EXPECT_FALSE(jpg.GetLastError().empty());

    const std::string grey = EncodeJpeg(9, 4, 1, JCS_GRAYSCALE);
    const std::string cmyk = EncodeJpeg(9, 4, 4, JCS_CMYK);
    const std::string colour = EncodeJpeg(9, 4, 3, JCS_RGB);
    auto data = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    EXPECT_FALSE(jpg.decode(&surface, data(grey), grey.size()).Failed());
    EXPECT_EQ(surface.getFormat(), 0);
    EXPECT_EQ(surface.getWidth(), 9);
    EXPECT_TRUE(jpg.decode(&surface, data(cmyk), cmyk.size()).Failed());
    // Channel order: the encoder got R = 40 + 10y + 3x, G = R + 1, B = R + 2 at
    // quality 100; rows come out as B, G, R, A with A = 255.
    ASSERT_FALSE(jpg.decode(&surface, data(colour), colour.size()).Failed());
    EXPECT_EQ(surface.getFormat(), 1);
    const uint8_t* px = surface.getRow(2) + 4 * 4;
    EXPECT_NEAR(int(px[2]), 40 + 20 + 12, 3);
    EXPECT_NEAR(int(px[0]), 40 + 20 + 14, 3);
    EXPECT_EQ(px[3], 255);
    EXPECT_TRUE(jpg.decode(&surface, data(colour), 1).Failed());
    EXPECT_TRUE(jpg.decode(&surface, data(colour), colour.size() / 2).Failed()); // truncated
    // The alpha form: a colour image with a greyscale image of the same size.
    ASSERT_FALSE(jpg.decode(&surface, data(colour), colour.size(), data(grey), grey.size()).Failed());
    EXPECT_EQ(surface.getFormat(), 2);
    EXPECT_NEAR(int(surface.getRow(1)[3]), 40 + 10 + 0, 2);
    const std::string small = EncodeJpeg(3, 3, 1, JCS_GRAYSCALE);
    EXPECT_TRUE(jpg.decode(&surface, data(colour), colour.size(), data(small), small.size()).Failed());
}

TEST(ImageSize, DeclaredSizesPastTheLargestSideAreRefusedBeforeDecoding)
{
    // One side at the largest size loads; one pixel more on either side is refused
    // from the header, by both decoders, with the gate told the size first.
    const int32_t max = kMaxImageDimension;
    struct Case {
        int32_t w, h;
        bool loads;
    } cases[] = {{max, 1, true}, {1, max, true}, {max + 1, 1, false}, {1, max + 1, false}};
    for (const Case& c : cases) {
        const std::string png = test::EncodeTestPng(c.w, c.h, [](int32_t, int32_t) { return 0xFF102030u; });
        const std::string jpg = EncodeJpeg(c.w, c.h, 1, JCS_GRAYSCALE);
        auto data = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
        std::vector<std::string> asked;
        auto gate = [&asked](int64_t w, int64_t h, int32_t bytesPerPixel) {
            asked.push_back(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bytesPerPixel));
            return false;
        };
        CPng pngLoader;
        CJpg jpgLoader;
        pngLoader.SetSizeGate(gate);
        jpgLoader.SetSizeGate(gate);
        CSurface a, b;
        EXPECT_EQ(pngLoader.decode(&a, data(png), png.size()).Failed(), !c.loads) << c.w << "x" << c.h;
        EXPECT_EQ(jpgLoader.decode(&b, data(jpg), jpg.size()).Failed(), !c.loads) << c.w << "x" << c.h;
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(asked, (std::vector<std::string>{size + "x4", size + "x1"}));
        EXPECT_EQ(a.getWidth(), c.loads ? c.w : 0);
        EXPECT_EQ(b.getWidth(), c.loads ? c.w : 0);
    }
    // A gate that says no stops an acceptable image too.
    CPng refusing;
    refusing.SetSizeGate([](int64_t, int64_t, int32_t) { return true; });
    const std::string small = test::EncodeTestPng(2, 2, [](int32_t, int32_t) { return 0u; });
    CSurface s;
    EXPECT_TRUE(refusing.decode(&s, reinterpret_cast<const uint8_t*>(small.data()), small.size()).Failed());
    EXPECT_EQ(s.getWidth(), 0);
}

class LoaderChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDisk::SetCurrentDirectory(CDisk::FromNative(kData));
        m_loaders.add(std::make_unique<CPng>());
        m_loaders.add(std::make_unique<CJpg>());
    }

    CQelPackFileFactory m_files;
    CGraphicLoaders m_loaders{&m_files};
};

TEST_F(LoaderChain, NamesWithAndWithoutExtension)
{
    CSurface s;
    EXPECT_FALSE(m_loaders.loadFile(&s, "pngsuite\\basn2c08.png"));
    EXPECT_FALSE(m_loaders.loadFile(&s, "pngsuite\\basn2c08")); // ".png" appended
    EXPECT_FALSE(m_loaders.loadFile(&s, "jpeg\\testorig"));     // ".png" comes first
    EXPECT_EQ(s.getFormat(), 0);
    EXPECT_FALSE(m_loaders.loadFile(&s, "jpeg\\testimgint")); // no ".png": ".jpg" loads
    EXPECT_EQ(s.getFormat(), 1);
    EXPECT_TRUE(m_loaders.loadFile(&s, "jpeg\\missing"));
    EXPECT_TRUE(m_loaders.loadFile(&s, "pngsuite\\README")); // not an image at all
    std::vector<std::string> ext;
    m_loaders.getExtensions(ext);
    EXPECT_EQ(ext, (std::vector<std::string>{"png", "jpg", "jpeg"}));
}

TEST_F(LoaderChain, WrongExtensionStillTriesEveryLoader)
{
    // A JPEG behind a ".png" name: the PNG loader reads its probe and gives up;
    // the JPEG loader must still see the file from its first byte.
    const std::string copy = std::string(QUORVEL_BINARY_DIR) + "/loader-test-jpeg-named.png";
    {
        std::ofstream out(copy, std::ios::binary);
        out << ReadNative(kData + "/jpeg/testorig.jpg");
    }
    // Script names are relative to the game folder: the build folder stands in.
    CDisk::SetCurrentDirectory(CDisk::FromNative(QUORVEL_BINARY_DIR));
    CSurface s;
    EXPECT_FALSE(m_loaders.loadFile(&s, "loader-test-jpeg-named.png"));
    EXPECT_EQ(s.getFormat(), 1);
    std::remove(copy.c_str());
}

TEST_F(LoaderChain, ManagerSharesCachesAndEvicts)
{
    CSurfaceFactory factory;
    CSurfaceManager manager(&factory, &m_loaders, 1 << 20);
    auto a = manager.acquire("pngsuite\\basn2c08.png"); // 32x32x4 = 4096 bytes
    ASSERT_TRUE(a);
    EXPECT_EQ(manager.acquire("pngsuite\\basn2c08.png"), a);
    EXPECT_EQ(manager.GetUseCount(a), 2);
    EXPECT_EQ(manager.GetTotalSize(), 4096);
    manager.release(a);
    EXPECT_TRUE(manager.getCached().empty()); // one user left
    manager.release(a);
    EXPECT_EQ(manager.getCached().count("pngsuite\\basn2c08.png"), 1u);
    EXPECT_TRUE(manager.getActive().empty());
    EXPECT_EQ(manager.acquire("pngsuite\\basn2c08.png"), a); // back from the cache
    EXPECT_TRUE(manager.getCached().empty());
    manager.release(a);
    manager.release(a); // unknown by now: ignored
    EXPECT_FALSE(manager.acquire("pngsuite\\nothing.png"));

    // Over budget: released images are dropped at once, and the oldest cached
    // ones are evicted before the next load.
    auto b = manager.acquire("pngsuite\\basn6a08.png");
    manager.release(b);
    EXPECT_EQ(manager.getCached().size(), 2u);
    manager.SetBudget(4096);
    auto c = manager.acquire("pngsuite\\basn0g08.png"); // evicts basn2c08 (released first)
    EXPECT_EQ(manager.getCached().count("pngsuite\\basn2c08.png"), 0u);
    EXPECT_EQ(manager.getCached().count("pngsuite\\basn6a08.png"), 1u);
    manager.SetBudget(0);
    manager.release(c);
    EXPECT_EQ(manager.getCached().count("pngsuite\\basn0g08.png"), 0u);
    manager.purgeAll();
    EXPECT_EQ(manager.GetTotalSize(), 0);

    EXPECT_EQ(CSurfaceManager::BudgetFromPhysicalMemory((uint64_t(3) << 30) + 12345), int64_t(1536) << 20);
    EXPECT_EQ(CSurfaceManager::BudgetFromPhysicalMemory(uint64_t(1) << 42), int64_t(1) << 41); // no overflow
    EXPECT_EQ(CSurfaceManager::BudgetFromPhysicalMemory(0), 0);
}

TEST_F(LoaderChain, ManagerKeepsEveryImageHeldInsideItsLimit)
{
    // 32 x 32 images: basn2c08 and basn6a08 take 4096 bytes, basn0g08 (grey) 1024.
    const std::string a = "pngsuite\\basn2c08.png", b = "pngsuite\\basn6a08.png", c = "pngsuite\\basn0g08.png";
    CSurfaceFactory factory;
    CSurfaceManager manager(&factory, &m_loaders, 1 << 20);
    manager.SetLimit(8192);
    auto sa = manager.acquire(a);
    auto sb = manager.acquire(b);
    ASSERT_TRUE(sa && sb);
    // Full with images in use: the next one is refused and says why.
    EXPECT_FALSE(manager.acquire(c));
    EXPECT_NE(manager.GetLastError().find(c + " (32x32, 0 MiB) does not fit in the 0 MiB"), std::string::npos)
        << manager.GetLastError();
    EXPECT_EQ(manager.GetTotalSize(), 8192);
    // A released image is evicted to make room, the least recently released first.
    manager.release(sa);
    manager.release(sb);
    EXPECT_EQ(manager.getCached().size(), 2u);
    auto sc = manager.acquire(c);
    ASSERT_TRUE(sc);
    EXPECT_TRUE(manager.GetLastError().empty());
    EXPECT_EQ(manager.getCached().count(a), 0u);
    EXPECT_EQ(manager.getCached().count(b), 1u);
    EXPECT_EQ(manager.GetTotalSize(), 4096 + 1024);
    // Room for a again only once b goes too.
    sa = manager.acquire(a);
    ASSERT_TRUE(sa);
    EXPECT_TRUE(manager.getCached().empty());
    EXPECT_EQ(manager.GetTotalSize(), 4096 + 1024);
    // The chain outside the manager has no gate left behind.
    CSurface big;
    EXPECT_FALSE(m_loaders.loadFile(&big, b));
    manager.release(sa);
    manager.release(sc);
}
