/*
 * Guards one connection id, its reader and its cleanup callback with a single mutex. Public
 * methods take the lock and the Locked helpers expect it held, since the mutex is not recursive.
 * An id of -1 means that nothing is kept.
 */
#include "connection_keeper.h"

#include <utility>

namespace stillpoint {

ConnectionKeeper::ConnectionKeeper(ProgramState& state, HeadsetLink& link, WaitFactory makeWait)
    : state_(state), link_(link), makeWait_(std::move(makeWait)) {}

ConnectionKeeper::~ConnectionKeeper() {
    std::lock_guard lock(mutex_);
    stopReaderLocked();
}

void ConnectionKeeper::track(int connectionId, std::function<void()> afterRelease) {
    std::lock_guard lock(mutex_);
    releaseLocked();
    state_.connectionId = connectionId;
    afterRelease_ = std::move(afterRelease);
}

void ConnectionKeeper::startReader(const std::string& portPath) { startReader(makeWait_(portPath)); }

void ConnectionKeeper::startReader(std::unique_ptr<PortDataWait> wait) {
    std::lock_guard lock(mutex_);
    const int id = state_.connectionId;
    // A reader counts as present until stopReaderLocked resets it; the wait passed in is then
    // discarded.
    if (id < 0 || reader_) {
        return;
    }
    reader_ = std::make_unique<PacketReader>(state_, link_, id, std::move(wait), recorder_.load());
    reader_->start();
}

bool ConnectionKeeper::readerRunning() const {
    std::lock_guard lock(mutex_);
    return reader_ != nullptr;
}

void ConnectionKeeper::stopReader() {
    std::lock_guard lock(mutex_);
    stopReaderLocked();
}

void ConnectionKeeper::releaseConnection() {
    std::lock_guard lock(mutex_);
    releaseLocked();
}

void ConnectionKeeper::stopReaderLocked() {
    if (reader_) {
        reader_->stop();
        reader_.reset();
    }
}

bool ConnectionKeeper::releaseLocked() {
    stopReaderLocked();  // the reader never touches a connection that is being freed
    // Taking the id and leaving -1 in one step makes a repeated release return false without
    // freeing twice.
    const int id = state_.connectionId.exchange(-1);
    if (id < 0) {
        return false;
    }
    link_.disconnect(id);
    link_.freeConnection(id);
    if (afterRelease_) {
        // Emptied before it is called, so it runs once. It runs under the mutex and must not call
        // back into the keeper.
        std::exchange(afterRelease_, {})();
    }
    return true;
}

}  // namespace stillpoint
