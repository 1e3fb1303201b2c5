/*
 * Checks each easing curve against an independent normalised evaluation, and the mapping from
 * names to curve indices. It also drives TTween, CTweenQueue and the CTweenRegistry singleton by
 * passing explicit times to update, recording each value the tween hands to its setter. The update
 * results show when a tween, queue or tick has finished, and completion callbacks are counted. The
 * registry test clears the singleton first and destroys it at the end, because its state outlives
 * a single test.
 */
#include "display/Easing.h"
#include "display/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace quorvel;

namespace {

// The curves again, in their normalised form f(x) on [0, 1] with value b + c·f(t/d):
// an independent evaluation, so a slip in either form shows up as a mismatch.
double OutBounce(double x)
{
    // Four parabola pieces with breakpoints at 1, 2 and 2.5 over 2.75. At x = 1 the last piece
    // gives 7.5625 × (0.375 / 2.75)² + 0.984375 = 0.015625 + 0.984375 = 1, and x = 0 gives 0.
    const double n1 = 7.5625, d1 = 2.75;
    if (x < 1 / d1)
        return n1 * x * x;
    if (x < 2 / d1) {
        x -= 1.5 / d1;
        return n1 * x * x + 0.75;
    }
    if (x < 2.5 / d1) {
        x -= 2.25 / d1;
        return n1 * x * x + 0.9375;
    }
    x -= 2.625 / d1;
    return n1 * x * x + 0.984375;
}

// Maps an ease index to f(x) with f(0) = 0 and f(1) = 1. Indices 1 to 30 run in, out and in-out
// for quad, cubic, quart, quint, expo, circ, sine, back, elastic and bounce; 0 and any other index
// are linear.
double Normalised(int ease, double x)
{
    // s is the back overshoot, s2 the larger overshoot of in-out back; c4 and c5 set the elastic
    // periods.
    const double pi = M_PI, s = 1.70158, s2 = s * 1.525;
    const double c4 = 2 * pi / 3, c5 = 2 * pi / 4.5;
    switch (ease) {
    case 1:
        return x * x;
    case 2:
        return 1 - (1 - x) * (1 - x);
    case 3:
        return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
    case 4:
        return x * x * x;
    case 5:
        return 1 - std::pow(1 - x, 3);
    case 6:
        return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
    case 7:
        return std::pow(x, 4);
    case 8:
        return 1 - std::pow(1 - x, 4);
    case 9:
        return x < 0.5 ? 8 * std::pow(x, 4) : 1 - std::pow(-2 * x + 2, 4) / 2;
    case 10:
        return std::pow(x, 5);
    case 11:
        return 1 - std::pow(1 - x, 5);
    case 12:
        return x < 0.5 ? 16 * std::pow(x, 5) : 1 - std::pow(-2 * x + 2, 5) / 2;
    case 13:
        // The exponential forms pin their endpoints, since 2^(10x − 10) is 2^−10 rather than 0 at
        // x = 0.
        return x == 0 ? 0 : std::pow(2, 10 * x - 10);
    case 14:
        return x == 1 ? 1 : 1 - std::pow(2, -10 * x);
    case 15:
        return x == 0 ? 0 : x == 1 ? 1 : x < 0.5 ? std::pow(2, 20 * x - 10) / 2 : (2 - std::pow(2, -20 * x + 10)) / 2;
    case 16:
        return 1 - std::sqrt(1 - x * x);
    case 17:
        return std::sqrt(1 - std::pow(x - 1, 2));
    case 18:
        return x < 0.5 ? (1 - std::sqrt(1 - std::pow(2 * x, 2))) / 2 : (std::sqrt(1 - std::pow(-2 * x + 2, 2)) + 1) / 2;
    case 19:
        return 1 - std::cos(x * pi / 2);
    case 20:
        return std::sin(x * pi / 2);
    case 21:
        return -(std::cos(pi * x) - 1) / 2;
    case 22:
        return (s + 1) * x * x * x - s * x * x;
    case 23:
        return 1 + (s + 1) * std::pow(x - 1, 3) + s * std::pow(x - 1, 2);
    case 24:
        return x < 0.5 ? (std::pow(2 * x, 2) * ((s2 + 1) * 2 * x - s2)) / 2
                       : (std::pow(2 * x - 2, 2) * ((s2 + 1) * (x * 2 - 2) + s2) + 2) / 2;
    case 25:
        return x == 0 ? 0 : x == 1 ? 1 : -std::pow(2, 10 * x - 10) * std::sin((x * 10 - 10.75) * c4);
    case 26:
        return x == 0 ? 0 : x == 1 ? 1 : std::pow(2, -10 * x) * std::sin((x * 10 - 0.75) * c4) + 1;
    case 27:
        return x == 0    ? 0
               : x == 1  ? 1
               : x < 0.5 ? -(std::pow(2, 20 * x - 10) * std::sin((20 * x - 11.125) * c5)) / 2
                         : (std::pow(2, -20 * x + 10) * std::sin((20 * x - 11.125) * c5)) / 2 + 1;
    case 28:
        // In-bounce mirrors out-bounce: 1 − f(1 − x).
        return 1 - OutBounce(1 - x);
    case 29:
        return OutBounce(x);
    case 30:
        return x < 0.5 ? (1 - OutBounce(1 - 2 * x)) / 2 : (1 + OutBounce(2 * x - 1)) / 2;
    default:
        return x;
    }
}

} // namespace

// Samples each curve at quarters of d over four ranges, including negative changes. The tolerance
// scales with |c|: for c = −1000 it is 0.02.
TEST(Easing, EveryCurveMatchesItsNormalisedForm)
{
    struct Range {
        double b, c, d;
    };
    const Range ranges[] = {{0, 100, 1000}, {50, -200, 400}, {-30, 255, 250}, {1000, -1000, 3000}};
    for (int ease = 0; ease < EASE_COUNT; ++ease) {
        for (const Range& r : ranges) {
            for (double q : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                double t = r.d * q;
                double expected = r.b + r.c * Normalised(ease, q);
                double actual = Ease(ease, t, r.b, r.c, r.d);
                // The engine's constants are float-rounded; allow for that, no more.
                EXPECT_NEAR(actual, expected, 2e-5 * std::max(1.0, std::abs(r.c)))
                    << "ease " << ease << " t " << t << " b " << r.b << " c " << r.c << " d " << r.d;
            }
        }
    }
}

TEST(Easing, NamesAndUnknownNames)
{
    EXPECT_EQ(EaseFromName("easein_quad"), 1);
    EXPECT_EQ(EaseFromName("easeinout_bounce"), 30);
    EXPECT_EQ(EaseFromName("easeout_elastic"), 26);
    // Unknown and empty names fall back to linear rather than failing.
    EXPECT_EQ(EaseFromName("bogus"), EASE_LINEAR);
    EXPECT_EQ(EaseFromName(""), EASE_LINEAR);
}

namespace {

// Collects each value a tween sets; Last gives −99999 when nothing was set, so a missing call
// fails the checks.
struct Recorder {
    std::vector<int> values;
    std::function<void(int)> Setter()
    {
        // The setter captures this, so the Recorder must outlive every tween holding it.
        return [this](int v) { values.push_back(v); };
    }
    int Last() const { return values.empty() ? -99999 : values.back(); }
};

} // namespace

// With zero duration the first update shows from and is not done; the next shows to and reports
// the end.
TEST(Tween, ZeroDurationShowsFromThenTo)
{
    Recorder r;
    TTween<int> tween(r.Setter(), 10, 20, 0);
    EXPECT_FALSE(tween.update(1000));
    EXPECT_EQ(r.Last(), 10);
    EXPECT_TRUE(tween.update(1016));
    EXPECT_EQ(r.Last(), 20);
}

// The delay counts from the first update at 1000, so motion starts at 1500. At 1550 the value is
// 50/1000 of −10, which is −0.5 and truncates to 0; at 1600 it is −1.
TEST(Tween, DelayHoldsFromAndValuesTruncateTowardZero)
{
    Recorder r;
    TTween<int> tween(r.Setter(), 0, -10, 1000, 500);
    tween.update(1000);
    tween.update(1499);
    tween.update(1500);
    EXPECT_EQ(r.values, (std::vector<int>{0, 0, 0}));
    tween.update(1550); // -0.5 truncates to 0, not -1
    EXPECT_EQ(r.Last(), 0);
    tween.update(1590); // -0.9
    EXPECT_EQ(r.Last(), 0);
    tween.update(1600);
    EXPECT_EQ(r.Last(), -1);
    EXPECT_TRUE(tween.update(2500));
    EXPECT_EQ(r.Last(), -10);
}

// Three runs of 100: 1000–1100, 1100–1200 and 1200–1300. Each run restarts at from, so its
// midpoint is 50, and the completion fires once, at the end of the last run.
TEST(Tween, RepeatTwicePlaysThreeTimes)
{
    Recorder r;
    int completions = 0;
    TTween<int> tween(r.Setter(), 0, 100, 100);
    tween.SetRepeat(2);
    tween.SetCompletion([&] { ++completions; });
    tween.update(1000);
    EXPECT_FALSE(tween.update(1100)); // end of run 1
    EXPECT_FALSE(tween.update(1150)); // run 2 restarted at from
    EXPECT_EQ(r.Last(), 50);
    EXPECT_FALSE(tween.update(1200));
    EXPECT_FALSE(tween.update(1250));
    EXPECT_EQ(r.Last(), 50);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(tween.update(1300));
    EXPECT_EQ(r.Last(), 100);
    EXPECT_EQ(completions, 1);
}

// Yoyo 1 plays forward and then reversed, ending at from. With endless yoyo, complete sets the
// creation target 100 even mid-reverse, and the next update reports done.
TEST(Tween, YoyoEndsAtFromAndCompleteUsesCreationTarget)
{
    Recorder r;
    TTween<int> tween(r.Setter(), 0, 100, 100);
    tween.SetYoyo(1);
    tween.update(1000);
    EXPECT_FALSE(tween.update(1100));
    EXPECT_TRUE(tween.IsReversed());
    tween.update(1150);
    EXPECT_EQ(r.Last(), 50);
    EXPECT_TRUE(tween.update(1200));
    EXPECT_EQ(r.Last(), 0);

    Recorder r2;
    TTween<int> endless(r2.Setter(), 0, 100, 100);
    endless.SetYoyo(-1);
    endless.update(1000);
    endless.update(1100);
    endless.update(1150); // reversed phase
    ASSERT_TRUE(endless.IsReversed());
    endless.complete();
    EXPECT_EQ(r2.Last(), 100);
    EXPECT_TRUE(endless.update(1200));
}

// stop leaves the last value, ends the tween without its completion, and a later complete sets
// nothing.
TEST(Tween, StopLeavesPropertyAndSkipsCompletion)
{
    Recorder r;
    bool completed = false;
    TTween<int> tween(r.Setter(), 0, 100, 100);
    tween.SetCompletion([&] { completed = true; });
    tween.update(1000);
    tween.stop();
    EXPECT_TRUE(tween.update(1050));
    EXPECT_EQ(r.values.size(), 1u);
    EXPECT_FALSE(completed);
    tween.complete(); // nothing on a finished tween
    EXPECT_EQ(r.values.size(), 1u);
}

// The second tween starts when the first ends at 1100 and waits its delay of 50, so at 1200 it is
// halfway (5) and it ends at 1250.
TEST(Tween, QueuePlaysInOrderWithDelaysFromPreviousEnd)
{
    Recorder a, b;
    CTweenQueue queue;
    queue.Push(std::make_unique<TTween<int>>(a.Setter(), 0, 10, 100));
    queue.Push(std::make_unique<TTween<int>>(b.Setter(), 0, 10, 100, 50));
    EXPECT_FALSE(queue.update(1000));
    EXPECT_FALSE(queue.update(1100)); // first ends; second starts at once, delayed 50
    EXPECT_EQ(a.Last(), 10);
    EXPECT_EQ(b.Last(), 0);
    EXPECT_FALSE(queue.update(1150));
    EXPECT_EQ(b.Last(), 0);
    EXPECT_FALSE(queue.update(1200));
    EXPECT_EQ(b.Last(), 5);
    EXPECT_TRUE(queue.update(1250));
    EXPECT_EQ(b.Last(), 10);
}

TEST(TweenRegistry, TickRemovesFinishedAndHandlesCountUp)
{
    // The registry is a shared singleton, so it is cleared first; handles count up by one.
    CTweenRegistry& reg = CTweenRegistry::Instance();
    reg.clear();
    Recorder r;
    int h1 = reg.RegisterTween(std::make_unique<TTween<int>>(r.Setter(), 0, 10, 100));
    int h2 = reg.RegisterTween(std::make_unique<TTween<int>>(r.Setter(), 0, 10, 100));
    EXPECT_EQ(h2, h1 + 1);
    reg.tick(1000);
    EXPECT_TRUE(reg.isLive(h1));
    // A stopped tween stays live until the next tick removes it.
    reg.stopHandle(h2);
    EXPECT_TRUE(reg.isLive(h2)); // removed at the next tick
    reg.tick(1050);
    EXPECT_FALSE(reg.isLive(h2));
    reg.completeHandle(h1);
    EXPECT_EQ(r.Last(), 10);
    reg.tick(1060);
    EXPECT_EQ(reg.size(), 0u);
    // A completion that registers a new tween during the tick is safe.
    int inner = -1;
    // With zero duration, the tween's first tick shows from and its second finishes it. Its
    // completion then registers a new tween during tick 2010, and that tween must be live after
    // the tick.
    auto* t = new TTween<int>(r.Setter(), 0, 1, 0);
    t->SetCompletion([&] { inner = reg.RegisterTween(std::make_unique<TTween<int>>(r.Setter(), 0, 1, 10)); });
    reg.RegisterTween(std::unique_ptr<ITween>(t));
    reg.tick(2000);
    reg.tick(2010);
    EXPECT_TRUE(reg.isLive(inner));
    CTweenRegistry::Destroy();
}
