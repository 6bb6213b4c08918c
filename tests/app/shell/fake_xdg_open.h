// A stand-in for xdg-open, first on PATH while it lives: it records the arguments it was started
// with, one NUL-terminated string each, so a test sees exactly what the program ran.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace stillpoint::testing {

class FakeXdgOpen {
public:
    FakeXdgOpen() {
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        QDir(dir_.path()).mkdir(QStringLiteral("bin"));
        QFile script(binDir() + QStringLiteral("/xdg-open"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n"
                         "log=\"$FAKE_XDG_OPEN_LOG\"\n"
                         ": > \"$log.part\"\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$log.part\"; done\n"
                         "mv \"$log.part\" \"$log\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        setenv("PATH", (binDir().toStdString() + ":" + oldPath_).c_str(), 1);
        setenv("FAKE_XDG_OPEN_LOG", logPath().toLocal8Bit().constData(), 1);
    }
    ~FakeXdgOpen() {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("FAKE_XDG_OPEN_LOG");
    }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    QString binDir() const { return dir_.path() + QStringLiteral("/bin"); }
    QString logPath() const { return dir_.path() + QStringLiteral("/arguments"); }

    // The arguments of the first run, once it has finished writing them; nothing after `ms`.
    std::optional<QStringList> waitForArguments(int ms = 10000) const {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QFile log(logPath());
            if (log.open(QIODevice::ReadOnly)) {
                QStringList arguments;
                for (const QByteArray& argument : log.readAll().split('\0')) {
                    arguments << QString::fromLocal8Bit(argument);
                }
                arguments.removeLast();  // after the last terminator
                return arguments;
            }
            QThread::msleep(20);
        }
        return std::nullopt;
    }

private:
    QTemporaryDir dir_;
    std::string oldPath_;
};

}  // namespace stillpoint::testing
