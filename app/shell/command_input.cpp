/*
 * Turns lines of text arriving on a file descriptor into calls of a callback. The Qt notifier
 * wakes readAvailable() from the event loop; it reads once, gathers the bytes in pending_ and
 * passes on the number of each complete line.
 */
#include "command_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <QSocketNotifier>

namespace stillpoint {

std::unique_ptr<CommandInput> CommandInput::fromEnvironment(std::function<void(int)> runCommand) {
    const char* source = std::getenv("STILLPOINT_COMMAND_INPUT");
    if (source == nullptr || std::string_view(source) != "stdin") {
        return nullptr;
    }
    return std::make_unique<CommandInput>(STDIN_FILENO, std::move(runCommand));
}

CommandInput::CommandInput(int fd, std::function<void(int)> runCommand)
    : fd_(fd), runCommand_(std::move(runCommand)), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &CommandInput::readAvailable);
}

CommandInput::~CommandInput() = default;

void CommandInput::readAvailable() {
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            notifier_->setEnabled(false);  // end of input: nothing more to read
        }
        return;
    }
    // A line may arrive in pieces: "10" waits in pending_ until "9" and a newline complete 109. A
    // last line without a newline is not run.
    pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        char* rest = nullptr;
        const long id = std::strtol(line.c_str(), &rest, 10);
        // rest stays at the start of the line when strtol found no number. Text after a number is
        // ignored: "109 x" gives 109, while "x", "0" and "65536" are dropped.
        if (rest != line.c_str() && id > 0 && id < 65536) {
            runCommand_(static_cast<int>(id));  // may close the window (Exit); nothing here runs after it
        }
    }
}

}  // namespace stillpoint
