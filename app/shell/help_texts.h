// The one-sentence help text of every control and field of the program's windows: shown as the
// control's tooltip and given to screen readers as its accessible description (the same sentence).
//
// The sentences live in one table, keyed by the main window's control numbers and, for the other
// windows, by the controls' object names; a window applies them with one call once its controls
// exist:
//
//     stillpoint::applyHelpTexts(this);
//
// Threads: UI thread only.
#pragma once

#include <QString>

class QWidget;

namespace stillpoint {

// The help text of a main-window control by its number; empty when it has none.
QString controlHelpText(int controlId);

// The help text of a widget: by its object name ("control<number>" for the main window's controls,
// its own name for the others), then by its class; empty when it has none.
QString helpText(const QWidget* widget);

// Sets the tooltip and the accessible description of `root` and every widget under it that has a
// help text. Returns how many widgets got one.
int applyHelpTexts(QWidget* root);

}  // namespace stillpoint
