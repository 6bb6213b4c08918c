/*
 * Steps through the session second by second, pulling values from the source, synthesising the
 * matching raw samples and emitting each packet when it falls due. The next second is prepared as
 * soon as the previous one's value packet is built, so nextDue() can answer without changing
 * anything.
 */
#include "packet_schedule.h"

#include <algorithm>
#include <utility>

#include "packet_encoder.h"

namespace headsetsim {

PacketSchedule::PacketSchedule(std::unique_ptr<SecondSource> source, std::unique_ptr<RawSignal> raw,
                               std::optional<int> stopAfterSeconds)
    : source_(std::move(source)), raw_(std::move(raw)), stopAfter_(stopAfterSeconds) {
    startSecond();
}

void PacketSchedule::startSecond() {
    std::optional<SecondValues> next;
    // The limit is tested before the source is asked, so a limit of 0 ends the stream in the
    // constructor with nothing sent.
    if (!stopAfter_ || second_ < *stopAfter_) next = source_->next();
    if (!next) {
        ended_ = true;
        return;
    }
    values_ = *next;
    if (raw_) {
        raw_->nextSecond(values_.bandPower, samples_);
        position_ = 0;
    } else {
        position_ = kValuesSlot;
    }
}

double PacketSchedule::dueTime() const {
    // The value packet shares the last sample's time, k + 511/512; emitDue keeps the order by
    // position.
    return second_ + double(std::min(position_, kSamplesPerSecond - 1)) / kSamplesPerSecond;
}

void PacketSchedule::emitDue(double t, const Sink& sink) {
    while (!ended_ && dueTime() <= t) {
        packet_.clear();
        if (position_ < kValuesSlot) {
            appendRawSamplePacket(packet_, samples_[position_]);
            ++position_;
        } else {
            appendSecondPacket(packet_, values_);
            ++secondsSent_;
            // The counter must advance before startSecond(), which compares it with the limit.
            ++second_;
            startSecond();
        }
        sink(packet_);
    }
}

std::optional<double> PacketSchedule::nextDue() const {
    if (ended_) return std::nullopt;
    return dueTime();
}

}  // namespace headsetsim
