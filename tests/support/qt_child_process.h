// A program run as a child process of a test that links Qt: QProcess, with the interface of
// ChildProcess (child_process.h). Its output goes where the test's own goes, and it ends with SIGTERM
// when the test process dies, so a test killed on its timeout leaves no simulator or program behind.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "child_process.h"

namespace stillpoint::test_support {

class QtChildProcess {
public:
    // `options.output`, `options.errors` and `options.user` are not supported here.
    QtChildProcess(const std::string& program, const ChildOptions& options = {}) {
        QStringList arguments;
        for (const std::string& a : options.arguments) arguments << QString::fromStdString(a);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const std::string& e : options.environment) {
            const std::size_t equals = e.find('=');
            environment.insert(QString::fromStdString(e.substr(0, equals)),
                               QString::fromStdString(equals == std::string::npos ? "" : e.substr(equals + 1)));
        }
        process_.setProcessEnvironment(environment);
        if (!options.folder.empty()) process_.setWorkingDirectory(QString::fromStdString(options.folder.string()));
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.setInputChannelMode(options.input ? QProcess::ManagedInputChannel : QProcess::ForwardedInputChannel);
        const pid_t parent = ::getpid();
        process_.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
        });
        process_.start(QString::fromStdString(program), arguments);
        started_ = process_.waitForStarted(10'000);
    }
    ~QtChildProcess() { terminate(); }
    QtChildProcess(const QtChildProcess&) = delete;
    QtChildProcess& operator=(const QtChildProcess&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

    void send(const std::string& line) {
        process_.write(QByteArray::fromStdString(line + "\n"));
        process_.waitForBytesWritten(10'000);
    }
    void signal(int signalNumber) {
        if (running()) ::kill(pid(), signalNumber);
    }
    bool running() {
        if (process_.state() == QProcess::NotRunning) return false;
        return !process_.waitForFinished(0);
    }
    // Waits at most `limit` for the child to end: its exit status, or 128 + the number of the signal
    // that ended it; nothing when it still runs.
    std::optional<int> wait(std::chrono::steady_clock::duration limit) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(static_cast<int>(ms))) {
            return std::nullopt;
        }
        return status();
    }
    // Ends it with SIGTERM (SIGKILL when it is still running after `limit`) and waits for it.
    std::optional<int> terminate(std::chrono::steady_clock::duration limit = std::chrono::seconds(10)) {
        if (process_.state() == QProcess::NotRunning) return status();
        process_.terminate();
        if (const std::optional<int> ended = wait(limit)) return ended;
        process_.kill();
        process_.waitForFinished(-1);
        return status();
    }

private:
    std::optional<int> status() {
        // After a crash exit, QProcess on Linux gives the number of the signal as the exit code.
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : 128 + process_.exitCode();
    }

    QProcess process_;
    bool started_ = false;
};

}  // namespace stillpoint::test_support
