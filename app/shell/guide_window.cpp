/*
 * Shows an HTML guide beside a clickable list of its headings, with a search bar under the text.
 * The constructor builds the widgets, loads the document and only then lets buildContents() walk
 * it to collect anchors. showSection() relies on those lists, both for clicks in the contents and
 * for callers who open the window at a topic. Searches from the field, the buttons and the
 * shortcuts meet in findFromField(). openGuideWindow() reuses a window that the parent already
 * has.
 */
#include "guide_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "data_files.h"
#include "help_texts.h"

namespace stillpoint {

QString findGuideFile() { return findDataFile(QString::fromLatin1(kGuideFile)); }

// Qt::Window makes this a window of its own even with a parent, which still owns it and deletes
// it. An empty guideFile is allowed and leads to a notice in place of the guide.
GuideWindow::GuideWindow(const QString& guideFile, QWidget* parent) : QWidget(parent, Qt::Window), file_(guideFile) {
    setObjectName(QStringLiteral("guideWindow"));
    setWindowTitle(QStringLiteral("Stillpoint user guide"));
    resize(1040, 760);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    contents_ = new QListWidget(splitter);
    contents_->setObjectName(QStringLiteral("guideContents"));
    contents_->setAccessibleName(QStringLiteral("Contents"));

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(right);
    browser_->setObjectName(QStringLiteral("guideText"));
    browser_->setAccessibleName(QStringLiteral("User guide"));
    browser_->setOpenExternalLinks(true);
    rightLayout->addWidget(browser_, 1);

    auto* findBar = new QHBoxLayout();
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), right);
    findField_ = new QLineEdit(right);
    findField_->setObjectName(QStringLiteral("guideFind"));
    findField_->setClearButtonEnabled(true);
    // The buddy makes the label's mnemonic, Alt+F, move the focus into the field.
    findLabel->setBuddy(findField_);
    auto* previous = new QPushButton(QStringLiteral("&Previous"), right);
    previous->setObjectName(QStringLiteral("guideFindPrevious"));
    auto* next = new QPushButton(QStringLiteral("&Next"), right);
    next->setObjectName(QStringLiteral("guideFindNext"));
    findResult_ = new QLabel(right);
    findResult_->setObjectName(QStringLiteral("guideFindResult"));
    findBar->addWidget(findLabel);
    findBar->addWidget(findField_, 1);
    findBar->addWidget(previous);
    findBar->addWidget(next);
    findBar->addWidget(findResult_);
    rightLayout->addLayout(findBar);

    splitter->addWidget(contents_);
    splitter->addWidget(right);
    // Extra width goes to the text when the window grows. The starting sizes, 310 + 730, add up to
    // the window's initial width of 1040.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({310, 730});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    connect(findField_, &QLineEdit::returnPressed, this, [this] { findFromField(false); });
    connect(next, &QPushButton::clicked, this, [this] { findFromField(false); });
    connect(previous, &QPushButton::clicked, this, [this] { findFromField(true); });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        findField_->setFocus(Qt::ShortcutFocusReason);
        findField_->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this, [this] { findFromField(false); });
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            [this] { findFromField(true); });
    // Activation covers the keyboard, the click signal below the mouse. Where the desktop
    // activates items on a single click both fire, which only shows the same section twice.
    connect(contents_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showSection(item->data(Qt::UserRole).toString()); });
    connect(contents_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showSection(item->data(Qt::UserRole).toString()); });

    if (file_.isEmpty()) {
        // The same folders that findGuideFile() searches, so the notice names the places actually
        // tried. They are escaped because a path may contain characters such as & or <.
        const QStringList folders = dataFileFolders(QApplication::applicationDirPath());
        browser_->setHtml(
            QStringLiteral("<h1>User guide</h1><p>The user guide is not installed: %1 was not found "
                           "in %2.</p>")
                .arg(QString::fromLatin1(kGuideFile), folders.join(QStringLiteral(", ")).toHtmlEscaped()));
    } else {
        // The pictures and links are found relative to the guide's own file.
        browser_->setSource(QUrl::fromLocalFile(file_));
    }
    // Must follow the loading above, since it reads the finished document. The notice has no
    // anchors, so the list then stays empty.
    buildContents();
    applyHelpTexts(this);
}

// The contents list: every section and subsection heading that carries an anchor.
void GuideWindow::buildContents() {
    for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next()) {
        QString blockAnchor;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QStringList names = it.fragment().charFormat().anchorNames();
            documentAnchors_ << names;
            // A block with several anchors is listed under its first; the others are still found
            // through documentAnchors_.
            if (blockAnchor.isEmpty() && !names.isEmpty()) blockAnchor = names.first();
        }
        const int level = block.blockFormat().headingLevel();
        if ((level == 2 || level == 3) && !blockAnchor.isEmpty()) {
            auto* item =
                new QListWidgetItem(level == 3 ? QStringLiteral("    ") + block.text() : block.text(), contents_);
            item->setData(Qt::UserRole, blockAnchor);
            anchors_ << blockAnchor;
        }
    }
}

// An empty anchor means the top of the guide. An unknown one returns false and leaves the view as
// it is.
bool GuideWindow::showSection(const QString& anchor) {
    if (anchor.isEmpty()) {
        browser_->verticalScrollBar()->setValue(0);
        return true;
    }
    if (!documentAnchors_.contains(anchor)) return false;
    browser_->scrollToAnchor(anchor);
    const int row = static_cast<int>(anchors_.indexOf(anchor));
    // An anchor outside the listed headings gives -1 and keeps the current selection. Setting the
    // row emits neither of the connected signals, so this does not call itself again.
    if (row >= 0) contents_->setCurrentRow(row);
    return true;
}

bool GuideWindow::find(const QString& text, bool backward) {
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (browser_->find(text, flags)) return true;
    // Round the end: from the other end of the document once more.
    QTextCursor cursor = browser_->textCursor();
    // Moving without keeping the anchor also drops the selection, so the second search covers the
    // whole document. A sole match that is already selected is therefore found again and counts as
    // success.
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    // textCursor() returned a copy; the move takes effect only once it is set back.
    browser_->setTextCursor(cursor);
    return browser_->find(text, flags);
}

void GuideWindow::findFromField(bool backward) {
    const bool found = find(findField_->text(), backward);
    // An empty field makes find() return false but is no failed search, so it clears the message.
    findResult_->setText(found || findField_->text().isEmpty() ? QString() : QStringLiteral("Not found"));
}

// Only direct children of the parent are considered. Without a parent each call creates a new
// window, which the caller then has to delete. The result of showSection() is ignored: an unknown
// anchor still opens the guide.
GuideWindow* openGuideWindow(QWidget* parent, const QString& anchor) {
    auto* guide = parent != nullptr ? parent->findChild<GuideWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (guide == nullptr) guide = new GuideWindow(findGuideFile(), parent);
    guide->show();
    guide->raise();
    guide->activateWindow();
    guide->showSection(anchor);
    return guide;
}

}  // namespace stillpoint
