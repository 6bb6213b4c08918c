# Helpers shared by every test folder.
#
# Labels say which runs of scripts/test.sh execute a test:
#   (every test)  the plain build
#   asan          also the AddressSanitizer + UBSan build (give it to every test that can take it)
#   tsan          also the ThreadSanitizer build (tests of threaded code)
#   e2e           end-to-end tests that start the program or the headset simulator
#   fuzz          the libFuzzer build (added by stillpoint_add_fuzzer)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # The Windows build compiles GoogleTest from Debian's sources (package googletest) with the cross compiler.
  set(STILLPOINT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${STILLPOINT_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gtest_main gmock)
      if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
      endif()
    endforeach()
  endif()
else()
  find_package(GTest REQUIRED)
endif()

if(STILLPOINT_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

# Test sources share precompiled headers: GoogleTest/GoogleMock with the standard library, and for
# tests of the Qt program the same plus the Qt classes they use. Parsing these headers is most of
# the cost of compiling a test file. Each set is built once, by a small holder executable whose
# compile flags match the tests that reuse it.
set(STILLPOINT_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <sstream> <string> <thread> <vector>)
set(STILLPOINT_TEST_PCH_QT_HEADERS
  <QAbstractButton> <QApplication> <QCoreApplication> <QDir> <QFile> <QImage> <QLabel> <QPainter>
  <QPushButton> <QTemporaryDir> <QTimer> <QWidget>)

function(stillpoint_test_pch_holder holder)
  if(TARGET ${holder})
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/tests/${holder}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "int main() { return 0; }\n")
  endif()
  add_executable(${holder} ${source})
  set_target_properties(${holder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/pch)
  target_link_libraries(${holder} PRIVATE GTest::gmock)
  if(holder STREQUAL "test_pch_qt")
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(${holder} PRIVATE Qt6::Widgets)
    target_precompile_headers(${holder} PRIVATE ${STILLPOINT_TEST_PCH_HEADERS} ${STILLPOINT_TEST_PCH_QT_HEADERS})
  else()
    target_precompile_headers(${holder} PRIVATE ${STILLPOINT_TEST_PCH_HEADERS})
  endif()
endfunction()

# stillpoint_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [QT] [RUNNER command...])
# One ctest test per executable; the executable lands in build/tests. A test that runs other
# programs or loads libraries at run time declares them with add_dependencies(<name> ...).
# QT: the test is compiled against Qt (it shares the Qt precompiled headers).
# RUNNER: ctest runs the command with the executable's path and arguments appended.
function(stillpoint_add_gtest name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS;LABELS;RUNNER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(T_QT)
    set(holder test_pch_qt)
  else()
    set(holder test_pch_gtest)
  endif()
  stillpoint_test_pch_holder(${holder})
  target_precompile_headers(${name} REUSE_FROM ${holder})
  # The files of one test executable are compiled as one (unity build): file-scope names, even in
  # anonymous namespaces, must differ between them.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  if(WIN32)
    # Beside the DLLs, where Windows looks for them first.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  else()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  endif()
  if(T_RUNNER)
    add_test(NAME ${name} COMMAND ${T_RUNNER} $<TARGET_FILE:${name}> --gtest_brief=1
             WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # tests_<label> builds every test of that label (and what it declares it needs), so a sanitizer
  # build compiles only the tests it runs.
  foreach(label ${T_LABELS})
    if(NOT TARGET tests_${label})
      add_custom_target(tests_${label})
    endif()
    add_dependencies(tests_${label} ${name})
  endforeach()
endfunction()

# stillpoint_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n] [CORPUS dir])
# Built only with STILLPOINT_FUZZ (in the clang AddressSanitizer build); runs for a bounded time as
# a ctest test labelled fuzz: n seconds (60 when not given), at most STILLPOINT_FUZZ_MAX_SECONDS when
# that is set.
function(stillpoint_add_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT STILLPOINT_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  if(STILLPOINT_FUZZ_MAX_SECONDS AND F_SECONDS GREATER STILLPOINT_FUZZ_MAX_SECONDS)
    set(F_SECONDS ${STILLPOINT_FUZZ_MAX_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
  set(work ${PROJECT_BINARY_DIR}/fuzz/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  set(dirs ${work})
  if(F_CORPUS)
    list(APPEND dirs ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048
           -artifact_prefix=${PROJECT_BINARY_DIR}/fuzz/${name}- ${dirs})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
