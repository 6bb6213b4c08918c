#pragma once
// The named sessions the simulator can play: each is a source of one SecondValues per second.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "second_values.h"

namespace headsetsim {

class SecondSource {
public:
    virtual ~SecondSource() = default;
    // The values of the next second, or nothing once the source has no more.
    virtual std::optional<SecondValues> next() = 0;
};

enum class Scenario { Calm, Restless, Drowsy, ContactLoss, OffHead, RadioLoss, Mains, Timeline, Replay };

std::optional<Scenario> scenarioFromName(std::string_view name);
std::string_view nameOf(Scenario scenario);
// Timeline and replay read a file; the others are generated.
bool takesFile(Scenario scenario);

// Contact-loss timing: good contact until this second, then this many poor values, then good again.
inline constexpr int kContactLossStart = 30;
inline constexpr int kContactLossPoorSeconds = 14;

// A generated scenario (not Timeline or Replay). The same seed always gives the same seconds. Generated
// scenarios never end.
std::unique_ptr<SecondSource> makeGeneratedScenario(Scenario scenario, std::uint64_t seed);

// Plays `rows` in order, from the start again after the last one when `loop` is set. `rows` is not empty.
std::unique_ptr<SecondSource> makeTimelineSource(std::vector<SecondValues> rows, bool loop);

}  // namespace headsetsim
