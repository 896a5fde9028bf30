# Build speed: unity batches, shared precompiled headers and a fast linker for
# every target made through the helpers of VarmoTargets.cmake. None of it
# changes what is compiled, only how often the same headers are parsed and the
# same inline code is optimised.
#
# Unity batches: the sources of a target are compiled VARMO_UNITY_BATCH at a
# time, as one translation unit. Two files of a batch must not define the same
# name at file scope (an anonymous-namespace helper, a static function, a
# `using namespace` that makes a call ambiguous). When a new file clashes, fix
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
set(VARMO_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
option(VARMO_PRECOMPILED_HEADERS "Share precompiled headers between targets" ON)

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

# varmo_speed_up(<target> <kind> <no_unity>): kind is LIBRARY, TEST or
# BENCHMARK; a true no_unity keeps the target's files apart.
function(varmo_speed_up target kind no_unity)
  if(VARMO_UNITY_BUILD AND NOT no_unity)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARMO_UNITY_BATCH})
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
  else()
    set(_donor varmo_pch_libraries)
  endif()
  # Benchmarks are executables like the tests, but without GoogleTest; they
  # take the libraries' header only when their flags match it, which they do
  # not (-fPIE against -fPIC), so they go without.
  if(kind STREQUAL "BENCHMARK")
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_donor})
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
    target_compile_options(varmo_pch_tests PRIVATE ${VARMO_WARNINGS})
    target_link_libraries(varmo_pch_tests PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(varmo_pch_tests PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>" "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h>>" ${_std})
  endif()
endfunction()
