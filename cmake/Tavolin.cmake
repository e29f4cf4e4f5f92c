# Helpers shared by every folder of the tree.

set(TVL_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wimplicit-fallthrough)
# GCC 12 reports overlaps inside std::string at -O3 that cannot happen (its
# -Wrestrict false positives, gone in GCC 13); the Release build of the
# benchmarks would fail on them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TVL_WARNINGS -Wno-restrict)
endif()
if(TVL_WERROR)
  list(APPEND TVL_WARNINGS -Werror)
endif()

# CI builds only to test, and a failure there needs a backtrace with file
# and line, not a debugger's view of the variables: line tables alone cost
# a fraction of the full debug tables to build and to link. GCC and clang
# generate the same machine code whatever the debug level, so the tests
# run what a full build ships (.ci/run sets TVL_DEBUG_TABLES=lines).
set(TVL_DEBUG_TABLES "full" CACHE STRING "Debug tables of the build: full, or lines (line tables only)")
set_property(CACHE TVL_DEBUG_TABLES PROPERTY STRINGS full lines)
if(TVL_DEBUG_TABLES STREQUAL "lines")
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
elseif(NOT TVL_DEBUG_TABLES STREQUAL "full")
  message(FATAL_ERROR "TVL_DEBUG_TABLES is full or lines, not ${TVL_DEBUG_TABLES}")
endif()

# The test programs each link the big product libraries with their debug
# tables; LLVM's linker does that in a third of the CPU time of the default
# one. Used when installed (scripts/deps.sh installs it).
option(TVL_LLD "Link with LLVM's linker when it is installed" ON)
if(TVL_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TVL_HAVE_LLD)
  if(TVL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(TVL_FUZZ)
  # Everything that a fuzz target links is instrumented for coverage.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

if(TVL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The instrumentation hides from GCC 12 that std::regex initialises its
  # matcher state, and it reports it as maybe uninitialised; the normal build
  # keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND TVL_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()

# ThreadSanitizer for the suites that run threads against each other (the
# programs marked TSAN, label "<subsystem>-tsan"; scripts/test.sh --tsan).
if(TVL_TSAN)
  if(TVL_SANITIZE)
    message(FATAL_ERROR "TVL_TSAN and TVL_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# tvl_target_defaults(<target>): warnings, include root, generated headers.
function(tvl_target_defaults target)
  target_compile_options(${target} PRIVATE ${TVL_WARNINGS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}"
                             "${PROJECT_BINARY_DIR}/generated")
endfunction()

# tvl_add_deliverable(<name> SOURCES ... [LIBS ...])
# One spec DLL: lib<name>.so in the common output folder, hidden visibility so
# that only functions marked TVL_EXPORT leave the library.
function(tvl_add_deliverable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # clang's sanitizer runtime lives in the executable, so an instrumented
  # library of the fuzz build leaves its symbols to the program.
  if(NOT TVL_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  tvl_target_defaults(${name})
  install(TARGETS ${name} LIBRARY DESTINATION lib/tavolin)
endfunction()

# tvl_add_static(<name> SOURCES ... [LIBS ...]): an internal library that is
# compiled into deliverables (position independent, hidden symbols).
function(tvl_add_static name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}"
                             "${PROJECT_BINARY_DIR}/generated")
  tvl_target_defaults(${name})
endfunction()

# What every test runs with, the scripts' tests too (one variable: see
# tvl_add_gtest; tests/scripts checks that every test has it):
# TVL_LOOPBACK_ONLY makes the printer search end the process when it would
# send beyond loopback, so a test whose search targets leave the machine
# fails instead of searching a real network.
set(TVL_TEST_ENVIRONMENT "TVL_LOOPBACK_ONLY=1")

# tvl_add_gtest(<name> LABEL <subsystem> [TSAN] [QT] SOURCES ... [LIBS ...] [DEPENDS ...])
# DEPENDS names targets (libraries loaded at run time, helper programs) that
# must be built before the test runs. TSAN: the program runs threads against
# each other and is also run under ThreadSanitizer; its label becomes
# "<subsystem>-tsan", which "-L <subsystem>" and "-L tsan" both select (one
# label: a list would not survive the discovery's property passing). QT: a
# program of windows (tvl_add_qt_test).
#
# One test program per subsystem: a second call with the same name (from
# another folder of the subsystem) adds its sources, libraries and
# dependencies to the program. Each program is linked once and every test of
# it still runs as a CTest test of its own, in a process of its own, named
# after the test, so label and name selections do not depend on which
# program holds a test. A subsystem has a second program only where the
# first cannot hold its tests: run from another folder (the fake transport
# folder), or linked to a library's objects that would shadow the library
# under test.
function(tvl_add_gtest name)
  cmake_parse_arguments(ARG "TSAN;QT" "LABEL" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT TVL_BUILD_TESTS)
    return()
  endif()
  if(ARG_TSAN)
    set(ARG_LABEL "${ARG_LABEL}-tsan")
  endif()
  if(TARGET ${name})
    get_target_property(label ${name} TVL_TEST_LABEL)
    if(NOT label STREQUAL ARG_LABEL)
      message(FATAL_ERROR "${name} holds the tests of ${label}, not of ${ARG_LABEL}")
    endif()
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(ARG_DEPENDS)
      add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES TVL_TEST_LABEL "${ARG_LABEL}")
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qt_test_main GTest::gmock GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  tvl_test_compile_options(${name})
  # Every test program uses the one precompiled testing header.
  target_precompile_headers(${name} REUSE_FROM tvl_test_pch)
  target_compile_definitions(${name} PRIVATE
    TVL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TVL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  # The discovery passes properties as a flat list, so a property keeps one
  # element only (the rest would be read as further property names):
  # ENVIRONMENT holds TVL_TEST_ENVIRONMENT's one variable, and the folders a
  # test asks for (TVL_SOURCE_DIR, TVL_BINARY_DIR) are compiled in.
  set(sanitizer_environment)
  if(TVL_TSAN)
    # Appended to the caller's options (a leading separator is harmless);
    # the programs a test starts inherit them.
    set(sanitizer_environment ENVIRONMENT_MODIFICATION
        "TSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan_suppressions.txt")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300
    ${sanitizer_environment}
    ENVIRONMENT "${TVL_TEST_ENVIRONMENT}")
endfunction()

# tvl_add_qt_test(<name> LABEL <subsystem> SOURCES ... [LIBS ...] [DEPENDS ...])
# A program of windows: the real dialogs driven with QTest under the
# offscreen platform, with the fixed font and DPI of the screens. Its main
# (tests/support/qt_test_main.cpp) makes the QApplication; the helpers of
# tests/support/qt_test_support.h find controls by object name, answer the
# dialogs the code under test opens and check that every visible text is
# there. A subsystem's window tests share one such program.
function(tvl_add_qt_test name)
  tvl_add_gtest(${name} QT ${ARGN})
endfunction()

# tvl_test_compile_options(<target>): what test code compiles with. Test code
# is most of what the build compiles, and most of its compile time goes into
# optimising the code that its assertions and matchers expand to, which then
# runs once: test code is compiled unoptimised and without debug tables
# (a fifth less compile time than -O1); the code under test keeps the build
# type's flags. The precompiled header and its users must agree on these.
function(tvl_test_compile_options target)
  tvl_target_defaults(${target})
  # Qt adds -fPIC to every program that links it, and a precompiled header
  # serves only code compiled alike: all test code is compiled that way.
  target_compile_options(${target} PRIVATE -fPIC)
  if(NOT TVL_SANITIZE AND NOT TVL_TSAN)
    # GCC 12 reports false overlaps and bounds inside std::string once it
    # optimises (kept off should a build add optimisation to test code).
    target_compile_options(${target} PRIVATE -O0 -g0 -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread)
  elseif(TVL_TSAN)
    # And so it does at -O2 under ThreadSanitizer.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# The testing headers, precompiled once for every test program. Their holder
# is a program too: a library would compile them for a shared object
# (-fPIC), which the test programs (-fPIE) cannot use.
function(tvl_add_test_pch)
  set(source "${PROJECT_BINARY_DIR}/generated/tvl_test_pch.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Holds the tests' precompiled header.\nint main() { return 0; }\n")
  add_executable(tvl_test_pch "${source}")
  set_target_properties(tvl_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(tvl_test_pch PRIVATE GTest::gmock GTest::gtest)
  tvl_test_compile_options(tvl_test_pch)
  target_precompile_headers(tvl_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>
                            <filesystem> <map> <memory> <functional>)
endfunction()

# tvl_add_benchmark(<name> SOURCES ... [LIBS ...]): built by the "benchmarks"
# target only, run on demand (scripts/bench.sh).
function(tvl_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT TVL_BUILD_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  tvl_target_defaults(${name})
  target_compile_definitions(${name} PRIVATE
    TVL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TVL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# tvl_add_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer target, built
# only in the clang build of scripts/fuzz.sh (TVL_FUZZ=ON) into fuzz/, where
# the script finds and runs it. Seeds go in tests/fuzz/seeds/<name>/.
function(tvl_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TVL_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  tvl_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  add_dependencies(fuzzers ${name})
endfunction()
