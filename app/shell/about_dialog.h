// The About box: a modal box with the program's contact lines, guide links and care hints.
#pragma once

#include <QDialog>

namespace stillpoint {

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    // Placed at (220, 5) dialog units from the top-left corner of `clientArea`.
    explicit AboutDialog(QWidget* parent, QWidget* clientArea);

    // The text lines from top to bottom with their y in dialog units.
    struct Line {
        int y;
        const char* text;  // UTF-8
    };
    static const Line* lines(int* count);
};

}  // namespace stillpoint
