// Loading the signal algorithm library at run time and binding its entry points by name.
//
// The library file is libQmxCalcDll.so.1 (its SONAME, so the runtime package alone suffices). It is
// looked for beside the program first, then in ../lib relative to the program (where the build puts
// its libraries), then in the installed library folder relative to the program (../lib/<multiarch>
// in a Debian package), then through the system's own library search. It is never linked at build
// time.
#pragma once

#include <string>
#include <vector>

#include "algo_entry_points.h"

namespace stillpoint {

inline constexpr const char* kAlgoLibraryFileName = "libQmxCalcDll.so.1";

enum class AlgoBinding {
    NotFound,  // no candidate could be loaded: nothing is bound
    NotBound,  // a library was loaded but lacks QMX_SIG_DataStream: it was released again
    Bound,     // QMX_SIG_DataStream and whatever else exists are bound; the library stays loaded
};

struct AlgoLoadResult {
    AlgoBinding binding = AlgoBinding::NotFound;
    std::string path;  // the candidate that was loaded, if any
};

// The candidates in search order for a program at `programDir` (empty: the running program's folder);
// `libDirFromProgram` is the installed library folder relative to it (empty: the one this build
// installs to, such as "../lib/x86_64-linux-gnu").
std::vector<std::string> algoLibraryCandidates(const std::string& programDir = {},
                                               const std::string& libDirFromProgram = {});

// Tries the candidates in order (a bare file name uses the system's search) and binds the first
// one that loads. Entry points are looked up in the order Init, Uninit, RegisterCallback,
// SdkVersion, AlgoVersion, Start, Pause, Stop, DataStream; the two version functions are looked up
// and not kept. Pointers not found stay null, and callers check each one before calling it.
AlgoLoadResult loadAlgoLibrary(AlgoEntryPoints& entry, const std::vector<std::string>& candidates);

}  // namespace stillpoint
