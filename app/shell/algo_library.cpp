/*
 * Finds the signal library at run time and fills the caller's table of function pointers.
 * algoLibraryCandidates() only builds an ordered list of paths; loadAlgoLibrary() walks such a
 * list, keeps the first library that opens and looks its functions up by name. The table is
 * written only once the required function has been found, so any other outcome leaves it as it
 * was.
 */
#include "algo_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace stillpoint {
namespace {

std::string runningProgramDir() {
    char buf[PATH_MAX];
    // readlink() adds no terminating NUL, so one byte of the buffer is held back for it.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return std::filesystem::path(buf).parent_path().string();
}

template <typename Fn>
Fn lookup(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

std::vector<std::string> algoLibraryCandidates(const std::string& programDir, const std::string& libDirFromProgram) {
    const std::string dir = programDir.empty() ? runningProgramDir() : programDir;
    const std::string libDir =
        libDirFromProgram.empty() ? std::string(STILLPOINT_LIBDIR_FROM_BINDIR) : libDirFromProgram;
    std::vector<std::string> out;
    // When the program's folder can't be read, only the bare file name is offered.
    if (!dir.empty()) {
        const std::filesystem::path base(dir);
        out.push_back((base / kAlgoLibraryFileName).string());
        // Normalising works on the text alone: from /opt/app/bin this gives the file in
        // /opt/app/lib. It also lets the comparison below drop a duplicate when libDir is
        // "../lib".
        const std::string buildLib = (base / ".." / "lib" / kAlgoLibraryFileName).lexically_normal().string();
        out.push_back(buildLib);
        const std::string installedLib = (base / libDir / kAlgoLibraryFileName).lexically_normal().string();
        if (installedLib != buildLib) out.push_back(installedLib);
    }
    out.emplace_back(kAlgoLibraryFileName);  // the system's search
    return out;
}

AlgoLoadResult loadAlgoLibrary(AlgoEntryPoints& entry, const std::vector<std::string>& candidates) {
    AlgoLoadResult result;
    void* handle = nullptr;
    for (const std::string& candidate : candidates) {
        // A path with a slash is opened as it is; a bare name goes through the system's search.
        if (candidate.find('/') != std::string::npos && !std::filesystem::exists(candidate)) continue;
        // RTLD_NOW resolves undefined functions here, so a library with a missing dependency fails
        // now and the next candidate is tried, rather than failing at a later call.
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            result.path = candidate;
            break;
        }
    }
    if (handle == nullptr) return result;

    const auto init = lookup<QmxInitFn>(handle, "QMX_SIG_Init");
    const auto uninit = lookup<QmxUninitFn>(handle, "QMX_SIG_Uninit");
    const auto registerCallback = lookup<QmxRegisterCallbackFn>(handle, "QMX_SIG_RegisterCallback");
    (void)dlsym(handle, "QMX_SIG_SdkVersion");
    (void)dlsym(handle, "QMX_SIG_AlgoVersion");
    const auto start = lookup<QmxStartFn>(handle, "QMX_SIG_Start");
    const auto pause = lookup<QmxPauseFn>(handle, "QMX_SIG_Pause");
    const auto stop = lookup<QmxStopFn>(handle, "QMX_SIG_Stop");
    const auto dataStream = lookup<QmxDataStreamFn>(handle, "QMX_SIG_DataStream");

    // The search is not resumed: the first library that opens decides the result, and path still
    // names it.
    if (dataStream == nullptr) {
        dlclose(handle);
        result.binding = AlgoBinding::NotBound;
        return result;
    }
    entry.initFn.store(init);
    entry.uninitFn.store(uninit);
    entry.registerCallbackFn.store(registerCallback);
    entry.startFn.store(start);
    entry.pauseFn.store(pause);
    entry.stopFn.store(stop);
    entry.dataStreamFn.store(dataStream);
    result.binding = AlgoBinding::Bound;
    return result;  // the handle is kept open for the rest of the process
}

}  // namespace stillpoint
