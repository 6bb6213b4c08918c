// The About box: a modal box with the program's contact lines, links into the user guide and care
// hints.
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
        const char* link;  // a section of the user guide ("#stop-rule"), or null
    };
    static const Line* lines(int* count);

    // Closes the box and opens the user guide at the section `link` names.
    void openLink(const QString& link);
};

}  // namespace stillpoint
