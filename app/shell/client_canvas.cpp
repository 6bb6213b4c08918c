#include "client_canvas.h"

#include <QKeyEvent>
#include <QPainter>

#include "main_window.h"

namespace stillpoint {

ClientCanvas::ClientCanvas(MainWindow* window) : QWidget(window), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QImage& canvas = window_->canvasImage();
    if (canvas.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Base));
        return;
    }
    p.drawImage(event->rect(), canvas, event->rect());
}

void ClientCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    window_->canvasResized();
}

void ClientCanvas::keyPressEvent(QKeyEvent* event) {
    // Shortcuts act only while the main window itself has the focus. A key that a focused control
    // did not use travels up to here; it is dropped, as the control ignores the command.
    const QWidget* focus = window()->focusWidget();
    if (focus != nullptr && focus != this) {
        event->accept();
        return;
    }
    if (!window_->shortcut(event->text(), event->modifiers())) QWidget::keyPressEvent(event);
}

void ClientCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

}  // namespace stillpoint
