// fopen modes for the library's files, which child processes of the caller must not inherit: glibc marks
// that with "e" (close on exec), the Windows C runtime with "N" (not inherited). Logs are text files: on
// Windows each line end is stored as CR LF.
#pragma once

namespace hedlink {

#if defined(_WIN32)
inline constexpr char kLogOpenMode[] = "wN";
inline constexpr char kSourceOpenMode[] = "rbN";
#else
inline constexpr char kLogOpenMode[] = "we";
inline constexpr char kSourceOpenMode[] = "rbe";
#endif

}  // namespace hedlink
