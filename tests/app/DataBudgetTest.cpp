// What game data can ask of memory, run through the engine program: a screen past
// the largest size is refused at start (exit status 1, the reason on standard
// error) without memory of its size; a scene of twelve 8192 x 8192 images (tiny
// solid-colour files) stays inside the image budget and says what did not fit; an
// image past the largest size is refused by name; extreme sizes of the window and
// of a text-entry box end cleanly (these runs matter most under the sanitizers).
#include "common/EngineRunTest.h"
#include "common/TestMedia.h"

#include "base/Limits.h"
#include "display/Png.h"
#include "display/Surface.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quorvel::ISurface;
using quorvel::test::CEngineRunTest;

// A surface whose every row is the same row of one colour: the PNG writer encodes
// a huge solid image from it without the test holding the image.
class CSolidRows : public ISurface {
public:
    CSolidRows(int32_t width, int32_t height, uint32_t colour)
        : m_width(width), m_height(height), m_row(static_cast<size_t>(width), colour)
    {
    }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    bool create(int32_t, int32_t, int32_t, bool) override { return true; }
    int32_t getFormat() const override { return quorvel::SURFACE_FORMAT_RGB; }
    int32_t getBytesPerPixel() const override { return 4; }
    int32_t getPitch() const override { return m_width * 4; }
    int32_t getByteSize() const override { return getPitch() * m_height; }
    void lock() override {}
    void unlock() override {}
    uint8_t* getRow(int32_t) override { return reinterpret_cast<uint8_t*>(m_row.data()); }
    const uint8_t* ReadRow(int32_t) const override { return reinterpret_cast<const uint8_t*>(m_row.data()); }
    uint64_t GetGeneration() const override { return 1; }
    uint32_t getPixel(const quorvel::IPoint&) override { return m_row[0]; }
    void fill(uint32_t) override {}
    void clear() override {}
    void prepare() override {}

private:
    int32_t m_width;
    int32_t m_height;
    std::vector<uint32_t> m_row;
};

std::string SolidPng(int32_t width, int32_t height, uint32_t colour)
{
    CSolidRows rows(width, height, colour);
    std::string out;
    EXPECT_FALSE(quorvel::CPng().Encode(&rows, 9, quorvel::CPng::TextMap(), out).Failed());
    return out;
}

class DataBudget : public CEngineRunTest {
protected:
    using SRun = SMeasuredRun;
    SRun Run(const std::string& args) const { return RunMeasured(args); }

    void Game(const std::string& ini, const std::string& script) const
    {
        Write("game/system.ini", ini + "[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", script);
    }
};

// The engine's own memory with a small screen, fonts and libraries loaded, is
// well under this; a screen of the refused sizes would need gigabytes.
constexpr long kSmallRunKb = 300L * 1024;

} // namespace

TEST_F(DataBudget, ScreenSizesPastTheLargestAreRefusedAtStart)
{
    struct Case {
        const char* width;
        const char* height;
        int status;
    } cases[] = {
        {"46341", "46341", 1},           // 8.4 GB of frame buffer were it made
        {"2147483647", "2147483647", 1}, // sums with the window frame would overflow
        {"8193", "600", 1},
        {"800", "8193", 1},
        {"8192", "600", 0}, // the largest side itself is accepted
        {"-5", "600", 1},   // a negative side makes no window
    };
    for (const Case& c : cases) {
        const std::string size = std::string(c.width) + "x" + c.height;
        Game(std::string("[WINDOW]\nWIDTH=") + c.width + "\nHEIGHT=" + c.height + "\n", "[var name=f.ran data=1]\n");
        const SRun run = Run("-frames 3");
        EXPECT_EQ(run.status, c.status) << size << "\n" << run.err;
        EXPECT_LT(run.peakRssKb, kSmallRunKb) << size;
        if (c.width[0] == '-') {
            EXPECT_NE(run.err.find("quorvel: cannot start: the window of client size -5x600 cannot be created"),
                      std::string::npos)
                << run.err;
        } else if (c.status == 1) {
            const std::string why = "the screen size " + size + " of system.ini is larger than the largest screen, "
                                    + std::to_string(quorvel::kMaxScreenDimension) + "x"
                                    + std::to_string(quorvel::kMaxScreenDimension);
            EXPECT_NE(run.err.find("quorvel: cannot start: " + why), std::string::npos) << run.err;
            EXPECT_NE(Read("log.txt").find(why), std::string::npos) << size;
            EXPECT_EQ(Vars().count("f.ran"), 0u) << size;
        } else {
            EXPECT_EQ(Vars()["f.ran"], "1") << size;
        }
    }
}

TEST_F(DataBudget, AScreenWithoutASizeCoversTheDesktopAndSaysSo)
{
    for (const char* size : {"WIDTH=0\nHEIGHT=0\n", "WIDTH=0\nHEIGHT=300\n"}) {
        Game(std::string("[WINDOW]\n") + size, "[var name=f.ran data=1]\n");
        const SRun run = Run("-frames 3");
        EXPECT_EQ(run.status, 0) << size << run.err;
        const std::string log = Read("log.txt");
        EXPECT_NE(log.find("the game gives no screen size"), std::string::npos) << log;
        EXPECT_EQ(log.find("larger than the desktop"), std::string::npos) << log;
        EXPECT_EQ(Vars()["f.ran"], "1") << size;
    }
}

TEST_F(DataBudget, TwelveHugeImagesStayInsideTheImageBudget)
{
    // One 8192 x 8192 solid image (256 MiB decoded, a few hundred kilobytes on
    // disk) under twelve names, each on a layer of its own.
    const std::string png = SolidPng(quorvel::kMaxImageDimension, quorvel::kMaxImageDimension, 0xFF2040C0u);
    ASSERT_LT(png.size(), 2u << 20);
    std::string script;
    for (int i = 1; i <= 12; ++i) {
        Write("game/big" + std::to_string(i) + ".png", png);
        script += "[lyc id=" + std::to_string(i) + " file=big" + std::to_string(i) + ".png]\n";
    }
    Game("[WINDOW]\nWIDTH=320\nHEIGHT=240\n", script + "[flip]\n[var name=f.after data=1]\n");
    const SRun run = Run("-frames 4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Vars()["f.after"], "1");
    // The budget, plus the engine itself (see kSmallRunKb) and slack.
    const long boundKb = static_cast<long>(quorvel::kImageSurfaceBudgetBytes >> 10) + kSmallRunKb;
    EXPECT_LT(run.peakRssKb, boundKb);
    // Two images fill the budget; each of the other ten is named once as not loaded.
    const std::string log = Read("log.txt");
    const int64_t fits = quorvel::kImageSurfaceBudgetBytes / (int64_t(256) << 20);
    for (int i = 1; i <= 12; ++i) {
        const std::string line = "[lyc file=\"big" + std::to_string(i) + ".png\"] big" + std::to_string(i)
                                 + ".png (8192x8192, 256 MiB) does not fit in the "
                                 + std::to_string(quorvel::kImageSurfaceBudgetBytes >> 20) + " MiB";
        const size_t at = log.find(line);
        EXPECT_EQ(at != std::string::npos, i > fits) << i << "\n" << log;
        if (at != std::string::npos) {
            EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged twice: " << i;
        }
    }
}

TEST_F(DataBudget, AnImagePastTheLargestSideIsRefusedByName)
{
    const int32_t wide = quorvel::kMaxImageDimension + 1;
    Write("game/wide.png", SolidPng(wide, 2, 0xFF000000u));
    Write("game/wide.jpg", quorvel::test::EncodeTestJpeg(wide, 1, 1, JCS_GRAYSCALE, [](int, int, int) { return 0; }));
    Write("game/edge.png", SolidPng(quorvel::kMaxImageDimension, 2, 0xFF000000u));
    Game("[WINDOW]\nWIDTH=320\nHEIGHT=240\n",
         "[lyc id=a file=wide.png]\n[lyc id=b file=wide.jpg]\n[lyc id=c file=edge.png]\n[flip]\n"
         "[var name=f.after data=1]\n");
    const SRun run = Run("-frames 3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Vars()["f.after"], "1");
    const std::string log = Read("log.txt");
    for (const char* name : {"wide.png", "wide.jpg"}) {
        const std::string size = std::to_string(wide) + (std::string(name) == "wide.png" ? "x2" : "x1");
        EXPECT_NE(log.find(std::string("[lyc file=\"") + name + "\"] " + name + " is " + size
                           + ", larger than the largest image, 8192x8192; it is not loaded"),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(log.find("[lyc file=\"edge.png\"]"), std::string::npos) << log;
}

TEST_F(DataBudget, AnEntryBoxAtTheEndsOfTheRangeIsRefusedCleanly)
{
    const char* boxes[] = {
        "left=2147483647 top=2147483647 width=2147483647 height=2147483647",
        "left=-2147483648 top=-2147483648 width=2147483647 height=30",
        "left=99999999999 top=0 width=-2147483648 height=-99999999999",
    };
    for (const char* box : boxes) {
        Game("[WINDOW]\nWIDTH=320\nHEIGHT=240\n",
             std::string("[ime varname=f.name default=kept type=field ") + box + "]\n[var name=f.after data=1]\n");
        const SRun run = Run("-frames 3");
        ASSERT_EQ(run.status, 0) << box << "\n" << run.err;
        auto vars = Vars();
        EXPECT_EQ(vars["f.name"], "kept") << box;
        EXPECT_EQ(vars["f.after"], "1") << box;
        EXPECT_NE(Read("log.txt").find("cannot be made"), std::string::npos) << box;
    }
}
