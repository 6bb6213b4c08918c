/*
 * Turns the command line into an Options value or a one-line error, and holds the help text.
 * Parsing runs in two stages: a loop reads each argument and checks its own range, then the
 * collected positional arguments and the combinations of options are checked. The second stage has
 * to wait for the loop, because options and scenario may come in either order. The first problem
 * found ends the parse, and the caller must look at the error before using the options.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <vector>

#include "timeline_csv.h"

namespace headsetsim {
namespace {

// Options that consume a value. A branch in parseOptions that dereferences `v` relies on its name
// being listed here; otherwise `v` would still be empty at that point.
constexpr std::array<std::string_view, 6> kValuedOptions = {"--port",  "--speed",    "--seed",
                                                            "--after", "--duration", "--print-seconds"};

// Accepts the text only if the number uses up the whole of it: "12x" stops at the x and is
// refused, as are an empty text, a leading blank or a plus sign. A number too large for the type
// is reported through `ec`, so it never wraps round.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars reads "inf" and "nan" as valid doubles. NaN must be stopped here, since it
        // compares false with both limits and would pass the range test in readNumber.
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// Formats a limit for an error message. to_chars writes no terminating zero, so the string is
// built up to the returned end; 64 characters hold the longest integer or shortest-form double
// used here.
template <typename Number>
std::string text(Number value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Returns an empty string on success and the complete error message otherwise; `out` is written
// only on success. Both limits are inclusive: "--port 255" is accepted, while "--port 300" gives
// "option --port needs a whole number from 1 to 255, not '300'".
template <typename Number>
std::string readNumber(std::string_view option, std::string_view input, Number low, Number high, Number& out) {
    const auto value = parseNumber<Number>(input);
    if (!value || *value < low || *value > high) {
        std::string range = std::is_floating_point_v<Number> ? "a number" : "a whole number";
        return "option " + std::string(option) + " needs " + range + " from " + text(low) + " to " + text(high) +
               ", not '" + std::string(input) + "'";
    }
    out = *value;
    return {};
}

}  // namespace

// Fills the defaults of Options in place, so an option that is absent keeps its default and a
// repeated one takes its last value. On an error the returned options may be half filled.
ParsedOptions parseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::vector<std::string_view> positional;
    // These record that an option was given, which its value cannot show: "--port 1" and "--seed
    // 1" equal the defaults, yet they still conflict with some modes below.
    bool seenPort = false, seenSeed = false, seenRaw = false;

    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Help wins over whatever follows it, even a bad option, but an error in an earlier
        // argument has already been returned by then.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return parsed;
        }
        if (!arg.starts_with("--")) {
            // A lone "-" counts as a positional argument. A negative number after a valued option
            // does not come through here, because value() has already consumed it.
            if (arg.starts_with("-") && arg.size() > 1)
                return fail("unknown option '" + std::string(arg) + "' (see --help)");
            positional.push_back(arg);
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Splits at the first '=', so "--port=7" gives the name "--port" and the value "7". With
        // "--port=" the value is present but empty, and parseNumber then refuses it.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Taking the next argument advances the loop's own index, so that argument is not parsed
        // again as an option. It is taken whatever it looks like: "--port --loop" reports '--loop'
        // as a bad port number.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto flag = [&](bool& target) -> std::string {
            if (inlineValue) return "option " + std::string(name) + " takes no value";
            target = true;
            return {};
        };

        std::string problem;
        std::optional<std::string_view> v;
        // The value is fetched once, ahead of the chain, so the numeric branches can dereference
        // `v` without a check of their own.
        if (std::find(kValuedOptions.begin(), kValuedOptions.end(), name) != kValuedOptions.end()) {
            v = value();
            if (!v) return fail("option " + std::string(name) + " needs a value");
        }
        if (name == "--port") {
            seenPort = true;
            problem = readNumber<int>(name, *v, 1, 255, o.port);
        } else if (name == "--speed") {
            problem = readNumber<double>(name, *v, 0.001, kMaxSpeed, o.speed);
        } else if (name == "--seed") {
            seenSeed = true;
            problem = readNumber<std::uint64_t>(name, *v, 0, UINT64_MAX, o.seed);
        } else if (name == "--after") {
            // readNumber needs a plain int to write to, while the option is an optional. If the
            // number is bad, the 0 stored below does no harm, as the parse fails at the end of
            // this pass.
            int seconds = 0;
            problem = readNumber<int>(name, *v, 0, 10000000, seconds);
            o.stopAfter = seconds;
        } else if (name == "--duration") {
            double seconds = 0;
            problem = readNumber<double>(name, *v, 0.001, 1e7, seconds);
            o.duration = seconds;
        } else if (name == "--print-seconds") {
            int seconds = 0;
            problem = readNumber<int>(name, *v, 1, static_cast<int>(kMaxTimelineRows), seconds);
            o.printSeconds = seconds;
        } else if (name == "--print-path") {
            problem = flag(o.printPath);
        } else if (name == "--blinks") {
            problem = flag(o.blinks);
        } else if (name == "--no-raw") {
            // flag() can only set its target to true, so the negative option goes through a local
            // and is inverted.
            bool noRaw = false;
            problem = flag(noRaw);
            o.raw = !noRaw;
            seenRaw = true;
        } else if (name == "--loop") {
            problem = flag(o.loop);
        } else {
            return fail("unknown option '" + std::string(name) + "' (see --help)");
        }
        if (!problem.empty()) return fail(problem);
    }

    // The first positional argument names the scenario and the second its file. With none, the
    // default scenario stays and the checks below still apply to it.
    if (!positional.empty()) {
        const auto scenario = scenarioFromName(positional[0]);
        if (!scenario) return fail("unknown scenario '" + std::string(positional[0]) + "' (see --help)");
        o.scenario = *scenario;
    }
    const std::string scenarioName(nameOf(o.scenario));
    if (takesFile(o.scenario)) {
        if (positional.size() < 2) return fail("scenario " + scenarioName + " needs a FILE");
        o.file = positional[1];
        // An argument can be present but empty, for example a quoted shell variable that is unset,
        // and it is refused like a missing one.
        if (o.file.empty()) return fail("scenario " + scenarioName + " needs a FILE");
    } else if (positional.size() > 1) {
        return fail("scenario " + scenarioName + " takes no file, but got '" + std::string(positional[1]) + "'");
    }
    // Only scenarios with a file get this far with more than two arguments; the others have
    // already failed on their second one.
    if (positional.size() > 2) return fail("unexpected argument '" + std::string(positional[2]) + "'");

    if (o.printPath && seenPort) return fail("--port and --print-path cannot be combined");
    if (o.loop && !takesFile(o.scenario)) return fail("--loop applies only to timeline and replay");
    if (o.scenario == Scenario::Replay) {
        if (o.blinks) return fail("--blinks does not apply to replay (it sends the recorded bytes as they are)");
        if (seenRaw) return fail("--no-raw does not apply to replay (it sends the recorded bytes as they are)");
        if (seenSeed) return fail("--seed does not apply to replay (it sends the recorded bytes as they are)");
        if (o.printSeconds)
            return fail("--print-seconds does not apply to replay (a recording has no per-second values)");
    }
    if (o.printSeconds && (o.printPath || seenPort))
        return fail("--print-seconds opens no port; drop --port/--print-path");
    // Applied last so that an explicit --after wins. The test asks whether a value is present, not
    // whether it is non-zero, so "--after 0" stays 0 instead of becoming 30.
    if (o.scenario == Scenario::RadioLoss && !o.stopAfter) o.stopAfter = kDefaultRadioLossAfter;
    return parsed;
}

// The limits and defaults in this text are typed by hand. Changing a range in parseOptions,
// kMaxSpeed or kDefaultRadioLossAfter means changing the matching line here too.
std::string helpText() {
    return R"(Usage: headset-sim [options] [SCENARIO [FILE]]

Plays an EEG headset at the far end of a serial link: opens a pseudo-terminal and makes it reachable as
port COMn through the port map (the link ports/COMn in the current directory), then streams the headset's
packets at the real pace until interrupted (Ctrl-C, SIGTERM), removing the link on exit.

Stream: 512 raw samples a second (one row 0x80 per packet, two bytes big-endian signed), and after the
last sample of each second one packet with poor signal (0x02), the eight band powers Delta, Theta, Alpha1,
Alpha2, Beta1, Beta2, Gamma1, Gamma2 (0x83, three bytes big-endian each), attention (0x04) and meditation
(0x05). The raw samples are sums of sinusoids in each band, sized from that second's powers, plus noise.
While nobody reads the port, what does not fit in the terminal's buffer is dropped (whole packets), as a
radio link drops it; the reader starts afresh when it opens the port. The port may be closed and opened
again any number of times.

Scenarios (the generated ones depend only on --seed and never end):
  calm           good contact; the program's level climbs from about 40 to about 90 over four minutes,
                 with second-to-second wobble (default)
  restless       beta-heavy: level around 25, distraction high, beta bursts
  drowsy         settled at first, then from minute 1 to 2.5 slides into the sinking pattern (slow waves,
                 little alpha2) and stays drowsy in slow waves
  contact-loss   like calm, but seconds 30 to 43 have poor signal (51 to 200): the algorithm library pauses
                 at the fourth poor value and stops at the tenth; medium (26) for two seconds, then good
  off-head       poor signal 200, attention and meditation 0, noisy band powers
  radio-loss     like calm, then the stream stops after --after seconds (default 30); the port stays open
  mains          like calm, with every Gamma2 power between 75000 and 140000 (any three seconds exceed the
                 program's mains-interference limit of 200000)
  timeline FILE  one second per CSV row (see below); stops sending after the last row unless --loop
  replay FILE    sends the file's bytes as they are, at 5760 bytes a second (57600 baud, 8N1)

Options:
  --port N           link ports/COMN (1 to 255, default 1). A link held by another running simulator, a
                     link to anything outside /dev/pts/, or a file there makes the port taken (error); a
                     link left behind by a simulator that died is replaced
  --print-path       create no link; print the pseudo-terminal's path on standard output instead
  --speed X          run the timeline X times faster than real time (0.001 to 1000, default 1)
  --seed N           random seed of the generated scenarios and the raw signal (default 1)
  --blinks           add an eye blink to the raw samples every 3 to 8 seconds
  --no-raw           send only the once-a-second packets (lighter for very fast runs)
  --after S          send S seconds, then go quiet with the port still open (radio loss)
  --duration S       exit after S seconds of the timeline
  --loop             play the timeline or recording again from the start after its end
  --print-seconds N  print the first N seconds of the scenario as timeline CSV on standard output and
                     exit, opening no port
  --help             show this text

Timeline CSV: one row per second,
  poor_signal,attention,meditation,delta,theta,alpha1,alpha2,beta1,beta2,gamma1,gamma2
whole numbers separated by commas, blanks around them allowed; poor_signal, attention and meditation 0 to
255, band powers -8388608 to 16777215 (sent as 24 bits: negative values as two's complement, and a
receiver that reads the field as signed sees values from 8388608 up as negative). Empty lines and lines
starting with # are ignored; the header line above (any letter case) may come first. LF or CRLF line ends.

Exit status: 0 after an interrupt or --duration, 1 when the simulator cannot run (file, port), 2 for a
bad command line. Every error is one line on standard error.
)";
}

}  // namespace headsetsim
