// Showing a folder in the file manager: xdg-open gets the folder, absolute, as its one argument,
// whatever characters the name holds.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "fake_xdg_open.h"
#include "folder_opener.h"
#include "temp_folder.h"

namespace stillpoint::shell_test {
namespace {

TEST(FolderOpener, TheFolderIsOneAbsoluteArgumentWhateverItsName) {
    test_support::TempFolder folder;
    const QDir dir(QString::fromStdString(folder.path().string()));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    struct Row {
        int line;
        QString folder;    // as handed to the opener
        QString expected;  // what xdg-open must receive
    };
    const QString odd = dir.filePath(QStringLiteral("shots; touch HACKED $(touch HACKED2) `touch HACKED3` 'x\" *"));
    const Row rows[] = {
        {__LINE__, odd, odd},
        {__LINE__, QStringLiteral("--help"), dir.filePath(QStringLiteral("--help"))},  // never an option
        {__LINE__, QStringLiteral("screenshots"), dir.filePath(QStringLiteral("screenshots"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        FakeXdgOpen xdgOpen;
        ASSERT_TRUE(openInFileManager(row.folder));
        const auto arguments = xdgOpen.waitForArguments();
        ASSERT_TRUE(arguments.has_value()) << "xdg-open did not run";
        EXPECT_EQ(*arguments, QStringList{row.expected});
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QStringList{QStringLiteral("HACKED*")}).isEmpty());
    QDir::setCurrent(previous);
}

TEST(FolderOpener, NoXdgOpenOrNoFolderIsAFailure) {
    EXPECT_FALSE(openInFileManager(QString()));
    test_support::TempFolder emptyFolder;
    const QString empty = QString::fromStdString(emptyFolder.path().string());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.toLocal8Bit());
    EXPECT_FALSE(openInFileManager(empty));
    qputenv("PATH", path);
}

}  // namespace
}  // namespace stillpoint::shell_test
