/*
 * Runs a loop on its own thread that reads packets until none is left, then pauses or waits for
 * data. Values go to the algorithm library and the shared program state, raw samples to the
 * recorder. The outcome of each read feeds the pacing, which in turn sets the length of the next
 * pause.
 */
#include "packet_reader.h"

#include <pthread.h>

#include <cmath>
#include <cstdint>

#include "hedlink.h"
#include "numeric_conversions.h"
#include "session_ports.h"

namespace stillpoint {
namespace {

// The headset's values arrive as floats; the algorithm library takes 16-bit integers: truncation
// toward zero, then the low 16 bits.
std::int16_t toSample(float value) { return static_cast<std::int16_t>(truncateToInt(value)); }

// The position here is also the index into ProgramState::bandPower, so reordering this table
// changes which band each slot holds.
constexpr int kBandTypes[kBandCount] = {HL_VAL_DELTA, HL_VAL_THETA, HL_VAL_ALPHA1, HL_VAL_ALPHA2,
                                        HL_VAL_BETA1, HL_VAL_BETA2, HL_VAL_GAMMA1, HL_VAL_GAMMA2};

}  // namespace

PacketReader::PacketReader(ProgramState& state, HeadsetLink& link, int connectionId, std::unique_ptr<PortDataWait> wait,
                           SessionRecorder* recorder)
    : state_(state), link_(link), connectionId_(connectionId), wait_(std::move(wait)), recorder_(recorder) {}

// The jthread would stop and join by itself, but without wake() it could first sit out the rest of
// a wait.
PacketReader::~PacketReader() { stop(); }

void PacketReader::start() {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void PacketReader::stop() {
    if (!thread_.joinable()) {
        return;
    }
    thread_.request_stop();
    wait_->wake();
    thread_.join();
}

void PacketReader::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "sp-reader");
    int packets = 0;                                    // read since the last pause or wait
    auto paused = ReadPacing::Clock::duration::zero();  // the last pause, zero after a wait for data
    while (!stop.stop_requested()) {
        const Read read = readOnePacket();
        if (read != Read::Nothing) {
            ++packets;
            if (read == Read::Values) {
                pacing_.valuesArrived(ReadPacing::Clock::now());
            }
            continue;
        }
        // After a wait for data `paused` is zero, and that batch is not measured because its
        // gathering time is unknown.
        if (paused > ReadPacing::Clock::duration::zero()) {
            pacing_.batchRead(paused, packets);
        }
        // No packet since the last pause means a quiet link, so the thread waits for bytes instead
        // of polling on a timer.
        paused = packets > 0 ? pacing_.allowedDelay(ReadPacing::Clock::now()) : ReadPacing::Clock::duration::zero();
        if (paused > ReadPacing::Clock::duration::zero()) {
            wait_->pause(paused);
        } else {
            wait_->waitForData();
        }
        packets = 0;
    }
}

PacketReader::Read PacketReader::readOnePacket() {
    if (link_.readPackets(connectionId_, 1) != 1) {
        return Read::Nothing;
    }
    // Set for every good packet, raw ones included, before any value is looked at.
    state_.lastPacketMs = steadyMilliseconds();  // the watchdog tells a silent headset by it
    // Loaded once, so the null test and the calls below see the same pointer throughout the
    // packet.
    const QmxDataStreamFn dataStream = state_.algoEntry.dataStreamFn.load();
    bool values = false;
    auto handOver = [&](int linkType, int algoType) {
        if (link_.valueStatus(connectionId_, linkType) != 1) {
            return;
        }
        // Set even when there is no data stream function, so pacing works without it.
        values = true;
        const std::int16_t sample = toSample(link_.value(connectionId_, linkType));
        if (linkType == HL_VAL_POOR_SIGNAL) {
            state_.poorSignalValue = sample;
        }
        if (dataStream != nullptr) {
            dataStream(algoType, &sample, 1);
        }
    };
    handOver(HL_VAL_POOR_SIGNAL, QMX_DATA_POOR_SIGNAL);
    handOver(HL_VAL_ATTENTION, QMX_DATA_ATTENTION);
    handOver(HL_VAL_MEDITATION, QMX_DATA_MEDITATION);
    // Band powers leave `values` alone: a packet with nothing else returns Packet and does not
    // move the pacing.
    for (std::size_t band = 0; band < kBandCount; ++band) {
        if (link_.valueStatus(connectionId_, kBandTypes[band]) == 1) {
            state_.bandPower[band] = std::trunc(link_.value(connectionId_, kBandTypes[band]));
        }
    }
    if (recorder_ != nullptr && link_.valueStatus(connectionId_, HL_VAL_RAW) == 1) {
        const std::int16_t sample = toSample(link_.value(connectionId_, HL_VAL_RAW));
        recorder_->rawSamples(&sample, 1);
    }
    return values ? Read::Values : Read::Packet;
}

}  // namespace stillpoint
