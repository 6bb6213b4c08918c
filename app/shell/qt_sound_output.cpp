/*
 * The public calls wrap their work in closures and submit them to calls_, so playback changes
 * happen on the owner thread in the order of the calls. Each resolved path gets one QSoundEffect,
 * made on first use and kept for later plays; current_ marks the one started last, which play()
 * stops before it starts another. The volume takes a shorter way: the caller stores it at once,
 * and only its application to the effects is queued.
 */
#include "qt_sound_output.h"

#include <QSoundEffect>
#include <QUrl>

#include "data_files.h"

namespace stillpoint {

QtSoundOutput::QtSoundOutput(QObject* parent) : QObject(parent) {}

QtSoundOutput::~QtSoundOutput() {
    for (auto& [path, effect] : effects_) effect->stop();
}

void QtSoundOutput::playOnce(const std::string& relativePath) {
    calls_.submit([this, relativePath] { play(relativePath, false); });
}

void QtSoundOutput::playLooping(const std::string& relativePath) {
    calls_.submit([this, relativePath] { play(relativePath, true); });
}

void QtSoundOutput::stopAll() {
    calls_.submit([this] {
        if (current_ != nullptr) current_->stop();
        current_ = nullptr;
    });
}

void QtSoundOutput::setVolume(std::uint16_t level) {
    // Stored before the queueing, so volume() answers with the new level at once and a play()
    // still waiting starts with it.
    volume_.store(level);
    calls_.submit([this] { applyVolume(); });
}

QString QtSoundOutput::playingFile() const {
    if (current_ == nullptr) return {};
    for (const auto& [path, effect] : effects_) {
        if (effect == current_) return path;
    }
    return {};
}

QSoundEffect* QtSoundOutput::effectFor(const QString& path) {
    auto it = effects_.find(path);
    if (it != effects_.end()) return it->second;
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(path));
    effects_.emplace(path, effect);
    return effect;
}

void QtSoundOutput::play(const std::string& relativePath, bool looping) {
    if (current_ != nullptr) current_->stop();
    current_ = nullptr;
    const QString path = findDataFile(QString::fromStdString(relativePath));
    if (path.isEmpty()) return;  // a missing sound file plays nothing
    QSoundEffect* effect = effectFor(path);
    effect->setLoopCount(looping ? QSoundEffect::Infinite : 1);
    // An effect made after the last setVolume() was not there for applyVolume(), so the level is
    // set here too; 32768 gives about 0.5.
    effect->setVolume(static_cast<float>(volume_.load()) / 65535.0F);
    effect->play();
    current_ = effect;
}

void QtSoundOutput::applyVolume() {
    const float v = static_cast<float>(volume_.load()) / 65535.0F;
    for (auto& [path, effect] : effects_) effect->setVolume(v);
}

}  // namespace stillpoint
