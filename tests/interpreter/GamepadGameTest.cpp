// Game-controller buttons through the engine program: the input script's pad
// events reach the game as the keys they stand for (A advances the text, B opens
// the right-click menu, RB held skips).
#include "common/EngineRunTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GamepadGameTest : public quorvel::test::CEngineRunTest {
protected:
    int Play(const std::string& script, const std::string& input, int frames)
    {
        Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n[SYSTEM]\nCHARSET=utf-8\n");
        Write("game/main.iet", "[font left=0 top=0 width=320 height=120 size=24 color=FFFFFF]" + script);
        Write("game/rclick.iet", "[var name=f.menu data=1][stop]");
        Write("input.txt", input);
        return RunEngine(tmp + "/game", "-savedir '" + tmp + "/save' -frames " + std::to_string(frames) + " -input '"
                                            + tmp + "/input.txt'");
    }
};

} // namespace

TEST_F(GamepadGameTest, ButtonsActAsTheirKeys)
{
    struct SCase {
        const char* input;
        const char* set;    // variables the run must set to 1
        const char* notSet; // and one it must not
    } cases[] = {
        // A is Enter: one press passes one click wait.
        {"40 pad a down\n41 pad a up\n", "f.a", "f.b"},
        // B is the right button: the menu opens instead.
        {"40 pad b down\n41 pad b up\n", "f.menu", "f.a"},
        // Unmapped buttons do nothing.
        {"40 pad x down\n41 pad x up\n42 pad back down\n43 pad back up\n", "", "f.a"},
        // RB held is Ctrl: the waits pass while it is held.
        {"5 pad rb down\n", "f.b", "f.menu"},
    };
    for (const SCase& c : cases) {
        ASSERT_EQ(Play("[rclick allow=1]一@[var name=f.a data=1]二@[var name=f.b data=1][stop]", c.input, 80), 0)
            << c.input;
        auto vars = Vars();
        if (*c.set) {
            EXPECT_EQ(vars[c.set], "1") << c.input;
        }
        EXPECT_EQ(vars.count(c.notSet), 0u) << c.input;
    }
}

TEST_F(GamepadGameTest, ReleasingRbEndsTheSkip)
{
    // The status is written only when the skip starts or ends: "0" means it
    // started with the press and ended with the release.
    ASSERT_EQ(Play("一@[var name=f.a data=1]二@[var name=f.b data=1][stop]", "5 pad rb down\n8 pad rb up\n", 80), 0);
    EXPECT_EQ(Vars()["s.status.controlskip"], "0");
}
