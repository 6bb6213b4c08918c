#pragma once
// The simulator's command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scenarios.h"

namespace headsetsim {

inline constexpr int kDefaultRadioLossAfter = 30;
inline constexpr double kMaxSpeed = 1000.0;

struct Options {
    Scenario scenario = Scenario::Calm;
    std::string file;  // timeline or replay
    int port = 1;
    bool printPath = false;
    double speed = 1.0;
    std::uint64_t seed = 1;
    bool blinks = false;
    bool raw = true;
    std::optional<int> stopAfter;    // --after: seconds sent before the stream goes quiet
    std::optional<double> duration;  // --duration: seconds before the simulator exits
    bool loop = false;
    std::optional<int> printSeconds;
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // one line; empty when the command line was accepted
};

// `args` are the arguments after the program name.
ParsedOptions parseOptions(std::span<const std::string_view> args);

std::string helpText();

}  // namespace headsetsim
