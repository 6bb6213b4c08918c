// The one owner of the link connection in use and of the packet reader that reads it.
//
// Every way a session ends (Stop, Exit, closing the window, the library's released state, the
// signal watchdog, a full history) comes here to end the reader and to release the connection. The
// keeper does both exactly once, however many of them ask and from whichever threads: under one lock
// it stops and joins the reader before the connection is disconnected and freed, and it forgets the
// connection (ProgramState::connectionId = -1) as it frees it.
//
// A late release meant for an earlier session never reaches the keeper: the session control numbers
// its sessions and drops such requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "headset_link.h"
#include "packet_reader.h"
#include "port_data_wait.h"
#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

class ConnectionKeeper final : public HeadsetControl {
public:
    using WaitFactory = std::function<std::unique_ptr<PortDataWait>(const std::string& portPath)>;

    ConnectionKeeper(ProgramState& state, HeadsetLink& link, WaitFactory makeWait = makePortDataWait);
    ~ConnectionKeeper() override;

    // The connection `connectionId` (allocated, maybe connected) is now the one in use. A connection
    // still kept is released first. `afterRelease`, when given, runs once right after this connection
    // has been disconnected and freed (a Bluetooth link closes its own socket there).
    void track(int connectionId, std::function<void()> afterRelease = {});
    // Starts the packet reader on the connection in use; `portPath` is the port it reads (for the
    // pause while the port is quiet). Does nothing when no connection is kept or a reader runs.
    void startReader(const std::string& portPath);
    // The same with the reader's pauses on `wait`.
    void startReader(std::unique_ptr<PortDataWait> wait);
    bool readerRunning() const;
    // Readers started from now on hand the raw EEG samples to `recorder` (none: to nobody).
    void setRecorder(SessionRecorder* recorder) { recorder_ = recorder; }
    // A wait on the port at `portPath`, of the kind the reader uses (for the search's own waits).
    std::unique_ptr<PortDataWait> makeWait(const std::string& portPath) const { return makeWait_(portPath); }

    // HeadsetControl
    void stopReader() override;
    void releaseConnection() override;

private:
    void stopReaderLocked();
    bool releaseLocked();

    ProgramState& state_;
    HeadsetLink& link_;
    WaitFactory makeWait_;
    mutable std::mutex mutex_;
    std::unique_ptr<PacketReader> reader_;
    std::function<void()> afterRelease_;
    std::atomic<SessionRecorder*> recorder_{nullptr};
};

}  // namespace stillpoint
