# Project-wide target helpers: every library, test and benchmark goes through
# these so warnings, include roots and test labels stay uniform.

set(VARMO_WARNINGS -Wall -Wextra)
if("$ENV{CI}" STREQUAL "true")
  list(APPEND VARMO_WARNINGS -Werror)
endif()

include(VarmoBuildSpeed)
include(VarmoGTestSuites)
include(VarmoLayering)

# NO_UNITY (all three helpers): compile the target's files one by one; see
# VarmoBuildSpeed.cmake.

# varmo_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [NO_UNITY])
function(varmo_library name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VARMO_LIBRARIES ${name})
  # Kept apart from SOURCES, which the unity batches replace.
  set_property(TARGET ${name} PROPERTY VARMO_DECLARED_SOURCES ${ARG_SOURCES})
  varmo_speed_up(${name} LIBRARY ${ARG_NO_UNITY})
  # The public headers (include/) and the engine's own (src/) share the
  # "varmo/<folder>/" root, so an include reads the same from either tree.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VARMO_WARNINGS})
  if(ARG_PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# Each test suite is one ctest test (VarmoGTestSuites.cmake), labelled by
# the suffix of its name:
#   FooConcurrency.*  -> concurrency (also run under TSan)
#   FooIntegration.*  -> integration (real server, child process, renderer)
#   FooSlow.*         -> slow
#   anything else     -> unit
add_custom_target(varmo_concurrency_tests)

# llvmpipe's render threads per test process. The ThreadSanitizer preset sets
# 0: the driver is not instrumented, so the sanitizer reports races among its
# own threads that no test can act on; with 0 it draws on the calling thread.
set(VARMO_TEST_LP_NUM_THREADS 2 CACHE STRING "LP_NUM_THREADS of every test process")

# The ThreadSanitizer preset runs only the concurrency suites, so it compiles
# only the test files that hold one (and the files without tests, which hold
# shared fixtures): the rest of a concurrency executable's files would be
# compiled under the sanitizer and never run.
option(VARMO_TESTS_CONCURRENCY_ONLY "Build only the test files holding a concurrency suite" OFF)

# varmo_concurrency_sources(<out> <sources...>): the files of a test that hold
# a *Concurrency suite or no test at all.
function(varmo_concurrency_sources out)
  set(kept)
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE)
    file(STRINGS "${path}" any_test REGEX "TEST(_F|_P)? *\\( *[A-Za-z0-9_]+ *,")
    file(STRINGS "${path}" concurrency REGEX "TEST(_F|_P)? *\\( *[A-Za-z0-9_]*Concurrency *,")
    if(concurrency OR NOT any_test)
      list(APPEND kept "${src}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# varmo_test(<name> SOURCES ... LIBS ... [CONCURRENCY] [NO_UNITY])
function(varmo_test name)
  cmake_parse_arguments(ARG "CONCURRENCY;NO_UNITY" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_CONCURRENCY)
    # A test marked for the thread-sanitizer run without a concurrency suite
    # would only cost that build its fixtures and its link.
    set(has_concurrency OFF)
    foreach(src IN LISTS ARG_SOURCES)
      get_filename_component(path "${src}" ABSOLUTE)
      file(STRINGS "${path}" concurrency REGEX "TEST(_F|_P)? *\\( *[A-Za-z0-9_]*Concurrency *,")
      if(concurrency)
        set(has_concurrency ON)
        break()
      endif()
    endforeach()
    if(NOT has_concurrency)
      message(SEND_ERROR "varmo_test(${name}): CONCURRENCY without a *Concurrency suite in its sources")
    endif()
  endif()
  if(ARG_CONCURRENCY AND VARMO_TESTS_CONCURRENCY_ONLY)
    varmo_concurrency_sources(ARG_SOURCES ${ARG_SOURCES})
    # Batches of these few files would pair neighbours no other preset pairs,
    # and a name clash between them would show only in this build.
    set(ARG_NO_UNITY ON)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  varmo_speed_up(${name} TEST ${ARG_NO_UNITY})
  target_compile_options(${name} PRIVATE ${VARMO_WARNINGS} ${VARMO_TEST_OPTIMIZATION})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} varmo_test_support GTest::gtest GTest::gmock varmo_gtest_main)
  varmo_gtest_suites(${name} ENVIRONMENT "LP_NUM_THREADS=${VARMO_TEST_LP_NUM_THREADS}" UNIT_TIMEOUT 300 OTHER_TIMEOUT 600)
  if(ARG_CONCURRENCY)
    add_dependencies(varmo_concurrency_tests ${name})
  endif()
endfunction()

# varmo_benchmark(<name> SOURCES ... LIBS ... [NO_UNITY]): built everywhere, run once as a
# smoke test under the "bench" label; never a gate on timing.
function(varmo_benchmark name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  varmo_speed_up(${name} BENCHMARK ${ARG_NO_UNITY})
  target_compile_options(${name} PRIVATE ${VARMO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
  set_tests_properties(${name}.smoke PROPERTIES LABELS bench ENVIRONMENT "LP_NUM_THREADS=2" TIMEOUT 300)
  # A benchmark that cannot run (no server, no tiles, no context) reports an
  # error and the binary still exits 0: the same rule as the tests' outside
  # services, a skip with its reason on a developer machine, a failure under
  # CI, never a silent pass.
  if("$ENV{CI}" STREQUAL "true")
    set_tests_properties(${name}.smoke PROPERTIES FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
  else()
    set_tests_properties(${name}.smoke PROPERTIES SKIP_REGULAR_EXPRESSION "ERROR OCCURRED")
  endif()
endfunction()
