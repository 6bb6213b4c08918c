// The user guide in the program: Help "User guide" and F1 open it in a window of its own; every link,
// anchor and picture of it resolves; each link of the About box opens its section; every control of
// the main and journal windows says what it is (tooltip and screen-reader description).
#include <set>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QtCharts/QChartView>

#include "about_dialog.h"
#include "control_table.h"
#include "guide_window.h"
#include "help_texts.h"
#include "journal_window.h"
#include "window_fixture.h"

namespace stillpoint::shell_test {
namespace {

class GuideTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The guide as the build copies it beside the program.
        ASSERT_TRUE(QFile::link(QStringLiteral(GUIDE_BUILD_DIR), QStringLiteral("guide")));
    }

    GuideWindow* guideOf(MainWindow& w) { return w.findChild<GuideWindow*>(); }
};

// Whether the section `anchor` begins at the top of the guide's view (or the view is scrolled as far
// as it goes and the section is in it).
::testing::AssertionResult sectionShown(GuideWindow* guide, const QString& anchor) {
    QTextBrowser* b = guide->browser();
    const QScrollBar* bar = b->verticalScrollBar();
    QTextDocument* doc = b->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().anchorNames().contains(anchor)) continue;
            const double top = doc->documentLayout()->blockBoundingRect(block).top();
            const int view = b->viewport()->height();
            const bool atTop = std::abs(top - bar->value()) <= 30;
            const bool inLastPage = bar->value() == bar->maximum() && top >= bar->value() && top < bar->value() + view;
            if (atTop || inLastPage) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << anchor.toStdString() << " at " << top << ", view at " << bar->value();
        }
    }
    return ::testing::AssertionFailure() << "no anchor " << anchor.toStdString();
}

TEST_F(GuideTest, MenuItemAndF1OpenTheGuideInAWindowOfItsOwn) {
    MainWindow& w = makeWindow();
    auto* item = w.findChild<QAction*>(QStringLiteral("userGuideAction"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&User guide"));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F1));

    item->trigger();
    settle();
    GuideWindow* guide = guideOf(w);
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(guide->isWindow());
    EXPECT_EQ(QFileInfo(guide->guideFile()).canonicalFilePath(),
              QFileInfo(QStringLiteral(GUIDE_BUILD_DIR "/index.html")).canonicalFilePath());
    EXPECT_TRUE(guide->browser()->toPlainText().contains(QStringLiteral("Stillpoint user guide")));
    EXPECT_GE(guide->sectionAnchors().size(), 16);
    EXPECT_EQ(guide->contents()->count(), guide->sectionAnchors().size());

    // F1 in the main window, with a control focused too, shows the same window again.
    guide->hide();
    QApplication::setActiveWindow(&w);  // the offscreen platform activates windows only when asked
    w.control(IDC_THRESHOLD_40)->setFocus();
    QTest::keyClick(&w, Qt::Key_F1);
    settle();
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(w.findChildren<GuideWindow*>().size(), 1);

    // Find goes round the end of the guide; a text that is nowhere is not found.
    EXPECT_TRUE(guide->find(QStringLiteral("Maximum solid time")));
    EXPECT_TRUE(guide->find(QStringLiteral("Maximum solid time")));
    EXPECT_EQ(guide->browser()->textCursor().selectedText(), QStringLiteral("Maximum solid time"));
    EXPECT_FALSE(guide->find(QStringLiteral("no such words in the guide")));

    // Without an installed guide the window says where it looked.
    GuideWindow missing{QString()};
    EXPECT_TRUE(missing.browser()->toPlainText().contains(QStringLiteral("not installed")));
}

// One walk over the rendered guide: every internal link leads to an anchor, every file link and
// picture to a file that loads, no address is a placeholder, and the contents list names every section.
TEST_F(GuideTest, EveryLinkAnchorAndPictureOfTheGuideResolves) {
    const QString file = findGuideFile();
    ASSERT_FALSE(file.isEmpty());
    GuideWindow guide(file);
    QTextDocument* doc = guide.browser()->document();
    const QUrl base = QUrl::fromLocalFile(file);

    std::set<QString> anchors;
    std::vector<QString> links;
    std::vector<QString> pictures;
    int sections = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2) ++sections;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& name : f.anchorNames()) anchors.insert(name);
            if (f.isAnchor() && !f.anchorHref().isEmpty()) links.push_back(f.anchorHref());
            if (f.isImageFormat()) pictures.push_back(f.toImageFormat().name());
        }
    }
    EXPECT_GE(links.size(), 40U);
    EXPECT_GE(pictures.size(), 9U);
    EXPECT_EQ(sections, 17);  // the contents and sixteen numbered sections

    for (const QString& href : links) {
        SCOPED_TRACE(href.toStdString());
        const QUrl url(href);
        EXPECT_FALSE(href.contains(QStringLiteral("example.")));
        if (url.scheme().isEmpty() && url.path().isEmpty()) {
            EXPECT_EQ(anchors.count(url.fragment()), 1U) << "no anchor";
        } else if (url.scheme().isEmpty() || url.isLocalFile()) {
            EXPECT_TRUE(QFileInfo::exists(base.resolved(url).toLocalFile())) << "no file";
        } else {
            EXPECT_TRUE(url.scheme() == QLatin1String("https")) << "not an https address";
        }
    }
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        const QUrl url = base.resolved(QUrl(name));
        EXPECT_FALSE(QImage(url.toLocalFile()).isNull()) << "the picture does not load";
        const QVariant loaded = doc->resource(QTextDocument::ImageResource, QUrl(name));
        EXPECT_TRUE(loaded.isValid()) << "the browser does not find the picture";
    }
    for (const QString& anchor : guide.sectionAnchors()) {
        EXPECT_EQ(anchors.count(anchor), 1U) << anchor.toStdString();
    }
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("example.org")));
}

TEST_F(GuideTest, EachAboutLinkOpensItsSectionOfTheGuide) {
    MainWindow& w = makeWindow();
    int count = 0;
    const AboutDialog::Line* lines = AboutDialog::lines(&count);
    std::set<std::string> targets;
    for (int k = 0; k < count; ++k) {
        const AboutDialog::Line& line = lines[k];
        SCOPED_TRACE(line.y);
        EXPECT_EQ(std::string(line.text).find("example."), std::string::npos);
        if (line.link == nullptr) continue;
        const QString anchor = QUrl(QString::fromLatin1(line.link)).fragment();
        targets.insert(anchor.toStdString());

        AboutDialog box(&w, w.clientArea());
        box.show();
        auto* label = box.findChild<QLabel*>(QStringLiteral("aboutLink%1").arg(line.y));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QString::fromUtf8(line.text).toHtmlEscaped()));
        emit label->linkActivated(QString::fromLatin1(line.link));
        settle();
        EXPECT_FALSE(box.isVisible());
        GuideWindow* guide = guideOf(w);
        ASSERT_NE(guide, nullptr);
        EXPECT_TRUE(guide->isVisible());
        EXPECT_TRUE(sectionShown(guide, anchor));
        guide->showSection(QStringLiteral("privacy"));  // elsewhere, so the next link has to move it
    }
    // The guide, the practice, the stop rule and support are each one click away.
    for (const char* needed : {"top", "practice", "stop-rule", "support"})
        EXPECT_EQ(targets.count(needed), 1U) << needed;
}

// One table over the controls: each has one sentence, as tooltip and as accessible description.
// A widget that a control is made of (a table's header, a find field's clear button).
bool partOfAControl(const QWidget* c, const QWidget* window) {
    for (const QWidget* p = c->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p) != nullptr || qobject_cast<const QLineEdit*>(p) != nullptr ||
            qobject_cast<const QComboBox*>(p) != nullptr) {
            return true;
        }
    }
    return false;
}

TEST_F(GuideTest, EveryControlOfTheMainAndJournalWindowsSaysWhatItIs) {
    auto expectHelp = [](const QWidget* c, const std::string& what) {
        SCOPED_TRACE(what);
        const QString tip = c->toolTip();
        EXPECT_FALSE(tip.isEmpty());
        EXPECT_EQ(c->accessibleDescription(), tip);
        EXPECT_TRUE(tip.endsWith(QLatin1Char('.'))) << tip.toStdString();
        EXPECT_FALSE(tip.contains(QStringLiteral(". "))) << "more than one sentence: " << tip.toStdString();
    };
    MainWindow& w = makeWindow();
    for (const ControlDef& def : controlTable()) {
        if (def.id == IDC_START || def.id == IDC_PAUSE || def.id == IDC_STOP || w.control(def.id) != nullptr) {
            ASSERT_NE(w.control(def.id), nullptr);
            expectHelp(w.control(def.id), "control " + std::to_string(def.id) + " " + def.text);
        }
    }
    expectHelp(w.clientArea(), "the client area");
    for (int group = 1; group <= 7; ++group) {
        const QWidget* panel = w.findChild<QWidget*>(QStringLiteral("radioGroup%1").arg(group));
        ASSERT_NE(panel, nullptr);
        expectHelp(panel, "radio group " + std::to_string(group));
    }

    // The journal window (on a journal that does not exist yet) and the guide window: every button,
    // box, list, chart, field and named text.
    JournalWindow journal(QStringLiteral("no-journal.sqlite3"));
    GuideWindow guide(findGuideFile());
    for (QWidget* window : {static_cast<QWidget*>(&journal), static_cast<QWidget*>(&guide)}) {
        int checked = 0;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (c->window() != window || partOfAControl(c, window)) continue;
            const bool control =
                qobject_cast<QAbstractButton*>(c) != nullptr || qobject_cast<QComboBox*>(c) != nullptr ||
                qobject_cast<QAbstractItemView*>(c) != nullptr || qobject_cast<QChartView*>(c) != nullptr ||
                qobject_cast<QTextBrowser*>(c) != nullptr || qobject_cast<QLineEdit*>(c) != nullptr ||
                qobject_cast<JournalChartView*>(c) != nullptr ||
                (qobject_cast<QLabel*>(c) != nullptr && !c->objectName().isEmpty());
            if (!control) continue;
            expectHelp(c, (window->objectName() + QLatin1Char(' ') + c->objectName() + QLatin1Char(' ') +
                           QString::fromLatin1(c->metaObject()->className()))
                              .toStdString());
            ++checked;
        }
        EXPECT_GE(checked, 6);
    }
}

}  // namespace
}  // namespace stillpoint::shell_test
