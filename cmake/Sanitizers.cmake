# Applies the chosen sanitizers to every target of the build.
if(STILLPOINT_FUZZ)
  # The fuzzers live in the AddressSanitizer + UBSan build, beside its tests.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT STILLPOINT_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "STILLPOINT_FUZZ needs clang and STILLPOINT_SANITIZE=address: "
                        "configure with CC=clang CXX=clang++ -DSTILLPOINT_SANITIZE=address")
  endif()
  # Everything is instrumented for coverage; only fuzzer executables link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(STILLPOINT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(STILLPOINT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT STILLPOINT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "STILLPOINT_SANITIZE must be empty, 'address' or 'thread'")
endif()
