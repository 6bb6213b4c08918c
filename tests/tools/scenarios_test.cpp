// What each generated scenario makes the program compute, second by second.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "level_formula.h"
#include "scenarios.h"

namespace headsetsim::tools_test {
namespace {

// Generated sessions are run through the level formula and judged by averages over time windows,
// because single seconds wobble. firstSeconds draws the seconds from a seeded source, programView
// feeds their band powers in order to one LevelFormula, and mean averages a chosen result field.
// Signal quality and the headset's own scores are checked directly on the drawn seconds. Fixed
// seeds make a failure repeatable. The last tests cover scenario names and the source that plays
// back given rows.
std::vector<SecondValues> firstSeconds(Scenario scenario, int count, std::uint64_t seed = 1) {
    auto source = makeGeneratedScenario(scenario, seed);
    std::vector<SecondValues> seconds;
    // The result of next() is dereferenced unchecked, so the source must last for at least count
    // seconds.
    for (int i = 0; i < count; ++i) seconds.push_back(*source->next());
    return seconds;
}

// One formula object sees the whole session from its first second, so out[i] belongs to seconds[i]
// and may depend on the seconds before it when averaging is on.
std::vector<ProgramSecond> programView(const std::vector<SecondValues>& seconds, bool averaging4s = false) {
    LevelFormula formula(averaging4s);
    std::vector<ProgramSecond> out;
    for (const SecondValues& s : seconds) out.push_back(formula.next(s.bandPower));
    return out;
}

// Averages the half-open range from..to-1 of the int field picked by the member pointer. to must
// be greater than from and no larger than v.size(). The double sum keeps the division from
// truncating.
double mean(const std::vector<ProgramSecond>& v, int from, int to, int ProgramSecond::*field) {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += v[i].*field;
    return sum / (to - from);
}

// A poor value for the algorithm library's signal gate.
bool isPoor(int v) { return v == 25 || (v >= 29 && v != 53); }

TEST(LevelFormulaTest, ReproducesTheWorkedExample) {
    ProgramSecond s = LevelFormula().next({2500, 900, 3600, 1600, 700, 700, 300, 200});
    EXPECT_EQ(s.formula, 90);
    EXPECT_EQ(s.level100, 70);
    EXPECT_EQ(s.distraction, 19);
    EXPECT_EQ(s.sinking, 6);
    // These are close to the square roots of the powers, cut to whole numbers: 700 gives 26 and
    // 300 gives 17. Exact squares come out one lower, so 2500 gives 49 and 3600 gives 59.
    EXPECT_EQ(s.history, (std::array<int, 8>{49, 29, 59, 39, 26, 26, 17, 14}));
    // With averaging on, the very first second has no earlier ones to mix in, so the result is the
    // same 90.
    EXPECT_EQ(LevelFormula(true).next({2500, 900, 3600, 1600, 700, 700, 300, 200}).formula, 90);
}

TEST(ScenarioTest, CalmClimbsFromAbout40ToAbout90WithWobble) {
    for (std::uint64_t seed : {1u, 2u, 77u}) {
        SCOPED_TRACE(seed);
        const auto seconds = firstSeconds(Scenario::Calm, 360, seed);
        for (bool averaging4s : {false, true}) {
            SCOPED_TRACE(averaging4s ? "4 s averaging" : "1 s");
            const auto view = programView(seconds, averaging4s);
            // The first 30 seconds must average between 32 and 48, and the last 90 between 84 and
            // 96.
            EXPECT_NEAR(mean(view, 0, 30, &ProgramSecond::level100), 40, 8);
            EXPECT_NEAR(mean(view, 270, 360, &ProgramSecond::level100), 90, 6);
            // Climbs minute by minute over the first four minutes.
            for (int minute = 1; minute < 4; ++minute)
                EXPECT_LT(mean(view, (minute - 1) * 60, minute * 60, &ProgramSecond::level100),
                          mean(view, minute * 60, (minute + 1) * 60, &ProgramSecond::level100));
            EXPECT_LT(mean(view, 270, 360, &ProgramSecond::distraction), 15);
            EXPECT_LT(mean(view, 270, 360, &ProgramSecond::sinking), 5);
        }
        // Realistic wobble from one second to the next: visible, but no wild jumps on average.
        const auto view = programView(seconds);
        double change = 0;
        // 360 seconds have 359 steps between neighbours, hence the divisor below. The lower bound
        // catches a flat signal, the upper one a jumpy signal.
        for (int i = 1; i < 360; ++i) change += std::abs(view[i].level100 - view[i - 1].level100);
        EXPECT_GT(change / 359, 2.0);
        EXPECT_LT(change / 359, 12.0);
        for (const SecondValues& s : seconds) {
            EXPECT_EQ(s.poorSignal, 0);
            // Zero stands for no score, as in the contact-loss and off-head tests, so with good
            // contact the score must start at 1.
            EXPECT_GE(s.meditation, 1);
            EXPECT_LE(s.meditation, 100);
        }
    }
}

TEST(ScenarioTest, RestlessIsDistractedAndLow) {
    const auto view = programView(firstSeconds(Scenario::Restless, 300));
    EXPECT_GT(mean(view, 0, 300, &ProgramSecond::distraction), 90);
    EXPECT_LT(mean(view, 0, 300, &ProgramSecond::level100), 35);
}

TEST(ScenarioTest, DrowsySinksAfterTheFirstMinutes) {
    const auto view = programView(firstSeconds(Scenario::Drowsy, 300));
    EXPECT_LT(mean(view, 0, 60, &ProgramSecond::sinking), 25);
    // Seconds 60 to 149 are left unchecked for sinking, which leaves the change from awake to
    // drowsy free to happen anywhere in them.
    EXPECT_GT(mean(view, 150, 300, &ProgramSecond::sinking), 80);
    EXPECT_LT(mean(view, 150, 300, &ProgramSecond::level100), 35);
    // Low levels alone would also fit the restless session; the bound on distraction tells the two
    // apart.
    EXPECT_LT(mean(view, 150, 300, &ProgramSecond::distraction), 60);
}

TEST(ScenarioTest, MainsExceedsTheInterferenceLimitInEveryThreeSeconds) {
    const auto seconds = firstSeconds(Scenario::Mains, 200);
    for (std::size_t i = 2; i < seconds.size(); ++i) {
        const auto g = [&](std::size_t k) { return seconds[k].bandPower[index(Band::Gamma2)]; };
        // The sliding sum covers seconds i-2 to i, so the limit must be passed in all 198 windows,
        // not just on average.
        EXPECT_GT(g(i) + g(i - 1) + g(i - 2), 200000) << "second " << i;
    }
    // Everywhere else the calm sessions stay well clear of the limit.
    const auto calm = firstSeconds(Scenario::Calm, 300);
    // Below 40000 in a second, three calm seconds stay under 120000, well short of the 200000
    // above.
    for (const SecondValues& s : calm) EXPECT_LT(s.bandPower[index(Band::Gamma2)], 40000);
}

TEST(ScenarioTest, ContactLossPausesThenStopsThenRecovers) {
    const auto seconds = firstSeconds(Scenario::ContactLoss, 80);
    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        const int v = seconds[i].poorSignal;
        // The session has three phases: good contact, a run of poor values without a meditation
        // score, then recovery.
        if (i < kContactLossStart) {
            EXPECT_EQ(v, 0);
        } else if (i < kContactLossStart + kContactLossPoorSeconds) {
            EXPECT_TRUE(isPoor(v)) << v;
            EXPECT_EQ(seconds[i].meditation, 0);
        } else {
            // The first two seconds of recovery may still report an imperfect value as long as
            // isPoor rejects it, such as 26. After those two, the loop at the end demands exactly
            // 0.
            EXPECT_FALSE(isPoor(v)) << v;
            EXPECT_GE(seconds[i].meditation, 1);
        }
    }
    // Four poor values in a row pause the library, six more stop it.
    EXPECT_GE(kContactLossPoorSeconds, 10);
    // Perfect contact comes back for good.
    for (int i = kContactLossStart + kContactLossPoorSeconds + 2; i < 80; ++i) EXPECT_EQ(seconds[i].poorSignal, 0);
}

TEST(ScenarioTest, OffHeadReportsNoContactAndNoScores) {
    for (const SecondValues& s : firstSeconds(Scenario::OffHead, 60)) {
        EXPECT_EQ(s.poorSignal, 200);
        EXPECT_EQ(s.meditation, 0);
        EXPECT_EQ(s.attention, 0);
    }
}

TEST(ScenarioTest, SeedFixesTheSession) {
    for (Scenario scenario : {Scenario::Calm, Scenario::Restless, Scenario::Drowsy, Scenario::ContactLoss,
                              Scenario::OffHead, Scenario::RadioLoss, Scenario::Mains}) {
        SCOPED_TRACE(std::string(nameOf(scenario)));
        const auto a = firstSeconds(scenario, 120, 5);
        EXPECT_EQ(a, firstSeconds(scenario, 120, 5));
        // Off-head seconds have constant signal and scores, so there the seeds can only show in
        // the band powers.
        EXPECT_NE(a, firstSeconds(scenario, 120, 6));
        for (const SecondValues& s : a)
            for (std::int32_t p : s.bandPower) {
                EXPECT_GT(p, 0);  // a zero power would leave the program's formulas undefined
                EXPECT_LE(p, kBandPowerSignedMax);
            }
    }
}

TEST(ScenarioTest, NamesRoundTrip) {
    for (std::string_view name :
         {"calm", "restless", "drowsy", "contact-loss", "off-head", "radio-loss", "mains", "timeline", "replay"}) {
        const auto scenario = scenarioFromName(name);
        ASSERT_TRUE(scenario) << name;
        EXPECT_EQ(nameOf(*scenario), name);
    }
    // Names are matched with their case.
    EXPECT_FALSE(scenarioFromName("Calm"));
    EXPECT_FALSE(scenarioFromName(""));
}

TEST(ScenarioTest, TimelineSourcePlaysRowsThenEndsOrLoops) {
    std::vector<SecondValues> rows(3);
    // The attention values 1, 2 and 3 mark the rows, so the reads below show which row was played.
    for (int i = 0; i < 3; ++i) rows[i].attention = static_cast<std::uint8_t>(i + 1);
    auto once = makeTimelineSource(rows, false);
    auto looped = makeTimelineSource(rows, true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(once->next()->attention, i + 1);
    EXPECT_FALSE(once->next());
    // Seven reads go twice round the three rows and start a third time: 1, 2, 3, 1, 2, 3, 1.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(looped->next()->attention, i % 3 + 1);
}

}  // namespace
}  // namespace headsetsim::tools_test
