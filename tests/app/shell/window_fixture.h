// A main window in a temporary current directory (settings file, screenshots) with the pictures
// and sounds of the program beside it, the fake algorithm library and recording services.
#pragma once

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "main_window.h"
#include "shell_fakes.h"

namespace stillpoint::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/images"), QStringLiteral("images"));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/sounds"), QStringLiteral("sounds"));
        state_ = std::make_unique<ProgramState>();
        qmx_ = std::make_unique<FakeQmx>(FAKE_QMX_FULL);
        ASSERT_TRUE(qmx_->loaded());
        qmx_->reset();
    }

    void TearDown() override {
        window_.reset();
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

    MainWindow& makeWindow(const std::string& library = FAKE_QMX_FULL) {
        WindowServices services;
        services.state = state_.get();
        services.sound = &sound_;
        services.connector = &connector_;
        services.headset = &headset_;
        services.clock = &clock_;
        services.algoCandidates = {library};
        services.sessionMode = TaskRunner::Mode::Inline;  // commands run to their end before returning
        window_ = std::make_unique<MainWindow>(services);
        window_->setFolderOpener([this](const QString& folder) { openedFolder_ = folder; });
        window_->show();
        window_->applyOuterGeometry();
        QCoreApplication::processEvents();
        return *window_;
    }

    // Lets queued requests and events run.
    void settle() {
        QCoreApplication::processEvents();
        if (window_) window_->processRequests();
    }

    QTemporaryDir dir_;
    QString previous_;
    std::unique_ptr<ProgramState> state_;
    std::unique_ptr<FakeQmx> qmx_;
    RecordingSound sound_;
    InstantClock clock_;
    FakeConnector connector_;
    CountingHeadset headset_;
    std::unique_ptr<MainWindow> window_;
    QString openedFolder_;
};

}  // namespace stillpoint::testing
