/*
 * Builds a fixed-size modal box from a table of text lines, placing each by its y in dialog units,
 * which are turned into pixels from the measured font. Rows without a link become plain labels,
 * the others clickable ones whose signal ends in openLink(). That closes the box and hands the
 * section name to the guide window.
 */
#include "about_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "guide_window.h"

namespace stillpoint {
namespace {

// A line with a link leads to a section of the user guide on this machine (the fragment of `link`).
const AboutDialog::Line kLines[] = {
    {5, "", nullptr},
    {15, "The Stillpoint developers \u2014 contact: Support, in the user guide", "#support"},
    {30, "The guide and newest version of the app:", nullptr},
    {40, "The Stillpoint user guide on this computer (F1)", "#top"},
    {50, "Read about the use of the 'formula' rule in the manual at the link above.", "#stop-rule"},
    {65, "What meditation is and how to meditate:", nullptr},
    {75, "Meditation practice, in the user guide", "#practice"},
    {90, "If the headset suddenly began to lose EEG signal, gently clean with the medical", nullptr},
    {100, "nonwoven alcohol disinfection pad for injection the contaminated metal sensor", nullptr},
    {110, "contacts (one for forehead \u2014 this electrode becomes contaminated fastest, and ", nullptr},
    {120, "two on the ear clip) and may be the skin at the contact points of all three sensors.", nullptr},
    {135, "If you see red '50(49)/60(59)Hz' line, then try to find some place without", nullptr},
    {145, "strong electrical interference, at least 2-3 meters away from the current one.", nullptr},
    {160, "If the app crashes at the moment it connects to the headset,", nullptr},
    {170, "update the Bluetooth driver.", nullptr},
    {185, "The application does not use the Velmora's Qualis 'meditation' parameter.", nullptr},
    {200, "Wearing the headset and a clean signal, in the user guide", "#wearing"},
    {210, "Support: how to report a problem, in the user guide", "#support"},
};

}  // namespace

// The table has no end marker, so a caller needs the count; the pointer stays valid for the whole
// run.
const AboutDialog::Line* AboutDialog::lines(int* count) {
    *count = static_cast<int>(sizeof kLines / sizeof kLines[0]);
    return kLines;
}

AboutDialog::AboutDialog(QWidget* parent, QWidget* clientArea) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    QFont f = font();
    f.setPointSize(10);
    // The labels and the button inherit this font, the one measured below, so text and layout
    // scale together.
    setFont(f);

    // Dialog units: a quarter of the average character width and an eighth of the line height.
    const QFontMetrics fm(f);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double baseX = fm.horizontalAdvance(alphabet) / 52.0;
    const double baseY = fm.height();
    // Adding 0.5 before the cast rounds to the nearest pixel: with an average width of 7, 5 units
    // are 8.75 pixels and become 9.
    auto dx = [baseX](int units) { return static_cast<int>(units * baseX / 4.0 + 0.5); };
    auto dy = [baseY](int units) { return static_cast<int>(units * baseY / 8.0 + 0.5); };

    setFixedSize(dx(300), dy(260));
    // Each row is 10 units high, so the last one, at 210, ends at 220, clear of the button at 230.
    // A row added below it needs the button and the box height moved too.
    for (const Line& line : kLines) {
        auto* label = new QLabel(this);
        if (line.link == nullptr) {
            // Set explicitly, since QLabel's default is to guess from the text whether it is
            // markup.
            label->setTextFormat(Qt::PlainText);
            label->setText(QString::fromUtf8(line.text));
        } else {
            label->setTextFormat(Qt::RichText);
            // The two-argument arg() fills both places in one pass, so a percent sign in the link
            // or text is never taken for a place marker.
            label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(QString::fromLatin1(line.link), QString::fromUtf8(line.text).toHtmlEscaped()));
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            label->setObjectName(QStringLiteral("aboutLink%1").arg(line.y));
            connect(label, &QLabel::linkActivated, this, [this](const QString& link) { openLink(link); });
        }
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(dx(12), dy(line.y), dx(280), dy(10));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setGeometry(dx(125), dy(230), dx(50), dy(14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The link labels can take keyboard focus as well and come earlier in the tab order, so the
    // button asks for it here.
    ok->setFocus();

    // A dialog is a top-level window and is moved in screen coordinates, hence the mapping.
    // Without a client area the position is left to Qt.
    if (clientArea != nullptr) move(clientArea->mapToGlobal(QPoint(dx(220), dy(5))));
}

// The box closes first: a modal box would keep the guide window from taking input.
void AboutDialog::openLink(const QString& link) {
    accept();
    // fragment() drops the hash sign, so "#support" is passed on as "support".
    openGuideWindow(parentWidget(), QUrl(link).fragment());
}

}  // namespace stillpoint
