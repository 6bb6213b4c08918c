// Loading the algorithm library by name at run time: where it is looked for and the three outcomes.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "algo_library.h"

namespace stillpoint {
namespace {

bool nothingBound(const AlgoEntryPoints& e) {
    return e.initFn == nullptr && e.uninitFn == nullptr && e.registerCallbackFn == nullptr &&
           e.startFn == nullptr && e.pauseFn == nullptr && e.stopFn == nullptr && e.dataStreamFn == nullptr;
}

TEST(AlgoLibrary, CandidatesAreBesideTheProgramThenTheBuildLibFolderThenTheSystemSearch) {
    EXPECT_EQ(algoLibraryCandidates("/opt/stillpoint/bin"),
              (std::vector<std::string>{"/opt/stillpoint/bin/libQmxCalcDll.so",
                                        "/opt/stillpoint/lib/libQmxCalcDll.so", "libQmxCalcDll.so"}));
    const auto running = algoLibraryCandidates();
    ASSERT_EQ(running.size(), 3u);
    EXPECT_NE(running[0].find("/tests/libQmxCalcDll.so"), std::string::npos) << running[0];
}

TEST(AlgoLibrary, NotFoundBindsNothing) {
    AlgoEntryPoints e;
    const AlgoLoadResult r = loadAlgoLibrary(e, {"/nonexistent/libQmxCalcDll.so"});
    EXPECT_EQ(r.binding, AlgoBinding::NotFound);
    EXPECT_TRUE(nothingBound(e));
}

TEST(AlgoLibrary, LibraryWithoutDataStreamIsReleasedAndNothingIsBound) {
    AlgoEntryPoints e;
    const AlgoLoadResult r = loadAlgoLibrary(e, {FAKE_QMX_PARTIAL, FAKE_QMX_FULL});
    EXPECT_EQ(r.binding, AlgoBinding::NotBound) << "the first library that loads decides";
    EXPECT_EQ(r.path, FAKE_QMX_PARTIAL);
    EXPECT_TRUE(nothingBound(e));
}

TEST(AlgoLibrary, UnreadableCandidateIsSkippedAndTheNextOneBound) {
    QTemporaryDir dir;
    const QString bogus = dir.filePath(QStringLiteral("libQmxCalcDll.so"));
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a shared library");
    f.close();

    AlgoEntryPoints e;
    const AlgoLoadResult r = loadAlgoLibrary(e, {bogus.toStdString(), FAKE_QMX_FULL});
    EXPECT_EQ(r.binding, AlgoBinding::Bound);
    EXPECT_EQ(r.path, FAKE_QMX_FULL);
    EXPECT_NE(e.initFn.load(), nullptr);
    EXPECT_NE(e.uninitFn.load(), nullptr);
    EXPECT_NE(e.registerCallbackFn.load(), nullptr);
    EXPECT_NE(e.startFn.load(), nullptr);
    EXPECT_NE(e.pauseFn.load(), nullptr);
    EXPECT_NE(e.stopFn.load(), nullptr);
    ASSERT_NE(e.dataStreamFn.load(), nullptr);
    const std::int16_t value = 200;
    EXPECT_EQ(e.dataStreamFn.load()(QMX_DATA_POOR_SIGNAL, &value, 1), 0) << "the bound function is callable";
}

}  // namespace
}  // namespace stillpoint
