# Build speed: unity batches, shared precompiled headers and a fast linker for
# every target made through the helpers of VarmoTargets.cmake. None of it
# changes what is compiled, only how often the same headers are parsed and the
# same inline code is optimised.
#
# Unity batches: the sources of a library or benchmark are compiled
# VARMO_UNITY_BATCH at a time, those of a test executable
# VARMO_UNITY_BATCH_TESTS at a time, as one translation unit (made by
# varmo_unity_batches below, not by CMake's UNITY_BUILD: see there why). Two
# files of a batch must not define the same name at file scope (an
# anonymous-namespace helper, a static function, a `using namespace` that
# makes a call ambiguous). When a new file clashes, fix
# it with one line in the CMakeLists.txt of the target's folder:
#   set_source_files_properties(Foo.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# or take a whole target out with NO_UNITY in varmo_library / varmo_test /
# varmo_benchmark. -DVARMO_UNITY_BUILD=OFF builds every file on its own (to
# find which file of a failing batch clashes, or to check a file includes
# what it uses).
#
# Precompiled headers: the test executables share one precompiled header
# (GoogleTest, GoogleMock and the standard library), the libraries another
# (the standard library); each is made once by a small donor target and reused
# by every other target, which works because all of them are compiled with the
# same flags in a preset. A target whose flags differ would silently parse the
# headers again (GCC ignores an unusable precompiled header).
option(VARMO_UNITY_BUILD "Compile the sources of each target in unity batches" ON)
set(VARMO_UNITY_BATCH 8 CACHE STRING "Source files per unity batch of a library or benchmark")
# Test files share one heavy set of headers (GoogleTest, the fixtures) and
# little code of their own: larger batches parse those headers fewer times.
set(VARMO_UNITY_BATCH_TESTS 16 CACHE STRING "Source files per unity batch of a test executable")
option(VARMO_PRECOMPILED_HEADERS "Share precompiled headers between targets" ON)

# Test sources are not optimised (-O0) unless a preset says otherwise. The
# code under test lives in the libraries, built at the preset's level; a test
# file holds set-up and assertions, and GoogleTest's assertion macros expand to
# much code that the optimiser then works through: in a batch of test files at
# -O1, optimising and generating code took about three quarters of the compile
# time, and the same batch at -O0 compiles in about 40 % less CPU time. The
# ThreadSanitizer preset keeps its -O1 (VARMO_TEST_OPTIMIZATION_LEVEL empty):
# unoptimised code under TSan instruments every local load and store, and its
# concurrency suites loop in the test code. The tests' shared precompiled
# header is built with the same flag, as GCC requires.
set(VARMO_TEST_OPTIMIZATION_LEVEL "-O0" CACHE STRING
  "Optimisation flag of test sources (empty: the preset's own)")
set(VARMO_TEST_OPTIMIZATION ${VARMO_TEST_OPTIMIZATION_LEVEL})

# The standard headers that most translation units include.
set(VARMO_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstring>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
  <thread> <tuple> <type_traits> <unordered_map> <utility> <variant> <vector>)

# Linker: mold, else lld, else the compiler's default.
if(NOT DEFINED VARMO_LINKER)
  set(VARMO_LINKER "")
  include(CheckLinkerFlag)
  foreach(_ld mold lld)
    check_linker_flag(CXX "-fuse-ld=${_ld}" VARMO_HAS_LD_${_ld})
    if(VARMO_HAS_LD_${_ld})
      set(VARMO_LINKER ${_ld})
      break()
    endif()
  endforeach()
  set(VARMO_LINKER "${VARMO_LINKER}" CACHE STRING "Linker passed as -fuse-ld (empty: the compiler's default)")
endif()
if(VARMO_LINKER)
  add_link_options(-fuse-ld=${VARMO_LINKER})
endif()

# Every test and benchmark executable links the engine with its line tables:
# compressed, a release tree takes half the disk, and a CI run holds three
# trees. Debuggers and the symbol tools read them as they are.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" VARMO_HAS_COMPRESSED_DEBUG)
if(VARMO_HAS_COMPRESSED_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# varmo_speed_up(<target> <kind> <no_unity>): kind is LIBRARY, TEST or
# BENCHMARK; a true no_unity keeps the target's files apart.
function(varmo_speed_up target kind no_unity)
  if(VARMO_UNITY_BUILD AND NOT no_unity)
    if(kind STREQUAL "TEST")
      set_property(TARGET ${target} PROPERTY VARMO_UNITY_BATCH ${VARMO_UNITY_BATCH_TESTS})
    else()
      set_property(TARGET ${target} PROPERTY VARMO_UNITY_BATCH ${VARMO_UNITY_BATCH})
    endif()
    # The batches are made once the whole folder is read, so that the
    # exclusions set after the target (SKIP_UNITY_BUILD_INCLUSION) count.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL varmo_unity_batches [[${target}]])")
    # GCC 12's flow warnings (object sizes, maybe-uninitialized) follow
    # inlining, and inlining changes with the neighbours of a unity batch:
    # they then fire inside std::string's own copies (out of bounds of a
    # 32-byte local string that is never overrun). They stay printed, but do
    # not stop a -Werror build; VARMO_UNITY_BUILD=OFF shows whether one
    # belongs to the file alone.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overflow
        -Wno-error=stringop-overread -Wno-error=restrict -Wno-error=maybe-uninitialized)
    endif()
  endif()
  if(NOT VARMO_PRECOMPILED_HEADERS)
    return()
  endif()
  if(kind STREQUAL "TEST")
    set(_donor varmo_pch_tests)
  elseif(kind STREQUAL "BENCHMARK")
    # Benchmarks are executables (-fPIE, where the libraries' header is made
    # with -fPIC) and include Google Benchmark: a donor of their own.
    if(NOT TARGET varmo_pch_benchmarks)
      return()
    endif()
    set(_donor varmo_pch_benchmarks)
  else()
    set(_donor varmo_pch_libraries)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_donor})
endfunction()

# varmo_unity_batches(<target>): replaces the C++ sources of <target> with
# unity files of VARMO_UNITY_BATCH (the target property) sources each.
#
# CMake's own unity build (3.25) includes every file by its absolute path. The
# text of the unity file, and every __FILE__ in it (GoogleTest records one per
# test and per assertion), then name the folder of the checkout, and the
# compiler cache misses each batch in a clone elsewhere (every CI run is one).
# These batches include the files by their path from the source root, found
# through a quote-only include directory that the cache rewrites relative to
# its base directory; a file then compiles to the same text in every clone.
#
# Left to compile on their own, as CMake does: files with
# SKIP_UNITY_BUILD_INCLUSION or with compile flags, definitions or include
# directories of their own, and files outside the source tree.
function(varmo_unity_batches target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_batch ${target} VARMO_UNITY_BATCH)
  set(_kept)
  set(_batched)
  foreach(_src IN LISTS _sources)
    if(_src MATCHES "\\$<" OR NOT _src MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND _kept ${_src})
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE _abs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${_abs} NORMALIZE _inside)
    if(_inside)
      set(_alone OFF)
    else()
      set(_alone ON)
    endif()
    foreach(_p SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
        COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(_v ${_abs} ${_p})
      if(_v)
        set(_alone ON)
      endif()
    endforeach()
    if(_alone)
      list(APPEND _kept ${_src})
    else()
      cmake_path(RELATIVE_PATH _abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _rel)
      list(APPEND _batched ${_rel})
    endif()
  endforeach()
  list(LENGTH _batched _count)
  if(_count LESS 2)
    return()
  endif()

  set(_units)
  set(_text "")
  set(_n 0)
  set(_in 0)
  foreach(_rel IN LISTS _batched)
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _in "${_in} + 1")
    if(_in EQUAL _batch)
      _varmo_unity_file(${target} ${_n} "${_text}" _units)
      math(EXPR _n "${_n} + 1")
      set(_text "")
      set(_in 0)
    endif()
  endforeach()
  if(_in GREATER 0)
    _varmo_unity_file(${target} ${_n} "${_text}" _units)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept} ${_units})
  target_compile_options(${target} PRIVATE "SHELL:-iquote ${PROJECT_SOURCE_DIR}")
endfunction()

# Writes one unity file (only when its text changes, so that a new configure
# does not rebuild the batch) and appends its path to the list <out>.
function(_varmo_unity_file target index text out)
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unity_${index}.cxx)
  file(CONFIGURE OUTPUT ${_file} CONTENT "// Unity batch ${index} of ${target}.\n${text}" @ONLY)
  set(${out} ${${out}} ${_file} PARENT_SCOPE)
endfunction()

# The donors: a library and an executable made from one empty source, built
# with the flags of their kind.
function(varmo_pch_donors)
  if(NOT VARMO_PRECOMPILED_HEADERS)
    return()
  endif()
  set(_src ${PROJECT_BINARY_DIR}/varmo_pch_donor.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// The precompiled headers are made from this target.\n")
  set(_std)
  foreach(_h IN LISTS VARMO_PCH_STD)
    list(APPEND _std "$<$<COMPILE_LANGUAGE:CXX>:${_h}>")
  endforeach()

  add_library(varmo_pch_libraries STATIC ${_src})
  target_compile_options(varmo_pch_libraries PRIVATE ${VARMO_WARNINGS})
  target_precompile_headers(varmo_pch_libraries PRIVATE ${_std})

  if(TARGET GTest::gtest)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/varmo_pch_donor_main.cpp
      CONTENT "// The precompiled headers of the tests are made from this target.\nint main() { return 0; }\n")
    add_executable(varmo_pch_tests ${PROJECT_BINARY_DIR}/varmo_pch_donor_main.cpp)
    target_compile_options(varmo_pch_tests PRIVATE ${VARMO_WARNINGS} ${VARMO_TEST_OPTIMIZATION})
    target_link_libraries(varmo_pch_tests PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(varmo_pch_tests PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>" "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h>>" ${_std})
  endif()

  # Benchmark files spend most of their compile time parsing (about three
  # quarters in a batch of them): Google Benchmark and the standard headers
  # are parsed once here.
  if(TARGET benchmark::benchmark)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/varmo_pch_donor_bench.cpp
      CONTENT "// The precompiled headers of the benchmarks are made from this target.\nint main() { return 0; }\n")
    add_executable(varmo_pch_benchmarks ${PROJECT_BINARY_DIR}/varmo_pch_donor_bench.cpp)
    target_compile_options(varmo_pch_benchmarks PRIVATE ${VARMO_WARNINGS})
    target_link_libraries(varmo_pch_benchmarks PRIVATE benchmark::benchmark)
    target_precompile_headers(varmo_pch_benchmarks PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<benchmark/benchmark.h>>" ${_std})
  endif()
endfunction()

# varmo_data_paths(<target> <NAME> <path> [<NAME> <path> ...]): the absolute
# paths of the checkout or the build that a target reads its data from
# (assets, fixtures, programs it starts, the folder it writes its images to,
# the resources of a program run from the build tree). As
# compile definitions they would write the checkout's folder into the command
# line and the object of every file of the target, and the compiler cache
# would miss all of them in a clone elsewhere (every CI run is one). Here they
# are defined in one small generated source of the target, the only one that
# names the folder, and declared as `char const NAME[]` by a generated header
# that reads the same in every checkout: a file that uses NAME includes
# "DataPaths.h". Paths may hold generator expressions ($<TARGET_FILE:...>).
function(varmo_data_paths target)
  list(LENGTH ARGN _count)
  math(EXPR _odd "${_count} % 2")
  if(_count EQUAL 0 OR _odd)
    message(FATAL_ERROR "varmo_data_paths(${target}): expects NAME path pairs")
  endif()
  get_target_property(_pairs ${target} VARMO_DATA_PATHS)
  if(NOT _pairs)
    set(_pairs)
    # Both files are written once the whole folder is read, so that a second
    # call adds to them instead of rewriting them (and every user) half-done.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _varmo_data_path_files [[${target}]])")
  endif()
  set_property(TARGET ${target} PROPERTY VARMO_DATA_PATHS ${_pairs} ${ARGN})
endfunction()

function(_varmo_data_path_files target)
  get_target_property(_pairs ${target} VARMO_DATA_PATHS)
  set(_declarations "")
  set(_macros "")
  set(_definitions "")
  while(_pairs)
    list(POP_FRONT _pairs _name _path)
    string(APPEND _declarations "extern char const ${_name}[];\n")
    string(APPEND _macros "#define ${_name} ::varmo_data_paths::${_name}\n")
    string(APPEND _definitions "extern char const ${_name}[] = R\"varmo(${_path})varmo\";\n")
  endwhile()
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  set(_head "// Data paths of ${target}, made by varmo_data_paths (cmake/VarmoBuildSpeed.cmake).\n")
  file(CONFIGURE OUTPUT ${_dir}/DataPaths.h
    CONTENT "${_head}#pragma once\n\nnamespace varmo_data_paths {\n${_declarations}}\n\n${_macros}" @ONLY)
  file(GENERATE OUTPUT ${_dir}/DataPaths.cpp
    CONTENT "${_head}namespace varmo_data_paths {\n${_definitions}}\n" TARGET ${target})
  target_sources(${target} PRIVATE ${_dir}/DataPaths.cpp)
  set_source_files_properties(${_dir}/DataPaths.cpp PROPERTIES
    GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_include_directories(${target} PRIVATE ${_dir})
endfunction()
