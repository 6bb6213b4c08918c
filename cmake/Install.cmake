# Where `cmake --install` puts things (GNUInstallDirs), and how an installed program finds its
# libraries and data wherever the installed tree is unpacked.
#
#   bin/                    stillpoint and the tools: a tool adds `install(TARGETS <tool>)` to its own
#                           CMakeLists.txt (listed in tools/CMakeLists.txt) and needs nothing else
#   <libdir>/               libhedlink.so.1 and libQmxCalcDll.so.1 (lib/<multiarch> under /usr on Debian)
#   share/stillpoint/       the pictures and sounds
#
# Every install rule without a COMPONENT belongs to "runtime" (the package stillpoint); headers,
# pkg-config files and the development symlinks belong to "dev" (stillpoint-dev).
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME runtime)

# Paths from the program's folder to the libraries and to the data, used both for the RUNPATH
# ($ORIGIN/...) and by the program itself (see app/shell/algo_library.cpp, data_files.cpp).
set(STILLPOINT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/stillpoint)
file(RELATIVE_PATH STILLPOINT_LIBDIR_FROM_BINDIR
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH STILLPOINT_DATADIR_FROM_BINDIR
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${STILLPOINT_INSTALL_DATADIR})

# Installed executables find hedlink relative to themselves; the build tree keeps its absolute
# RUNPATH to build/lib.
set(CMAKE_INSTALL_RPATH "$ORIGIN/${STILLPOINT_LIBDIR_FROM_BINDIR}")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)
