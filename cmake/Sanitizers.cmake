# Sanitizer and fuzzing builds.
#
# MORVALIN_SANITIZE builds everything with the named sanitizers: "address,undefined" (AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer) or "thread" (ThreadSanitizer). MORVALIN_FUZZ (clang
# only) instruments everything for libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer and
# adds the fuzz targets under fuzz/. scripts/sanitize.sh and scripts/fuzz.sh configure both, with the
# runtime options and suppression files under cmake/sanitizers/.
#
# An instrumented build sets MORVALIN_INSTRUMENTED_RUNTIME. The sanitizer runtime must then be the one
# shared copy of the process: the converter links libstdc++ dynamically (a static copy would keep its
# own operator new out of the runtime's sight), and p2p.so may leave the runtime's symbols undefined
# (the program that loads it brings them).
set(MORVALIN_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")
set_property(CACHE MORVALIN_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")
option(MORVALIN_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

set(MORVALIN_INSTRUMENTED_RUNTIME OFF)

if(MORVALIN_SANITIZE)
  if(NOT MORVALIN_SANITIZE MATCHES "^(address,undefined|undefined,address|address|thread)$")
    message(FATAL_ERROR "MORVALIN_SANITIZE must be address,undefined or thread, not '${MORVALIN_SANITIZE}'")
  endif()
  if(MORVALIN_FUZZ)
    message(FATAL_ERROR "MORVALIN_FUZZ brings its own sanitizers: leave MORVALIN_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=${MORVALIN_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MORVALIN_SANITIZE})
  set(MORVALIN_INSTRUMENTED_RUNTIME ON)
endif()

if(MORVALIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MORVALIN_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++ "
                        "-DCMAKE_C_COMPILER=clang)")
  endif()
  # Every library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(MORVALIN_INSTRUMENTED_RUNTIME ON)
endif()
