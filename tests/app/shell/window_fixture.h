// A main window in a temporary current directory (settings file, screenshots) with the pictures
// and sounds of the program beside it, the fake algorithm library and recording services: the program
// as main() assembles it (Program), with a fake clock, sound output and headset in place of its own,
// without the journal and the threshold sound's thread, and its sessions run inline.
#pragma once

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "main_window.h"
#include "port_fakes.h"
#include "program.h"
#include "shell_fakes.h"
#include "temp_folder.h"

namespace stillpoint::shell_test {

using test_support::FakeClock;
using test_support::FakeConnector;
using test_support::FakeHeadset;
using test_support::FakeSound;

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_.path().string()));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/images"), QStringLiteral("images"));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/sounds"), QStringLiteral("sounds"));
        state_ = std::make_unique<ProgramState>();
        setUpClock(clock_);
        qmx_ = std::make_unique<FakeQmx>(FAKE_QMX_FULL);
        ASSERT_TRUE(qmx_->loaded());
        qmx_->reset();
    }

    void TearDown() override {
        program_.reset();
        QDir::setCurrent(previous_);
    }

    void writeSettings(const std::string& text) {
        QFile f(QStringLiteral("eeg.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

    std::string readSettings() {
        QFile f(QStringLiteral("eeg.cfg"));
        if (!f.open(QIODevice::ReadOnly)) return "<missing>";
        return f.readAll().toStdString();
    }

    // The options of the window tests' program; `library` is the algorithm library.
    ProgramOptions options(const std::string& library = FAKE_QMX_FULL) {
        ProgramOptions options;
        options.state = state_.get();
        options.clock = &clock_;
        options.sound = &sound_;
        options.algoCandidates = {library};
        options.sessionMode = TaskRunner::Mode::Inline;  // commands run to their end before returning
        options.headsetSubsystem = false;
        options.connector = &connector_;
        options.headset = &headset_;
        options.journal = false;
        options.soundThread = false;
        options.openHeadsetWindow = [this](QWidget* parent) { headsetWindowOpenedOver_.push_back(parent); };
        return options;
    }

    MainWindow& makeWindow(const std::string& library = FAKE_QMX_FULL) {
        program_ = std::make_unique<Program>(options(library));
        window().setFolderOpener([this](const QString& folder) { openedFolder_ = folder; });
        program_->show();
        QCoreApplication::processEvents();
        return window();
    }
    MainWindow& window() { return program_->window(); }

    // Lets queued requests and events run.
    void settle() {
        QCoreApplication::processEvents();
        if (program_) window().processRequests();
    }

    // Sleeps are logged, not waited; the local time is New Year's Eve, one second to midnight.
    static void setUpClock(FakeClock& clock) {
        clock.setLocalTime({2024, 12, 31, 23, 59, 59});
        clock.second = 42;
    }

    test_support::TempFolder dir_{"stillpoint-window"};
    QString previous_;
    std::unique_ptr<ProgramState> state_;
    std::unique_ptr<FakeQmx> qmx_;
    FakeSound sound_;
    FakeClock clock_;
    FakeConnector connector_{clock_};
    FakeHeadset headset_;
    std::unique_ptr<Program> program_;
    QString openedFolder_;
    std::vector<QWidget*> headsetWindowOpenedOver_;  // each opening of the Headset window, with its parent
};

}  // namespace stillpoint::shell_test
