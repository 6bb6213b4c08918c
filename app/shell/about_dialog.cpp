#include "about_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace stillpoint {
namespace {

const AboutDialog::Line kLines[] = {
    {5, ""},
    {15, "Stillpoint developers \u2014 stillpoint@example.org"},
    {30, "The guide and newest version of the app:"},
    {40, "https://stillpoint.example.org/guide"},
    {50, "Read about the use of the 'formula' rule in the manual at the link above."},
    {65, "What meditation is and how to meditate:"},
    {75, "https://stillpoint.example.org/meditation"},
    {90, "If the headset suddenly began to lose EEG signal, gently clean with the medical"},
    {100, "nonwoven alcohol disinfection pad for injection the contaminated metal sensor"},
    {110, "contacts (one for forehead \u2014 this electrode becomes contaminated fastest, and "},
    {120, "two on the ear clip) and may be the skin at the contact points of all three sensors."},
    {135, "If you see red '50(49)/60(59)Hz' line, then try to find some place without"},
    {145, "strong electrical interference, at least 2-3 meters away from the current one."},
    {160, "If the app crashes at the moment it connects to the headset,"},
    {170, "update the Bluetooth driver."},
    {185, "The application does not use the Velmora's Qualis 'meditation' parameter."},
    {200, "Videos about the practice: https://stillpoint.example.org/videos"},
    {210, "Support the project: https://stillpoint.example.org/support"},
};

}  // namespace

const AboutDialog::Line* AboutDialog::lines(int* count) {
    *count = static_cast<int>(sizeof kLines / sizeof kLines[0]);
    return kLines;
}

AboutDialog::AboutDialog(QWidget* parent, QWidget* clientArea) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    QFont f = font();
    f.setPointSize(10);
    setFont(f);

    // Dialog units: a quarter of the average character width and an eighth of the line height.
    const QFontMetrics fm(f);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double baseX = fm.horizontalAdvance(alphabet) / 52.0;
    const double baseY = fm.height();
    auto dx = [baseX](int units) { return static_cast<int>(units * baseX / 4.0 + 0.5); };
    auto dy = [baseY](int units) { return static_cast<int>(units * baseY / 8.0 + 0.5); };

    setFixedSize(dx(300), dy(260));
    for (const Line& line : kLines) {
        auto* label = new QLabel(QString::fromUtf8(line.text), this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(dx(12), dy(line.y), dx(280), dy(10));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setGeometry(dx(125), dy(230), dx(50), dy(14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();

    if (clientArea != nullptr) move(clientArea->mapToGlobal(QPoint(dx(220), dy(5))));
}

}  // namespace stillpoint
