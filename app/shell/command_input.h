// A hook for scripts that drive the running program (the end-to-end tests and the CPU benchmark):
// with STILLPOINT_COMMAND_INPUT=stdin in the environment, every line read from standard input that
// holds a command number (109 Start, 110 Pause, 111 Stop, 105 Exit, ...) runs that command on the UI
// thread exactly as a click, menu item or shortcut does. Without the variable nothing is read.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QSocketNotifier;

namespace stillpoint {

class CommandInput final : public QObject {
    Q_OBJECT
public:
    // Null when the environment does not ask for it.
    static std::unique_ptr<CommandInput> fromEnvironment(std::function<void(int)> runCommand);

    CommandInput(int fd, std::function<void(int)> runCommand);
    ~CommandInput() override;

private:
    void readAvailable();

    int fd_;
    std::function<void(int)> runCommand_;
    QSocketNotifier* notifier_;
    std::string pending_;
};

}  // namespace stillpoint
