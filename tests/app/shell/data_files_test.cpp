// Where pictures and sounds are found: the current folder, beside the program, then the installed
// data folder relative to the program.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "data_files.h"
#include "temp_folder.h"

namespace stillpoint::shell_test {
namespace {

// The expected lists are compared as text and in order, so the installed folder must come back
// already cleaned: from "/opt/unpacked/usr/bin" it is "/opt/unpacked/usr/" plus the data folder,
// with no ".." left in it.
TEST(DataFiles, FoldersAreTheCurrentOneBesideTheProgramThenTheInstalledShareFolder) {
    EXPECT_EQ(dataFileFolders(QStringLiteral("/opt/unpacked/usr/bin")),
              (QStringList{QDir::currentPath(), QStringLiteral("/opt/unpacked/usr/bin"),
                           QStringLiteral("/opt/unpacked/usr/" STILLPOINT_INSTALL_DATADIR)}));
    // Without a program folder nothing can be built relative to it, so just the current folder
    // remains.
    EXPECT_EQ(dataFileFolders(QString()), QStringList{QDir::currentPath()});
}

TEST(DataFiles, TheFirstFolderHoldingTheFileWins) {
    test_support::TempFolder dir;
    const QStringList folders{QString::fromStdString(dir.file("current")), QString::fromStdString(dir.file("bin")),
                              QString::fromStdString(dir.file("share"))};
    // Creates an empty file, making its parent folders first because opening a file for writing
    // does not create them. The ASSERT leaves this lambda only, not the test.
    const auto put = [&](int folder, const QString& relative) {
        const QString path = QDir(folders[folder]).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    put(2, QStringLiteral("images/play.bmp"));
    put(2, QStringLiteral("sounds/ton.wav"));
    put(1, QStringLiteral("sounds/ton.wav"));
    put(0, QStringLiteral("images/stop.bmp"));
    put(2, QStringLiteral("images/stop.bmp"));
    QDir().mkpath(QDir(folders[0]).filePath(QStringLiteral("images/pause.bmp")));  // a folder, not a file

    struct Row {
        int line;
        const char* relative;
        int folder;  // -1: not found
    };
    // Each file's copies decide its row: ton.wav lies in 1 and 2, so 1 wins; stop.bmp lies in 0
    // and 2, so 0 wins.
    const Row rows[] = {
        {__LINE__, "images/play.bmp", 2},
        {__LINE__, "images\\play.bmp", 2},
        {__LINE__, "sounds/ton.wav", 1},
        {__LINE__, "images/stop.bmp", 0},
        {__LINE__, "images/pause.bmp", -1},
        {__LINE__, "images/missing.bmp", -1},
        {__LINE__, "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const QString found = findDataFile(QString::fromLatin1(row.relative), folders);
        if (row.folder < 0) {
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        } else {
            QString relative = QString::fromLatin1(row.relative);
            // The backslash row must find the same file as the slash row, so the expected path is
            // always built with slashes.
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            EXPECT_EQ(found, QDir(folders[row.folder]).filePath(relative));
        }
    }
    // An absolute path is never looked up.
    EXPECT_TRUE(findDataFile(QDir(folders[2]).filePath(QStringLiteral("images/play.bmp")), folders).isEmpty());
}

}  // namespace
}  // namespace stillpoint::shell_test
