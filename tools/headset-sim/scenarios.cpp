#include "scenarios.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "band_profile.h"
#include "random_source.h"

namespace headsetsim {
namespace {

// Amplitude profiles (square roots of band powers), Delta to Gamma2. Alpha is placed per second where a
// scenario aims at a level, so the alpha entries here only matter where a profile is used as it is.
constexpr BandAmplitudes kSettling = {400, 300, 0, 0, 220, 180, 120, 90};        // eyes closed, still busy
constexpr BandAmplitudes kDeepCalm = {380, 320, 0, 0, 180, 140, 100, 80};        // settled, less beta
constexpr BandAmplitudes kRestless = {400, 260, 0, 0, 320, 280, 160, 120};       // beta-heavy
constexpr BandAmplitudes kDrowsy = {700, 500, 160, 90, 70, 50, 35, 25};          // slow waves, little alpha2
constexpr BandAmplitudes kArtifact = {1200, 500, 260, 220, 260, 300, 230, 150};  // loose or floating sensor

// Poor-signal values of the contact-loss episode: every one is poor for the algorithm library.
constexpr std::array<std::uint8_t, kContactLossPoorSeconds> kContactLossPoor = {51,  80,  130, 200, 200, 200, 200,
                                                                                200, 200, 200, 200, 130, 80,  51};

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

std::uint8_t score(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 1.0, 100.0)); }

// Common frame of the generated scenarios: a seeded random source and a slow wander of the level.
class Generated : public SecondSource {
public:
    explicit Generated(std::uint64_t seed) : random_(seed) {}
    std::optional<SecondValues> next() final { return valuesFor(second_++); }

protected:
    virtual SecondValues valuesFor(int second) = 0;

    // A slowly drifting offset (first-order autoregressive) for levels that wander like a mind does.
    double wander(double keep, double step) {
        wander_ = keep * wander_ + step * random_.normal();
        return wander_;
    }

    RandomSource random_;

private:
    int second_ = 0;
    double wander_ = 0.0;
};

// Good contact; the level settles from about 40 to about 90 over four minutes and stays there.
SecondValues calmSecond(int second, RandomSource& random, double wander) {
    const double progress = smoothstep(second / 240.0);
    BandAmplitudes a = blend(kSettling, kDeepCalm, progress);
    placeAlpha(a, 40.0 + 50.0 * progress + wander, 0.85 + 0.1 * progress);
    SecondValues v;
    v.bandPower = powersFrom(a, random, 0.12);
    v.meditation = score(35.0 + 45.0 * progress + 8.0 * random.normal());
    v.attention = score(45.0 + 10.0 * random.normal());
    return v;
}

class Calm : public Generated {
public:
    using Generated::Generated;

protected:
    SecondValues valuesFor(int second) override { return calmSecond(second, random_, wander(0.85, 2.0)); }
};

// Beta-heavy and scattered: level around 25, distraction at its top, bursts of beta.
class Restless : public Generated {
public:
    using Generated::Generated;

protected:
    SecondValues valuesFor(int) override {
        BandAmplitudes a = kRestless;
        if (random_.chance(0.15)) {
            at(a, Band::Beta1) *= 1.5;
            at(a, Band::Beta2) *= 1.5;
        }
        placeAlpha(a, 25.0 + wander(0.8, 4.0), 0.9);
        SecondValues v;
        v.bandPower = powersFrom(a, random_, 0.25);
        v.meditation = score(22.0 + 8.0 * random_.normal());
        v.attention = score(32.0 + 8.0 * random_.normal());
        return v;
    }
};

// Starts settled, then slides into drowsiness from the first to the third minute: slow waves grow, alpha2
// fades, and the level drops while the sinking value climbs. Drowsiness comes and goes in slow waves.
class Drowsy : public Generated {
public:
    using Generated::Generated;

protected:
    SecondValues valuesFor(int second) override {
        BandAmplitudes awake = blend(kSettling, kDeepCalm, 0.3);
        placeAlpha(awake, 50.0 + wander(0.85, 2.0), 0.9);
        const double wave = 0.15 * std::sin(second * (2.0 * std::numbers::pi / 45.0));
        const double depth =
            std::clamp(smoothstep((second - 60) / 90.0) + (second >= 150 ? wave - 0.15 : 0.0), 0.0, 1.0);
        SecondValues v;
        v.bandPower = powersFrom(blend(awake, kDrowsy, depth), random_, 0.15);
        v.meditation = score(55.0 + 15.0 * depth + 6.0 * random_.normal());
        v.attention = score(40.0 - 20.0 * depth + 6.0 * random_.normal());
        return v;
    }
};

// What a headset reports for a sensor that is loose or off the skin: big, noisy slow waves, no scores.
SecondValues poorContactSecond(std::uint8_t poorSignal, RandomSource& random) {
    SecondValues v;
    v.poorSignal = poorSignal;
    v.bandPower = powersFrom(kArtifact, random, 0.4);
    return v;
}

// Calm, with one episode of lost contact long enough to pause and then stop the algorithm library.
class ContactLoss : public Generated {
public:
    using Generated::Generated;

protected:
    SecondValues valuesFor(int second) override {
        const double drift = wander(0.85, 2.0);
        const int episode = second - kContactLossStart;
        if (episode >= 0 && episode < kContactLossPoorSeconds)
            return poorContactSecond(kContactLossPoor[episode], random_);
        SecondValues v = calmSecond(second, random_, drift);
        // Contact settles over two seconds of medium quality before it is perfect again.
        if (episode >= kContactLossPoorSeconds && episode < kContactLossPoorSeconds + 2) v.poorSignal = 26;
        return v;
    }
};

class OffHead : public Generated {
public:
    using Generated::Generated;

protected:
    SecondValues valuesFor(int) override { return poorContactSecond(200, random_); }
};

// Calm, with mains hum: every Gamma2 power is well above a third of the interference limit (200000 over
// three seconds), so any three seconds in a row exceed it.
class Mains : public Generated {
public:
    using Generated::Generated;

protected:
    SecondValues valuesFor(int second) override {
        SecondValues v = calmSecond(second, random_, wander(0.85, 2.0));
        v.bandPower[index(Band::Gamma2)] = static_cast<std::int32_t>(random_.uniform(75000.0, 140000.0));
        return v;
    }
};

class TimelineSource : public SecondSource {
public:
    TimelineSource(std::vector<SecondValues> rows, bool loop) : rows_(std::move(rows)), loop_(loop) {}

    std::optional<SecondValues> next() override {
        if (position_ == rows_.size()) {
            if (!loop_ || rows_.empty()) return std::nullopt;
            position_ = 0;
        }
        return rows_[position_++];
    }

private:
    std::vector<SecondValues> rows_;
    bool loop_;
    std::size_t position_ = 0;
};

constexpr std::array<std::pair<Scenario, std::string_view>, 9> kNames = {{
    {Scenario::Calm, "calm"},
    {Scenario::Restless, "restless"},
    {Scenario::Drowsy, "drowsy"},
    {Scenario::ContactLoss, "contact-loss"},
    {Scenario::OffHead, "off-head"},
    {Scenario::RadioLoss, "radio-loss"},
    {Scenario::Mains, "mains"},
    {Scenario::Timeline, "timeline"},
    {Scenario::Replay, "replay"},
}};

}  // namespace

std::optional<Scenario> scenarioFromName(std::string_view name) {
    for (const auto& [scenario, text] : kNames)
        if (text == name) return scenario;
    return std::nullopt;
}

std::string_view nameOf(Scenario scenario) {
    for (const auto& [s, text] : kNames)
        if (s == scenario) return text;
    return "?";
}

bool takesFile(Scenario scenario) { return scenario == Scenario::Timeline || scenario == Scenario::Replay; }

std::unique_ptr<SecondSource> makeGeneratedScenario(Scenario scenario, std::uint64_t seed) {
    switch (scenario) {
        case Scenario::Calm:
        case Scenario::RadioLoss:  // calm until the radio goes quiet (the stream stops it)
            return std::make_unique<Calm>(seed);
        case Scenario::Restless: return std::make_unique<Restless>(seed);
        case Scenario::Drowsy: return std::make_unique<Drowsy>(seed);
        case Scenario::ContactLoss: return std::make_unique<ContactLoss>(seed);
        case Scenario::OffHead: return std::make_unique<OffHead>(seed);
        case Scenario::Mains: return std::make_unique<Mains>(seed);
        case Scenario::Timeline:
        case Scenario::Replay: break;
    }
    return nullptr;
}

std::unique_ptr<SecondSource> makeTimelineSource(std::vector<SecondValues> rows, bool loop) {
    return std::make_unique<TimelineSource>(std::move(rows), loop);
}

}  // namespace headsetsim
