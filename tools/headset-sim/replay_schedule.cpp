/*
 * Works out from the elapsed time how many bytes should have gone out and hands the sink the
 * difference; sent_ keeps growing across loops.
 */
#include "replay_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

namespace headsetsim {
namespace {
constexpr std::uint64_t kChunk = 4096;
}

ReplaySchedule::ReplaySchedule(std::vector<std::uint8_t> bytes, bool loop, std::optional<int> stopAfterSeconds)
    : bytes_(std::move(bytes)), loop_(loop), stopAfter_(stopAfterSeconds) {}

std::uint64_t ReplaySchedule::limit() const {
    std::uint64_t limit = loop_ ? std::numeric_limits<std::uint64_t>::max() : bytes_.size();
    // A stop after 2 s allows 11520 bytes; the last, index 11519, is due just before that time.
    if (stopAfter_) limit = std::min(limit, static_cast<std::uint64_t>(std::ceil(*stopAfter_ * kReplayBytesPerSecond)));
    return limit;
}

void ReplaySchedule::emitDue(double t, const Sink& sink) {
    if (t < 0 || bytes_.empty()) return;
    // Byte i is due at i / 5760 s.
    const std::uint64_t due = std::min(limit(), static_cast<std::uint64_t>(std::floor(t * kReplayBytesPerSecond)) + 1);
    while (sent_ < due) {
        const std::uint64_t offset = sent_ % bytes_.size();
        // A chunk never crosses the end of the recording: 10000 bytes go out as 4096, 4096 and
        // 1808, then a loop goes on at offset 0.
        const std::uint64_t count = std::min({due - sent_, kChunk, bytes_.size() - offset});
        sink(std::span<const std::uint8_t>(bytes_.data() + offset, count));
        sent_ += count;
    }
}

std::optional<double> ReplaySchedule::nextDue() const {
    if (bytes_.empty() || sent_ >= limit()) return std::nullopt;
    return double(sent_) / kReplayBytesPerSecond;
}

}  // namespace headsetsim
