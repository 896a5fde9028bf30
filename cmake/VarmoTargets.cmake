# Project-wide target helpers: every library, test and benchmark goes through
# these so warnings, include roots and test labels stay uniform.

set(VARMO_WARNINGS -Wall -Wextra)
if("$ENV{CI}" STREQUAL "true")
  list(APPEND VARMO_WARNINGS -Werror)
endif()

include(VarmoBuildSpeed)
include(VarmoGTestSuites)

# NO_UNITY (all three helpers): compile the target's files one by one; see
# VarmoBuildSpeed.cmake.

# varmo_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [NO_UNITY])
function(varmo_library name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  varmo_speed_up(${name} LIBRARY ${ARG_NO_UNITY})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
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

# varmo_test(<name> SOURCES ... LIBS ... [CONCURRENCY] [NO_UNITY])
function(varmo_test name)
  cmake_parse_arguments(ARG "CONCURRENCY;NO_UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  varmo_speed_up(${name} TEST ${ARG_NO_UNITY})
  target_compile_options(${name} PRIVATE ${VARMO_WARNINGS} ${VARMO_TEST_OPTIMIZATION})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} varmo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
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
endfunction()
