// The packet reader: carries the headset's data from the link library into the program, one packet
// at a time, on its own thread.
//
// Each pass reads one packet (HL_ReadPackets with count 1). From a good packet it hands the
// poor-signal value, then attention, then meditation to the algorithm library (QMX_SIG_DataStream,
// one 16-bit value each, in that order) and stores the eight band powers, truncated toward zero, in
// ProgramState::bandPower; a raw sample goes to the session's recorder, if there is one. When no
// packet is complete it pauses (PortDataWait) instead of asking
// again at once: until bytes arrive on a quiet link, or, while packets stream in, for as long as
// ReadPacing allows (raw samples are read in batches; the once-a-second values as they come).
//
// Ending: stop() asks the thread to leave, wakes its pause and joins it. Once stop() returns the
// reader touches the connection no more, so the caller may disconnect and free it.
#pragma once

#include <memory>
#include <thread>

#include "headset_link.h"
#include "port_data_wait.h"
#include "program_state.h"
#include "read_pacing.h"
#include "session_recorder.h"

namespace stillpoint {

class PacketReader {
public:
    // `recorder`, when given, also receives the raw EEG samples (for the practice journal).
    PacketReader(ProgramState& state, HeadsetLink& link, int connectionId, std::unique_ptr<PortDataWait> wait,
                 SessionRecorder* recorder = nullptr);
    ~PacketReader();
    PacketReader(const PacketReader&) = delete;
    PacketReader& operator=(const PacketReader&) = delete;

    // Starts the thread. Call once.
    void start();
    // Ends the thread and waits for it; does nothing when it was never started or has ended. Never
    // call it from the reader thread.
    void stop();

    enum class Read {
        Nothing,  // no complete packet was waiting
        Packet,   // a good packet without poor signal, attention or meditation (a raw sample)
        Values,   // a good packet whose values were handed over
    };
    // One pass of the thread's loop: reads one packet and hands its values over.
    Read readOnePacket();

private:
    void run(std::stop_token stop);

    ProgramState& state_;
    HeadsetLink& link_;
    const int connectionId_;
    std::unique_ptr<PortDataWait> wait_;
    SessionRecorder* const recorder_;
    ReadPacing pacing_;  // reader thread only
    std::jthread thread_;
};

}  // namespace stillpoint
