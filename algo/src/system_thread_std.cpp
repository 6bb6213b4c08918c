// The pool's threads as standard library threads.
#include "system_thread.h"

#include <exception>
#include <new>
#include <thread>

namespace qmx {

struct SystemThread {
    std::thread thread;
};

SystemThread* startSystemThread(ThreadRoutine routine) {
    auto* started = new (std::nothrow) SystemThread;
    if (started == nullptr) return nullptr;
    try {
        // The constructor throws when the system refuses a thread; the catch turns that into the
        // promised null.
        started->thread = std::thread([routine] { routine(nullptr); });
    } catch (const std::exception&) {
        delete started;
        return nullptr;
    }
    return started;
}

void closeSystemThread(SystemThread* thread) {
    // A thread cannot join itself, so it detaches; deleting a std::thread that is still joinable
    // would end the program.
    if (thread->thread.get_id() == std::this_thread::get_id())
        thread->thread.detach();
    else if (thread->thread.joinable())
        thread->thread.join();
    delete thread;
}

}  // namespace qmx
