// The packet reader's pauses.
//
// The link library's reads never wait, so a reader that finds nothing must pause before it asks
// again. waitForData() is the pause on a quiet link: it ends as soon as bytes arrive when the port
// can be watched (the device the link library holds open in this process, found by its identity),
// otherwise after a short sleep. pause() lets bytes gather for a given time (ReadPacing decides
// when). Every pause is bounded, and wake() ends it, and every later one, at once from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace stillpoint {

class PortDataWait {
public:
    virtual ~PortDataWait() = default;
    // Returns when bytes may be waiting on the port, when wake() was called, or after a bounded time.
    // Reader thread only.
    virtual void waitForData() = 0;
    // Returns after `duration`, or at once when wake() was called. Reader thread only.
    virtual void pause(std::chrono::nanoseconds duration) = 0;
    // Returns true as soon as bytes are waiting on the port, false after `bound` without any. A port
    // that cannot be watched answers true at once: there is nothing to wait on. Used before the
    // reader runs (the search for the headset), by one thread at a time.
    virtual bool waitForInput(std::chrono::milliseconds bound) = 0;
    // Ends the current and every later wait at once. Any thread.
    virtual void wake() = 0;
};

// The wait for the port at `path` (a device, or a link to one), which the link library has open in
// this process. Falls back to a short sleep when the open port cannot be found.
std::unique_ptr<PortDataWait> makePortDataWait(const std::string& path);

// The wait on descriptor `fd` (a socket or terminal the caller keeps open for as long as the wait is
// used): found by number, not by name, so a copy that another thread closes meanwhile is never watched.
std::unique_ptr<PortDataWait> makeDescriptorDataWait(int fd);

}  // namespace stillpoint
