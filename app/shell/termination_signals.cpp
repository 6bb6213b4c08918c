/*
 * Turns termination signals into an ordinary call from the event loop by way of a pipe. The
 * handler writes a byte, the notifier reports the read end as readable, and readSignal() empties
 * the pipe and runs the action. The descriptors are shared by the whole file because a signal
 * handler receives no object pointer.
 */
#include "termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

namespace stillpoint {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber) {
    // write() may change errno under the code that was interrupted, so the old value is put back.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // Neither end blocks: the handler must not hang on a full pipe, and the read loop must end on
    // an empty one.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // no pipe: the signals keep their default action
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    // The default actions return before the pipe is closed, so that no later signal makes the
    // handler write to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    for (int& fd : signalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void TerminationSignals::readSignal() {
    char bytes[16];
    bool received = false;
    // Empties the pipe, so signals that wait together lead to one call of the action.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        received = true;
    }
    if (received && onSignal_) {
        onSignal_();
    }
}

}  // namespace stillpoint
