// Loading the algorithm library by name at run time: where it is looked for and the three outcomes.
#include <algorithm>

#include <QFile>

#include <gtest/gtest.h>

#include "algo_library.h"
#include "temp_folder.h"

namespace stillpoint::shell_test {
namespace {

// The tests cover two steps: algoLibraryCandidates builds the ordered list of places to look, and
// loadAlgoLibrary walks such a list and fills the AlgoEntryPoints. The first candidate that loads
// settles the result: Bound when its functions are there, NotBound when they are not; NotFound
// means that none could be loaded. This helper checks that all seven pointers are null, which both
// failures must leave behind.
bool nothingBound(const AlgoEntryPoints& e) {
    return e.initFn == nullptr && e.uninitFn == nullptr && e.registerCallbackFn == nullptr && e.startFn == nullptr &&
           e.pauseFn == nullptr && e.stopFn == nullptr && e.dataStreamFn == nullptr;
}

TEST(AlgoLibrary, CandidatesAreBesideTheProgramThenTheLibFoldersThenTheSystemSearchBySoname) {
    // A Debian installation: the installed library folder is a second candidate after ../lib.
    EXPECT_EQ(algoLibraryCandidates("/opt/stillpoint/usr/bin", "../lib/x86_64-linux-gnu"),
              (std::vector<std::string>{
                  "/opt/stillpoint/usr/bin/libQmxCalcDll.so.1", "/opt/stillpoint/usr/lib/libQmxCalcDll.so.1",
                  "/opt/stillpoint/usr/lib/x86_64-linux-gnu/libQmxCalcDll.so.1", "libQmxCalcDll.so.1"}));
    // An installation whose library folder is ../lib lists it once.
    EXPECT_EQ(algoLibraryCandidates("/opt/stillpoint/bin", "../lib"),
              (std::vector<std::string>{"/opt/stillpoint/bin/libQmxCalcDll.so.1",
                                        "/opt/stillpoint/lib/libQmxCalcDll.so.1", "libQmxCalcDll.so.1"}));
    // The running program's folder and the library folder this build installs to.
    const auto running = algoLibraryCandidates();
    // Stops here if the list is too short, as front() and back() need entries.
    ASSERT_GE(running.size(), 3u);
    EXPECT_NE(running.front().find("/tests/libQmxCalcDll.so.1"), std::string::npos) << running.front();
    EXPECT_EQ(running.back(), "libQmxCalcDll.so.1");
    const std::string installed = std::string("/" STILLPOINT_INSTALL_LIBDIR "/libQmxCalcDll.so.1");
    EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                            [&](const std::string& candidate) {
                                // Tests whether the candidate ends with the installed path. The
                                // length must be checked first: the bare soname is shorter, and
                                // the unsigned subtraction would wrap to a position that compare()
                                // rejects by throwing.
                                return candidate.size() >= installed.size() &&
                                       candidate.compare(candidate.size() - installed.size(), installed.size(),
                                                         installed) == 0;
                            }))
        << "no candidate in " << installed;
}

TEST(AlgoLibrary, TheBuiltLibraryIsFoundByItsSonameInTheBuildTree) {
    // build/lib/libQmxCalcDll.so.1 is the link the build makes next to the versioned file.
    AlgoEntryPoints e;
    // With a single candidate no other copy on the machine can satisfy the test.
    const AlgoLoadResult r = loadAlgoLibrary(e, {QMX_BUILD_LIB_DIR "/libQmxCalcDll.so.1"});
    EXPECT_EQ(r.binding, AlgoBinding::Bound);
    EXPECT_NE(e.dataStreamFn.load(), nullptr);
}

TEST(AlgoLibrary, NotFoundBindsNothing) {
    AlgoEntryPoints e;
    const AlgoLoadResult r = loadAlgoLibrary(e, {"/nonexistent/libQmxCalcDll.so"});
    EXPECT_EQ(r.binding, AlgoBinding::NotFound);
    EXPECT_TRUE(nothingBound(e));
}

TEST(AlgoLibrary, LibraryWithoutDataStreamIsReleasedAndNothingIsBound) {
    AlgoEntryPoints e;
    // The complete library comes second and would bind, so a result of Bound would mean that the
    // search had wrongly gone on.
    const AlgoLoadResult r = loadAlgoLibrary(e, {FAKE_QMX_PARTIAL, FAKE_QMX_FULL});
    EXPECT_EQ(r.binding, AlgoBinding::NotBound) << "the first library that loads decides";
    // The path names the library that decided the result, even though nothing was bound from it.
    EXPECT_EQ(r.path, FAKE_QMX_PARTIAL);
    EXPECT_TRUE(nothingBound(e));
}

TEST(AlgoLibrary, UnreadableCandidateIsSkippedAndTheNextOneBound) {
    test_support::TempFolder dir;
    const QString bogus = QString::fromStdString(dir.file("libQmxCalcDll.so"));
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a shared library");
    // QFile buffers its writes; closing puts the bytes on disk before the loader opens the file.
    f.close();

    AlgoEntryPoints e;
    // A file that exists but cannot be loaded counts as no candidate, so the search goes on. This
    // differs from a library that loads but lacks a function, which ends it.
    const AlgoLoadResult r = loadAlgoLibrary(e, {bogus.toStdString(), FAKE_QMX_FULL});
    EXPECT_EQ(r.binding, AlgoBinding::Bound);
    EXPECT_EQ(r.path, FAKE_QMX_FULL);
    EXPECT_NE(e.initFn.load(), nullptr);
    EXPECT_NE(e.uninitFn.load(), nullptr);
    EXPECT_NE(e.registerCallbackFn.load(), nullptr);
    EXPECT_NE(e.startFn.load(), nullptr);
    EXPECT_NE(e.pauseFn.load(), nullptr);
    EXPECT_NE(e.stopFn.load(), nullptr);
    // An assertion that ends the test, because the pointer is called below and a null one would
    // crash the program.
    ASSERT_NE(e.dataStreamFn.load(), nullptr);
    const std::int16_t value = 200;
    // The call also needs the library to remain loaded after loadAlgoLibrary has returned.
    EXPECT_EQ(e.dataStreamFn.load()(QMX_DATA_POOR_SIGNAL, &value, 1), 0) << "the bound function is callable";
}

}  // namespace
}  // namespace stillpoint::shell_test
