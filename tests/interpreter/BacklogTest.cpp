// The backlog in the interpreter and through the engine program: the backlog tag's
// settings and what entering and leaving the backlog does to the screen (in
// process), and games run headless that page through it with the wheel and the
// arrow keys, show pages in the backlog layer's own font or their recorded fonts,
// replay a voice from a backlog page, and read pages back through var.
#include "ScriptHarness.h"

#include "common/EngineRunTest.h"
#include "common/PngPixels.h"
#include "display/Png.h"
#include "display/QelLayer.h"
#include "display/Surface.h"
#include "text/MessageLayerSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::test::CScriptHarness;

namespace {

std::string BoxPng()
{
    CSurface s;
    EXPECT_FALSE(s.create(8, 8, SURFACE_FORMAT_RGB, false));
    s.fill(0xFF00FF00u);
    std::string out;
    EXPECT_FALSE(CPng().Encode(&s, -1, CPng::TextMap(), out).Failed());
    return out;
}

bool Visible(CScriptHarness& h, const std::string& id)
{
    auto layer = h.screen->GetRoot()->FindLayer(id);
    return layer && static_cast<IDisplayObject&>(*layer).getVisible();
}

} // namespace

TEST(Backlog, EnteringAndLeavingSwapTheCompanionAndTheHiddenLayers)
{
    CScriptHarness h({{"main.iet", "[lyc id=comp file=box.png][lyprop id=comp visible=0][lyc id=gone file=box.png]"
                                   "[backlog allow=1 messagelayer=bl layer=comp hide=gone,nosuchlayer]"
                                   "one[rp]two@[var name=f.after data=1][stop]"},
                      {"box.png", BoxPng()}},
                     "utf-8", 200, 150);
    ASSERT_FALSE(h.failedToStart);
    h.Run(5);
    ASSERT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
    // messagelayer made the layer; the current one stayed current.
    CLinkableTextRenderer* bl = h.script->GetMessageLayers()->Find("bl");
    ASSERT_NE(bl, nullptr);
    EXPECT_EQ(h.script->GetCurrentMessageLayer(), "");
    CLinkableTextRenderer* current = h.script->GetCurrentRenderer();
    ASSERT_NE(current, nullptr);

    h.input->Wheel(true);
    h.Frame(16);
    ASSERT_EQ(h.script->GetState(), STATE_BACKLOG);
    EXPECT_TRUE(Visible(h, "comp"));
    EXPECT_FALSE(Visible(h, "gone"));
    EXPECT_GT(bl->GetGlyphCount(), 0) << "the page shows in the backlog's layer";
    EXPECT_TRUE(current->AreLinksDisabled());
    EXPECT_GT(current->GetGlyphCount(), 0) << "the current page stays where it is";
    h.Frame(16);
    EXPECT_EQ(h.script->GetState(), STATE_BACKLOG) << "no input: it stays open";

    h.platform.SetKeyDown(27, true);
    h.Frame(16);
    h.platform.SetKeyDown(27, false);
    EXPECT_EQ(h.script->GetState(), STATE_CLICK_WAIT);
    EXPECT_FALSE(Visible(h, "comp"));
    EXPECT_TRUE(Visible(h, "gone"));
    EXPECT_EQ(bl->GetGlyphCount(), 0);
    EXPECT_FALSE(current->AreLinksDisabled());
    EXPECT_EQ(h.Var("f.after"), "");
}

TEST(Backlog, OpensOnlyWhenAllowedWithAPageAndItsLayer)
{
    struct Case {
        const char* script;
        bool opens;
    } cases[] = {
        {"[backlog allow=1]one[rp]two@", true},
        {"[backlog allow=1]two@", false},                  // no page yet
        {"[backlog allow=0]one[rp]two@", false},           // not allowed
        {"[backlog allow=1]one[rp backlog=0]two@", false}, // rp wrote no page
        {"[backlog allow=1][writebacklog mode=0]one[rp]two@", false},
        {"[backlog allow=1][writebacklog mode=0]one[rp backlog=1]two@", true},
        {"[backlog allow=1][font size=20][rt][rp]two@", false},       // a page of tags only
        {"[backlog allow=1]one[rp][exec command=backlog]two@", true}, // asked for by the script
        {"[backlog allow=0]one[rp][exec command=backlog]two@", true}, // a request needs no permission
    };
    for (const Case& c : cases) {
        CScriptHarness h({{"main.iet", c.script}}, "utf-8", 200, 150);
        h.Run(5);
        h.input->Wheel(true);
        h.Frame(16);
        EXPECT_EQ(h.script->GetState() == STATE_BACKLOG, c.opens) << c.script;
    }
}

namespace {

const std::string kFontTool = std::string(QUORVEL_BINARY_DIR) + "/quorvel-font";

// Games drawn in a pre-rendered face "F" (24 px) made by the font tool: the main
// message layer across the top (y 0-39) in white, the backlog's layer below it
// (y 100-139) in green.
class BacklogGameTest : public quorvel::test::CEngineRunTest {
protected:
    void MakeGame(const std::string& body, bool includeFonts = false)
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=160\n[SYSTEM]\nCHARSET=utf-8\n");
        ASSERT_TRUE(std::filesystem::exists(kFontTool)) << "build the quorvel-font target first";
        const std::string build = "'" + kFontTool + "' build 'ＭＳ ゴシック' 24 '" + tmp
                                  + "/game/F_24.rft' --text '漢0123456789' --utf8 >/dev/null";
        ASSERT_EQ(std::system(build.c_str()), 0) << build;
        Write("game/main.iet",
              std::string("[backlog allow=1 includefont=") + (includeFonts ? "1" : "0")
                  + "]\n[chgmsg id=backlog][font left=0 top=100 width=320 height=40 face=F size=24 rendered=1 "
                    "color=00FF00][/chgmsg]\n[font left=0 top=0 width=320 height=40 face=F size=24 rendered=1 "
                    "color=FFFFFF]\n"
                  + body);
    }
    int Run(int frames, const std::string& input, const std::string& extra = "")
    {
        Write("input.txt", input);
        return RunEngine(tmp + "/game", "-frames " + std::to_string(frames) + " -savedir '" + tmp + "/save' -input '"
                                            + tmp + "/input.txt' " + extra);
    }

    struct SBand {
        int lit = 0;    // pixels with any colour
        int right = -1; // rightmost lit column
        int red = 0, green = 0;
    };
    // What a shot shows in the rows [top, top + 40).
    SBand Band(const std::string& shot, int top) const
    {
        int w = 0, h = 0;
        const std::vector<uint8_t> rgb = quorvel::test::ReadPngRgb(tmp + "/" + shot, &w, &h);
        SBand band;
        EXPECT_EQ(rgb.size(), size_t(320 * 160 * 3)) << shot;
        if (rgb.size() != size_t(w) * size_t(h) * 3)
            return band;
        for (int y = top; y < top + 40 && y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                    continue;
                ++band.lit;
                band.right = std::max(band.right, x);
                // Glyph edges are the same hue, darker.
                band.red += p[0] > 0 && p[1] == 0 && p[2] == 0;
                band.green += p[1] > 0 && p[0] == 0 && p[2] == 0;
            }
        return band;
    }
    // Full-width characters a band shows, from its rightmost lit column (a character
    // advances by at most 24 px, and by more than half that).
    static int Chars(const SBand& band) { return band.right < 0 ? 0 : band.right / 24 + 1; }
};

} // namespace

TEST_F(BacklogGameTest, WheelAndArrowsPageThroughAndDownOnTheNewestPageCloses)
{
    MakeGame("漢[rp]漢漢[rp]漢漢漢[rp]漢漢漢漢@[var name=f.after data=1][wait time=100000]\n");
    ASSERT_FALSE(HasFatalFailure());
    struct Step {
        int frame;
        const char* input;
        int pageChars; // characters of the page shown in the backlog layer, 0 when closed
    } steps[] = {
        {20, "wheel up", 3},   // opens on the newest page
        {30, "key up", 2},     // one older
        {40, "wheel up", 1},   // the oldest page
        {50, "wheel up", 1},   // nothing older
        {60, "key down", 2},   // one newer
        {70, "wheel down", 3}, // the newest page
        {80, "key down", 0},   // down on the newest page closes
        {90, "wheel down", 0}, // closed: the wheel advances the text again
    };
    std::string input, shots;
    for (const Step& s : steps) {
        input += std::to_string(s.frame) + " " + s.input + "\n";
        shots += std::string(shots.empty() ? "" : ",") + std::to_string(s.frame + 5) + ":" + tmp + "/s"
                 + std::to_string(s.frame) + ".png";
    }
    ASSERT_EQ(Run(110, input, "-shot '" + shots + "'"), 0);
    for (const Step& s : steps) {
        const std::string shot = "s" + std::to_string(s.frame) + ".png";
        const SBand backlog = Band(shot, 100);
        EXPECT_EQ(Chars(backlog), s.pageChars) << "after " << s.input << " at frame " << s.frame;
        EXPECT_EQ(backlog.green, backlog.lit) << shot << ": the backlog's own green";
        EXPECT_EQ(Chars(Band(shot, 0)), 4) << shot << ": the current page stays";
    }
    EXPECT_EQ(Vars()["f.after"], "1") << "after closing, the click wait goes on\n" << Read("log.txt");
}

TEST_F(BacklogGameTest, IncludeFontDecidesWhoseFontAPageShowsIn)
{
    struct Case {
        bool includeFonts;
        int top; // the band the page shows in
        bool red;
    } cases[] = {
        {false, 100, false}, // the backlog layer's font: green, in its box
        {true, 0, true},     // the recorded font: red, in the box the page was read in
    };
    for (const Case& c : cases) {
        MakeGame("[font color=FF0000]漢漢[/font][rp]@\n", c.includeFonts);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Run(30, "20 wheel up\n", "-shot 25:'" + tmp + "/f.png'"), 0);
        const SBand shown = Band("f.png", c.top);
        const SBand other = Band("f.png", 100 - c.top);
        EXPECT_EQ(Chars(shown), 2) << c.includeFonts;
        EXPECT_EQ(other.lit, 0) << c.includeFonts;
        EXPECT_GT(c.red ? shown.red : shown.green, 100) << c.includeFonts;
        EXPECT_EQ(c.red ? shown.green : shown.red, 0) << c.includeFonts;
    }
}

TEST_F(BacklogGameTest, PagesAreKeptUpToAHundredAndOneAndReadBackThroughVar)
{
    MakeGame("[var name=f.i data=0][loop estimate=\"f.i < 102\"][var name=f.i data=\"$f.i + 1\"]"
             "[print data=$f.i][rp][/loop]\n"
             "[font color=FF0000][rp]\n"
             "[var name=f.size system=get_backlog_size]\n"
             "[var name=f.first system=get_backlog_tags page=0]\n"
             "[var name=f.last system=get_backlog_tags page=100 allfont=1]\n"
             "[var name=f.none system=get_backlog_tags page=101]\n",
             true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Run(10, ""), 0);
    auto vars = Vars();
    EXPECT_EQ(vars["f.size"], "101") << Read("log.txt");
    EXPECT_EQ(vars["f.first.size"], "1");
    // Two backslashes and a comma mark text; the dump doubles every backslash.
    EXPECT_EQ(vars["f.first.0"], "\\\\\\\\,2") << "the first page went with the 102nd";
    EXPECT_EQ(vars["f.last.size"], "2");
    EXPECT_EQ(vars["f.last.0"].rfind("font,", 0), 0u) << vars["f.last.0"];
    EXPECT_NE(vars["f.last.0"].find(",face,F,"), std::string::npos) << vars["f.last.0"];
    EXPECT_EQ(vars["f.last.1"], "\\\\\\\\,102");
    EXPECT_EQ(vars.count("f.none.size"), 0u);
}

namespace {

// 8000 Hz mono, 16 bit: a square wave of the given length.
std::string Beep(int ms)
{
    const uint32_t samples = uint32_t(8 * ms);
    std::string out = "RIFF";
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&out](uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    u32(36 + samples * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out += "data";
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        u16(uint16_t((i / 10) % 2 ? 8000 : -8000));
    return out;
}

} // namespace

TEST_F(BacklogGameTest, VoicedTextReplaysItsVoiceOnEveryClick)
{
    MakeGame("[voice id=v file=v.wav]漢漢[/voice][rp]@\n");
    ASSERT_FALSE(HasFatalFailure());
    Write("game/v.wav", Beep(100));
    // Played once when read, then from the backlog at frames 50 and 80.
    ASSERT_EQ(Run(110, "20 wheel up\n50 click 10 112\n80 click 10 112\n", "-audio-out '" + tmp + "/out.wav'"), 0);
    const std::string wav = Read("out.wav");
    ASSERT_GT(wav.size(), 44u);
    const int rate = uint8_t(wav[24]) | uint8_t(wav[25]) << 8 | uint8_t(wav[26]) << 16;
    const int channels = uint8_t(wav[22]);
    ASSERT_GT(rate, 0);
    // Starts of sound after at least 200 ms of silence.
    std::vector<double> onsets;
    double lastLoud = -1000;
    const size_t frameBytes = size_t(channels) * 2;
    for (size_t i = 44; i + frameBytes <= wav.size(); i += frameBytes) {
        const int16_t s = int16_t(uint16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8));
        const double ms = double((i - 44) / frameBytes) * 1000 / rate;
        if (std::abs(s) > 500) {
            if (ms - lastLoud > 200)
                onsets.push_back(ms);
            lastLoud = ms;
        }
    }
    ASSERT_EQ(onsets.size(), 3u) << Read("log.txt");
    EXPECT_NEAR(onsets[1], 50 * 1000.0 / 60, 100);
    EXPECT_NEAR(onsets[2], 80 * 1000.0 / 60, 100);
}
