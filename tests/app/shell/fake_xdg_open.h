// A stand-in for xdg-open, first on PATH while it lives: it records the arguments it was started
// with, one NUL-terminated string each, so a test sees exactly what the program ran.
#pragma once

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "temp_folder.h"
#include "wait_until.h"

namespace stillpoint::shell_test {

class FakeXdgOpen {
public:
    FakeXdgOpen() {
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        QDir(folder()).mkdir(QStringLiteral("bin"));
        QFile script(binDir() + QStringLiteral("/xdg-open"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write(
                "#!/bin/sh\n"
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

    QString binDir() const { return folder() + QStringLiteral("/bin"); }
    QString logPath() const { return folder() + QStringLiteral("/arguments"); }

    // The arguments of the first run, once it has finished writing them; nothing after `ms`.
    std::optional<QStringList> waitForArguments(int ms = 10000) const {
        QFile log(logPath());
        if (!test_support::waitUntil([&] { return log.open(QIODevice::ReadOnly); }, std::chrono::milliseconds(ms),
                                     std::chrono::milliseconds(20))) {
            return std::nullopt;
        }
        QStringList arguments;
        for (const QByteArray& argument : log.readAll().split('\0')) {
            arguments << QString::fromLocal8Bit(argument);
        }
        arguments.removeLast();  // after the last terminator
        return arguments;
    }

private:
    QString folder() const { return QString::fromStdString(dir_.path().string()); }

    test_support::TempFolder dir_{"stillpoint-xdg-open"};
    std::string oldPath_;
};

}  // namespace stillpoint::shell_test
