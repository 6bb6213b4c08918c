#include "display_loss.h"

#include <unistd.h>

#include <atomic>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

namespace stillpoint {

namespace {

QtMessageHandler previousHandler = nullptr;
std::function<void()>* shutdownAction = nullptr;  // set once, before the event loop; never freed
std::atomic<bool> shuttingDown{false};

void runShutdown() {
    if (shuttingDown.exchange(true)) return;
    (*shutdownAction)();  // ends the process
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
    if (shutdownAction == nullptr || !saysDisplayConnectionBroke(message.toStdString())) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        // The plugin calls exit() right after this message: the shutdown ends the process first.
        runShutdown();
        return;
    }
    // Another thread is about to end the process: it waits while the UI thread shuts down.
    if (app != nullptr) QMetaObject::invokeMethod(app, &runShutdown, Qt::QueuedConnection);
    for (;;) ::pause();
}

}  // namespace

bool saysDisplayConnectionBroke(std::string_view message) { return message.starts_with("The X11 connection broke"); }

void onDisplayConnectionLost(std::function<void()> shutdown) {
    shutdownAction = new std::function<void()>(std::move(shutdown));
    previousHandler = qInstallMessageHandler(&handleMessage);
}

}  // namespace stillpoint
