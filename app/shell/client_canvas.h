// The main window's client area: shows the canvas on which the painters draw, holds the controls,
// and has the keyboard focus whenever the main window itself has it (no control focused).
#pragma once

#include <QWidget>

namespace stillpoint {

class MainWindow;

class ClientCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit ClientCanvas(MainWindow* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MainWindow* window_;
};

}  // namespace stillpoint
