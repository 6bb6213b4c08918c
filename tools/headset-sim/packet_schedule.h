#pragma once
// The headset's packet stream: in second k, raw sample j (0..511) is due at k + j/512, and the packet
// with the second's values follows the last sample. Without raw samples only that packet is sent.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "byte_schedule.h"
#include "raw_signal.h"
#include "scenarios.h"

namespace headsetsim {

class PacketSchedule : public ByteSchedule {
public:
    // `raw` is null to send no raw samples. With `stopAfterSeconds`, nothing is sent from that second on.
    PacketSchedule(std::unique_ptr<SecondSource> source, std::unique_ptr<RawSignal> raw,
                   std::optional<int> stopAfterSeconds);

    void emitDue(double t, const Sink& sink) override;
    std::optional<double> nextDue() const override;

    // Seconds whose value packet has been sent.
    int secondsSent() const { return secondsSent_; }

private:
    static constexpr int kValuesSlot = kSamplesPerSecond;  // the position after the last raw sample

    void startSecond();
    double dueTime() const;

    std::unique_ptr<SecondSource> source_;
    std::unique_ptr<RawSignal> raw_;
    std::optional<int> stopAfter_;
    int second_ = 0;
    int position_ = 0;  // next raw sample, or kValuesSlot
    bool ended_ = false;
    int secondsSent_ = 0;
    SecondValues values_;
    std::array<std::int16_t, kSamplesPerSecond> samples_{};
    std::vector<std::uint8_t> packet_;
};

}  // namespace headsetsim
