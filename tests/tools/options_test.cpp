// The command line: every accepted form, and one clear line for every mistake.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace headsetsim::tools_test {
namespace {

// Taking the vector by value lets a test pass a braced list directly. The views point at string
// literals, which live as long as the program, so the result may be used after the vector is gone.
// No program name goes in front: the first element is already the first real argument.
ParsedOptions parse(std::vector<std::string_view> args) { return parseOptions(args); }

TEST(OptionsTest, DefaultsAreCalmOnCom1AtRealSpeed) {
    const ParsedOptions p = parse({});
    // An empty error is how the parser reports success. The assertion ends the test here on a
    // refusal, so the options are compared only for an accepted command line.
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.scenario, Scenario::Calm);
    EXPECT_EQ(p.options.port, 1);
    EXPECT_EQ(p.options.speed, 1.0);
    EXPECT_TRUE(p.options.raw);
    EXPECT_FALSE(p.options.stopAfter);
    EXPECT_FALSE(p.options.printPath);
}

TEST(OptionsTest, ReadsEveryOption) {
    // Both ways of giving a value are mixed, `--port 7` and `--speed=12.5`, and options stand
    // before, between and after the two plain words. The first plain word must still become the
    // scenario and the second its file.
    const ParsedOptions p = parse({"--port", "7", "timeline", "--speed=12.5", "t.csv", "--seed", "42", "--blinks",
                                   "--no-raw", "--after", "9", "--duration", "60", "--loop"});
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_EQ(o.scenario, Scenario::Timeline);
    EXPECT_EQ(o.file, "t.csv");
    EXPECT_EQ(o.port, 7);
    // 12.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(o.speed, 12.5);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_TRUE(o.blinks);
    EXPECT_FALSE(o.raw);
    EXPECT_EQ(o.stopAfter, 9);
    EXPECT_EQ(o.duration, 60.0);
    EXPECT_TRUE(o.loop);

    // The default applies only when --after is absent; an explicit 5 must win over it.
    EXPECT_EQ(parse({"radio-loss"}).options.stopAfter, kDefaultRadioLossAfter);
    EXPECT_EQ(parse({"radio-loss", "--after", "5"}).options.stopAfter, 5);
    // These need command lines of their own, because --print-path is refused together with --port
    // and with --print-seconds.
    EXPECT_TRUE(parse({"--print-path", "off-head"}).options.printPath);
    EXPECT_EQ(parse({"drowsy", "--print-seconds", "10"}).options.printSeconds, 10);
    EXPECT_TRUE(parse({"--help"}).options.help);
}

TEST(OptionsTest, RefusesMistakesWithOneLine) {
    struct Case {
        // Filled from __LINE__ in each row, so that a failure inside the shared loop names the row
        // it came from.
        int line;
        std::vector<std::string_view> args;
        std::string message;  // a part of the expected error
    };
    // Port values 0 and 256 sit just outside the range 1 to 255. `--port=` followed by `3` checks
    // that an empty value after the sign counts as the value, so the 3 is not taken in its place.
    // NaN has a row because it compares false with both limits, and 1e9 is a well-formed number
    // that is merely too large.
    const Case cases[] = {
        {__LINE__, {"sleepy"}, "unknown scenario 'sleepy'"},
        {__LINE__, {"--frobnicate"}, "unknown option '--frobnicate'"},
        {__LINE__, {"-x"}, "unknown option '-x'"},
        {__LINE__, {"--port"}, "option --port needs a value"},
        {__LINE__, {"--port", "0"}, "option --port needs a whole number from 1 to 255, not '0'"},
        {__LINE__, {"--port", "256"}, "from 1 to 255"},
        {__LINE__, {"--port", "3x"}, "not '3x'"},
        {__LINE__, {"--port=", "3"}, "option --port needs a whole number"},
        {__LINE__, {"--speed", "0"}, "option --speed needs a number from 0.001 to 1000"},
        {__LINE__, {"--speed", "nan"}, "option --speed"},
        {__LINE__, {"--speed", "inf"}, "option --speed"},
        {__LINE__, {"--speed", "1e9"}, "option --speed"},
        {__LINE__, {"--seed", "-1"}, "option --seed"},
        {__LINE__, {"--after", "-3"}, "option --after"},
        {__LINE__, {"--duration", "0"}, "option --duration"},
        {__LINE__, {"--print-seconds", "0"}, "option --print-seconds"},
        {__LINE__, {"--blinks=yes"}, "option --blinks takes no value"},
        {__LINE__, {"timeline"}, "scenario timeline needs a FILE"},
        {__LINE__, {"replay", ""}, "scenario replay needs a FILE"},
        {__LINE__, {"calm", "extra.csv"}, "scenario calm takes no file, but got 'extra.csv'"},
        {__LINE__, {"timeline", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
        {__LINE__, {"--port", "2", "--print-path"}, "--port and --print-path cannot be combined"},
        {__LINE__, {"calm", "--loop"}, "--loop applies only to timeline and replay"},
        {__LINE__, {"replay", "r.bin", "--blinks"}, "--blinks does not apply to replay"},
        {__LINE__, {"replay", "r.bin", "--no-raw"}, "--no-raw does not apply to replay"},
        {__LINE__, {"replay", "r.bin", "--seed", "3"}, "--seed does not apply to replay"},
        {__LINE__, {"replay", "r.bin", "--print-seconds", "3"}, "--print-seconds does not apply to replay"},
        {__LINE__, {"--print-seconds", "3", "--print-path"}, "--print-seconds opens no port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        const ParsedOptions p = parse(c.args);
        // A mistake that is wrongly accepted fails here too, since its empty error cannot contain
        // the expected text.
        EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
        // Not even a trailing line break is allowed: the end-to-end test counts exactly one in all
        // the simulator prints as an error.
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

TEST(OptionsTest, HelpNamesEveryScenarioAndOption) {
    const std::string help = helpText();
    // The list is kept by hand, so a new scenario or option is checked only once it is added here.
    // The last entry also fixes the order of the first timeline columns.
    for (std::string_view word : {"calm",
                                  "restless",
                                  "drowsy",
                                  "contact-loss",
                                  "off-head",
                                  "radio-loss",
                                  "mains",
                                  "timeline FILE",
                                  "replay FILE",
                                  "--port",
                                  "--print-path",
                                  "--speed",
                                  "--seed",
                                  "--blinks",
                                  "--no-raw",
                                  "--after",
                                  "--duration",
                                  "--loop",
                                  "--print-seconds",
                                  "--help",
                                  "poor_signal,attention,meditation,delta"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace headsetsim::tools_test
