// Reading modes through the engine program: auto mode, command skip, control skip,
// the right-click menu and the hidden message window. Each case is a small game run
// headless with scripted input; every mode handler appends its name to f.seq, so a
// case is judged by the handlers that ran, the variables left behind and the log.
#include "display/Png.h"
#include "display/Surface.h"

#include "common/EngineRunTest.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// A 40x20 opaque green image.
std::string BoxPng()
{
    quorvel::CSurface s;
    EXPECT_FALSE(s.create(40, 20, quorvel::SURFACE_FORMAT_RGB, false));
    s.fill(0xFF00FF00u);
    std::string out;
    EXPECT_FALSE(quorvel::CPng().Encode(&s, -1, quorvel::CPng::TextMap(), out).Failed());
    return out;
}

// Silent 16-bit stereo PCM lasting `ms` milliseconds at 44100 Hz.
std::string SilentWav(uint32_t ms)
{
    const uint32_t rate = 44100;
    return quorvel::test::EncodeTestWav(rate, 2, std::vector<int16_t>(rate * ms / 1000 * 2, 0));
}

// Registers every mode handler and runs each body once, so the bodies count as
// read and command skip passes through them.
const char* const kHandlers = "*setup\n"
                              "[setonautomodein file=h.iet label=ain call=1]"
                              "[setonautomodeout file=h.iet label=aout call=1]"
                              "[setoncommandskipin file=h.iet label=cin call=1]"
                              "[setoncommandskipout file=h.iet label=cout call=1]"
                              "[setoncontrolskipin file=h.iet label=tin call=1]"
                              "[setoncontrolskipout file=h.iet label=tout call=1]"
                              "[setonhidein file=h.iet label=hin call=1]"
                              "[setonhideout file=h.iet label=hout call=1]\n"
                              "[call label=ain][call label=aout][call label=cin][call label=cout]"
                              "[call label=tin][call label=tout][call label=hin][call label=hout]\n"
                              "[var name=f.seq data=\":\"][return]\n"
                              "*ain\n[var name=f.seq data=\"$f.seq + 'ain,'\"][return]\n"
                              "*aout\n[var name=f.seq data=\"$f.seq + 'aout,'\"][return]\n"
                              "*cin\n[var name=f.seq data=\"$f.seq + 'cin,'\"][return]\n"
                              "*cout\n[var name=f.seq data=\"$f.seq + 'cout,'\"][return]\n"
                              "*tin\n[var name=f.seq data=\"$f.seq + 'tin,'\"][return]\n"
                              "*tout\n[var name=f.seq data=\"$f.seq + 'tout,'\"][return]\n"
                              "*hin\n[var name=f.seq data=\"$f.seq + 'hin,'\"]"
                              "[var name=f.hin system=get_layer_info style=map][return]\n"
                              "*hout\n[var name=f.seq data=\"$f.seq + 'hout,'\"]"
                              "[var name=f.hout system=get_layer_info style=map][return]\n";

// The menu counts its openings and its exits through "leave".
const char* const kMenu = "[var name=f.menu data=\"$f.menu + 1\"][stop]\n"
                          "*leave\n[var name=f.left data=\"$f.left + 1\"][return]\n";

// One call deeper inside the menu: a right click there must not come back to it.
const char* const kDeepMenu = "[var name=f.menu data=\"$f.menu + 1\"][call label=sub][var name=f.back data=1][stop]\n"
                              "*sub\n[var name=f.sub data=1][stop]\n"
                              "*leave\n[var name=f.left data=\"$f.left + 1\"][return]\n";

constexpr const char* kUnset = nullptr;

struct SCase {
    const char* rule;
    const char* script; // main.iet after the handler setup
    const char* input;
    int frames;
    std::vector<std::pair<const char*, const char*>> vars; // expected values; kUnset: must not exist
    const char* part = "";                                 // part.iet, when the case calls it
    const char* menu = kMenu;                              // rclick.iet
    const char* log = "";                                  // a text the log must hold
};

class ReadingModesGameTest : public quorvel::test::CEngineRunTest {
protected:
    void Play(const SCase& c)
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", std::string("[font left=0 top=0 width=320 height=120 size=24 color=FFFFFF]"
                                           "[call file=h.iet label=setup]")
                                   + c.script);
        Write("game/h.iet", kHandlers);
        Write("game/part.iet", c.part);
        Write("game/rclick.iet", c.menu);
        Write("game/box.png", BoxPng());
        Write("game/v.wav", SilentWav(1500));
        Write("input.txt", c.input);
        // Every case starts without the system variables of the one before.
        std::error_code ec;
        std::filesystem::remove_all(tmp + "/save", ec);
        ASSERT_EQ(RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames " + std::to_string(c.frames)
                                               + " -input '" + tmp + "/input.txt'"),
                  0)
            << c.rule;
    }

    void Check(const SCase& c)
    {
        Play(c);
        auto vars = Vars();
        for (const auto& [name, value] : c.vars) {
            if (value == kUnset)
                EXPECT_EQ(vars.count(name), 0u) << c.rule << ": " << name << " = " << vars[name];
            else
                EXPECT_EQ(vars[name], value) << c.rule << ": " << name;
        }
        if (*c.log) {
            const std::string log = Read("log.txt");
            EXPECT_NE(log.find(c.log), std::string::npos) << c.rule << "\n" << log;
        }
    }
};

} // namespace

TEST_F(ReadingModesGameTest, AutoMode)
{
    const SCase cases[] = {
        {"not allowed: A and exec change nothing",
         "[var name=s.automodewait data=10][exec command=automode]one@[var name=f.a data=1][stop]",
         "20 key a\n",
         80,
         {{"f.a", kUnset}, {"s.status.automode", kUnset}, {"f.seq", ":"}}},
        {"A turns it on, lines advance after s.automodewait, stop ends it",
         "[automode allow=1][var name=s.automodewait data=10]one@[var name=f.a data=1]two@[var name=f.b data=1][stop]",
         "20 key a\n",
         100,
         {{"f.a", "1"}, {"f.b", "1"}, {"s.status.automode", "0"}, {"f.seq", ":ain,aout,"}}},
        {"the advance waits the whole of s.automodewait",
         "[automode allow=1][var name=s.automodewait data=5000]one@[var name=f.a data=1][stop]",
         "20 key a\n",
         100,
         {{"f.a", kUnset}, {"s.status.automode", "1"}, {"f.seq", ":ain,"}}},
        {"stopbystop=0 keeps it on, and its deadline passes the stop",
         "[automode allow=1 stopbystop=0][var name=s.automodewait data=10][exec command=automode]"
         "one@[var name=f.a data=1][stop][var name=f.past data=1][wait time=5000]",
         "",
         60,
         {{"f.a", "1"}, {"f.past", "1"}, {"s.status.automode", "1"}, {"f.seq", ":ain,"}}},
        {"a click ends it and does not advance",
         "[automode allow=1][var name=s.automodewait data=5000][exec command=automode]one@[var name=f.a data=1][stop]",
         "20 click 10 10\n",
         100,
         {{"f.a", kUnset}, {"s.status.automode", "0"}, {"f.seq", ":ain,aout,"}}},
        {"stopbyclick=0: a click advances and it stays on",
         "[automode allow=1 stopbyclick=0 stopbystop=0][var name=s.automodewait data=5000][exec command=automode]"
         "one@[var name=f.a data=1][stop]",
         "20 click 10 10\n",
         100,
         {{"f.a", "1"}, {"s.status.automode", "1"}, {"f.seq", ":ain,"}}},
        {"allow=0 switches it off",
         "[automode allow=1][exec command=automode][automode allow=0][var name=f.a data=1][stop]",
         "",
         40,
         {{"f.a", "1"}, {"s.status.automode", "0"}, {"f.seq", ":ain,aout,"}}},
        {"the indicator layer shows while on and hides when off",
         "[lyc id=ind file=box.png][lyprop id=ind visible=0][automode allow=1 layer=ind][exec command=automode]"
         "[var name=f.on system=get_layer_info style=map][automode allow=0]"
         "[var name=f.off system=get_layer_info style=map][stop]",
         "",
         40,
         {{"f.on.ind.visible", "1"}, {"f.off.ind.visible", "0"}}},
        {"a listed voice still playing holds the advance",
         "[automode allow=1 syncse=x,v][var name=s.automodewait data=10][exec command=automode]"
         "[voice id=v file=v.wav]one@[var name=f.a data=1][stop]",
         "",
         50,
         {{"f.a", kUnset}, {"s.status.automode", "1"}}},
        {"the held advance comes when the voice ends",
         "[automode allow=1 syncse=x,v][var name=s.automodewait data=10][exec command=automode]"
         "[voice id=v file=v.wav]one@[var name=f.a data=1][stop]",
         "",
         150,
         {{"f.a", "1"}}},
        {"a voice not listed does not hold it",
         "[automode allow=1 syncse=x][var name=s.automodewait data=10][exec command=automode]"
         "[voice id=v file=v.wav]one@[var name=f.a data=1][stop]",
         "",
         50,
         {{"f.a", "1"}}},
    };
    for (const SCase& c : cases)
        Check(c);
}

TEST_F(ReadingModesGameTest, StopByClickOffKeepsOnlyTheAdvanceInputs)
{
    // With stopbyclick=0 only left click, Enter and the advance wheel keep auto
    // mode; Down is in neither set. Every other player input still ends it.
    const struct {
        const char* input;
        const char* automode;
    } cases[] = {
        {"20 key enter\n", "1"}, {"20 wheel down\n", "1"}, {"20 key down\n", "1"},     {"20 key space\n", "0"},
        {"20 key esc\n", "0"},   {"20 key up\n", "0"},     {"20 key shift\n", "0"},    {"20 key ctrl\n", "0"},
        {"20 key a\n", "0"},     {"20 wheel up\n", "0"},   {"20 rclick 10 10\n", "0"},
    };
    for (const auto& k : cases) {
        Check({k.input,
               "[automode allow=1 stopbyclick=0 stopbystop=0][var name=s.automodewait data=5000]"
               "[exec command=automode]one@two@[stop]",
               k.input,
               60,
               {{"s.status.automode", k.automode}}});
    }
}

TEST_F(ReadingModesGameTest, Skipping)
{
    // part.iet runs twice: the second time its blocks are read.
    const SCase cases[] = {
        {"Shift: command skip passes read blocks and stops at the first unread one",
         "[call file=part.iet][call file=part.iet][var name=f.end data=1]four@[var name=f.after data=1][stop]",
         "20 click 10 10\n40 click 10 10\n60 key shift\n",
         100,
         {{"f.n", "2"}, {"f.end", "1"}, {"f.after", kUnset}, {"s.status.commandskip", "0"}, {"f.seq", ":cin,cout,"}},
         "[var name=f.n data=\"$f.n + 1\"]one@two@[return]"},
        {"exec skip twice over read blocks runs the in and then the out handler",
         "[skip allow=0][call file=part.iet][skip allow=1][call file=part.iet][var name=f.end data=1][stop]",
         "",
         40,
         {{"f.end", "1"}, {"s.status.commandskip", "0"}, {"f.seq", ":cin,cout,"}},
         "[exec command=skip][exec command=skip][return]"},
        {"command skip stays on in a stop until any input",
         "[stop]",
         "20 key shift\n40 click 10 10\n",
         60,
         {{"s.status.commandskip", "0"}, {"f.seq", ":cin,cout,"}}},
        {"Ctrl held passes click waits, also unread ones; releasing it ends control skip",
         "one@[var name=f.a data=1]two@[var name=f.b data=1][stop]",
         "20 down ctrl\n40 up ctrl\n",
         60,
         {{"f.a", "1"}, {"f.b", "1"}, {"s.status.controlskip", "0"}, {"f.seq", ":tin,tout,"}}},
        {"skip allow=0 ends control skip at once",
         "one@[skip allow=0][var name=f.c data=$s.status.controlskip]two@[var name=f.b data=1][stop]",
         "20 down ctrl\n",
         60,
         {{"f.c", "0"}, {"f.b", kUnset}, {"s.status.controlskip", "0"}, {"f.seq", ":tin,tout,"}}},
    };
    for (const SCase& c : cases)
        Check(c);
}

TEST_F(ReadingModesGameTest, RightClickMenu)
{
    const char* const wait = "[rclick allow=1]one@[var name=f.a data=1][stop]";
    const SCase cases[] = {
        {"the right button opens it", wait, "20 rclick 10 10\n", 40, {{"f.menu", "1"}, {"f.a", kUnset}}},
        {"Escape opens it", wait, "20 key esc\n", 40, {{"f.menu", "1"}}},
        {"allow=0 closes the way",
         "[rclick allow=1][rclick allow=0]one@[stop]",
         "20 rclick 10 10\n",
         40,
         {{"f.menu", kUnset}}},
        {"exec opens it at the next click wait, even when disabled",
         "[exec command=rclick][var name=f.b data=1]one@[var name=f.a data=1][stop]",
         "",
         40,
         {{"f.b", "1"}, {"f.menu", "1"}}},
        {"a right click in the menu leaves through its label and closes it",
         wait,
         "20 rclick 10 10\n40 rclick 10 10\n60 click 10 10\n",
         80,
         {{"f.menu", "1"}, {"f.left", "1"}, {"f.a", "1"}}},
        {"one call deep, the right click returns once and goes to leave",
         wait,
         "20 rclick 10 10\n40 rclick 10 10\n60 rclick 10 10\n",
         80,
         {{"f.sub", "1"}, {"f.back", kUnset}, {"f.left", "1"}, {"f.menu", "2"}},
         "",
         kDeepMenu},
        {"not opened while the menu file itself runs",
         "[rclick allow=1 file=main.iet]one@[var name=f.a data=1][stop]",
         "20 rclick 10 10\n40 click 10 10\n",
         60,
         {{"f.menu", kUnset}, {"f.a", "1"}}},
        {"a menu without leave is reported",
         wait,
         "20 rclick 10 10\n40 rclick 10 10\n",
         60,
         {{"f.menu", "1"}},
         "",
         "[var name=f.menu data=\"$f.menu + 1\"][stop]",
         "rclick.iet: ラベル leave が見つかりません。"},
        {"a menu file that cannot be opened is reported",
         "[rclick allow=1 file=nomenu.iet]one@[var name=f.a data=1][stop]",
         "20 rclick 10 10\n40 click 10 10\n",
         60,
         {{"f.a", "1"}},
         "",
         kMenu,
         "nomenu.iet: 右クリックメニューのスクリプトを開けません。"},
    };
    for (const SCase& c : cases)
        Check(c);
}

TEST_F(ReadingModesGameTest, HiddenWindow)
{
    const SCase cases[] = {
        {"Space hides the listed layers; the next input shows them and does not advance",
         "[lyc id=a file=box.png][lyc id=b file=box.png][lyc id=c file=box.png][hide allow=1 window=a,b]"
         "one@[var name=f.a data=1][stop]",
         "20 key space\n40 click 10 10\n",
         60,
         {{"f.seq", ":hin,hout,"},
          {"f.hin.a.visible", "0"},
          {"f.hin.b.visible", "0"},
          {"f.hin.c.visible", "1"},
          {"f.hout.a.visible", "1"},
          {"f.hout.b.visible", "1"},
          {"f.a", kUnset}}},
        {"Space does nothing while hiding is off", "one@[stop]", "20 key space\n", 40, {{"f.seq", ":"}}},
        {"exec hide waits for a click wait, not a timed wait",
         "[exec command=hide][wait time=50][var name=f.w data=1]one@[stop]",
         "",
         120,
         {{"f.w", "1"}, {"f.seq", ":hin,"}}},
        {"no hiding while the menu is open",
         "[rclick allow=1][hide allow=1]one@[stop]",
         "20 rclick 10 10\n40 key space\n",
         60,
         {{"f.menu", "1"}, {"f.seq", ":"}}},
    };
    for (const SCase& c : cases)
        Check(c);
}
