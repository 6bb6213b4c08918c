// The program ends the way Exit ends it when the system asks it to: SIGTERM (logout, shutdown, kill),
// SIGINT (Ctrl-C in a terminal) and SIGHUP (the terminal closed). The signal handler only writes a
// byte into a pipe; the UI thread reads it and runs the given action, so the settings are written,
// the library released and the port closed in the usual order, and the exit status stays 0.
#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace stillpoint {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per program. `onSignal` runs on the UI thread, once per
    // signal received.
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignal();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace stillpoint
