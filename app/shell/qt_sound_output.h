// Sound output on Qt Multimedia: one playback channel (a new sound replaces the one playing), WAV
// files played once or looping, and one program volume applied to everything the program plays.
//
// Threads: every method may be called from any thread and never waits. The calls are kept in one
// queue in the order they were made and carried out on the thread that owns this object (the UI
// thread): a call made on that thread first carries out the calls queued before it, then itself;
// a call made on another thread is queued and the owner thread is woken to carry it out.
//
// The program volume maps the two 16-bit channel levels of a wave-output device onto the linear
// volume of the program's own sound effects (0 silent, 0xFFFF full); other programs' sound and the
// system mixer are never touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include <QObject>
#include <QString>

#include "session_ports.h"
#include "ui_thread_queue.h"

class QSoundEffect;

namespace stillpoint {

class QtSoundOutput final : public QObject, public SoundOutput {
    Q_OBJECT
public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    ~QtSoundOutput() override;

    void playOnce(const std::string& relativePath) override;
    void playLooping(const std::string& relativePath) override;
    void stopAll() override;
    void setVolume(std::uint16_t level) override;

    // The program volume last set (from any thread).
    std::uint16_t volume() const { return volume_.load(); }
    // The file that plays, or an empty string (owner thread; for tests and diagnostics).
    QString playingFile() const;

private:
    void play(const std::string& relativePath, bool looping);
    void applyVolume();
    QSoundEffect* effectFor(const QString& path);

    std::atomic<std::uint16_t> volume_{0xFFFF};
    UiThreadQueue calls_{this};
    std::map<QString, QSoundEffect*> effects_;  // one loaded effect per file, owner thread only
    QSoundEffect* current_ = nullptr;
};

}  // namespace stillpoint
