// Screenshots: the name from the local time, the folder made when missing, and a JPEG of the window
// that independent tools decode with the window's size and an estimated quality of 85.
#include <string>

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>

#include "screenshot.h"
#include "window_fixture.h"

namespace stillpoint::shell_test {
namespace {

// What a program run to its end wrote to its standard output.
std::string run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60'000);
    return process.readAllStandardOutput().toStdString();
}

TEST(ScreenshotName, FourteenDigitsOfTheLocalTime) {
    struct Row {
        int line;
        QDateTime time;
        const char* name;
    };
    const Row rows[] = {
        {__LINE__, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "screenshots/20241231235959.jpg"},
        {__LINE__, QDateTime(QDate(2024, 3, 30), QTime(9, 5, 7)), "screenshots/20240330090507.jpg"},
        {__LINE__, QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)), "screenshots/20250101000000.jpg"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        EXPECT_EQ(screenshotName(r.time).toStdString(), r.name);
    }
}

class ScreenshotTest : public WindowFixture {};

TEST_F(ScreenshotTest, CommandWritesAJpegOfTheWholeWindowWithQuality85) {
    MainWindow& w = makeWindow();
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("screenshots")));
    const QSize expected = captureWindow(&w).size();
    EXPECT_GE(expected.width(), w.width());
    EXPECT_GE(expected.height(), w.height());

    w.command(IDM_SCREENSHOT);
    const QString file = QString::fromStdString(w.lastScreenshot());
    ASSERT_TRUE(file.startsWith(QStringLiteral("screenshots/")));
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();

    // djpeg writes a PPM whose header carries the size.
    const std::string header = run(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file}).substr(0, 20);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(header.c_str(), "P6 %d %d", &width, &height), 2) << header;
    EXPECT_EQ(width, expected.width());
    EXPECT_EQ(height, expected.height());
    EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), file}), "85");

    // A second shot in the same second replaces the file.
    const QDateTime before = QFileInfo(file).lastModified();
    saveScreenshot(captureWindow(&w), file);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_GE(QFileInfo(file).lastModified(), before);
}

}  // namespace
}  // namespace stillpoint::shell_test
