// The user guide in a window of its own (Help menu "User guide", key F1): the guide's HTML in a text
// browser, a contents list of its sections, and a find field.
//
// The guide is "guide/index.html" with its pictures in "guide/images", looked up like the pictures
// and sounds: in the current folder, beside the program (the build tree copies it there) and in the
// installed data folder (share/stillpoint/guide). A guide that is not found leaves a short note in
// the window saying where it was looked for.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace stillpoint {

inline constexpr const char* kGuideFile = "guide/index.html";

// The guide's index file in the folders searched for data files, or an empty string.
QString findGuideFile();

class GuideWindow final : public QWidget {
    Q_OBJECT
public:
    // Shows `guideFile` (empty: a note that the guide is not installed).
    explicit GuideWindow(const QString& guideFile, QWidget* parent = nullptr);

    // Scrolls to the section whose anchor is `anchor` (empty: the top); false when there is none.
    bool showSection(const QString& anchor);
    // Finds the next (or previous) place of `text`, going round at the end; false when it is nowhere.
    bool find(const QString& text, bool backward = false);

    const QString& guideFile() const { return file_; }
    QTextBrowser* browser() const { return browser_; }
    QListWidget* contents() const { return contents_; }
    // The anchor of each entry of the contents list, in its order.
    const QStringList& sectionAnchors() const { return anchors_; }

private:
    void buildContents();
    void findFromField(bool backward);

    const QString file_;
    QTextBrowser* browser_ = nullptr;
    QListWidget* contents_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QLabel* findResult_ = nullptr;
    QStringList anchors_;
    QStringList documentAnchors_;  // every anchor of the document
};

// Opens the guide window of `parent` (a new one, or the one already open, raised) at `anchor`.
GuideWindow* openGuideWindow(QWidget* parent, const QString& anchor = {});

}  // namespace stillpoint
