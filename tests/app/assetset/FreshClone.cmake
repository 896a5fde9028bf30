# Assembles the asset root from a fresh clone with no network: clones the
# repository, configures it without tests or benchmarks, builds only the
# asset root and compares it file by file with the root of this build.
#
#   cmake -DSOURCE=<repo> -DWORK=<scratch dir> -DVMA_DIR=<vma> -DEXPECTED=<root>
#         [-DBUILD_TYPE=<type> -DCXX_FLAGS=... -DC_FLAGS=... -DCXX_FLAGS_CONFIG=... -DC_FLAGS_CONFIG=...
#          -DLINKER_FLAGS=...] -P FreshClone.cmake
foreach(_var SOURCE WORK EXPECTED)
  if(NOT ${_var})
    message(FATAL_ERROR "FreshClone.cmake needs -D${_var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A private network namespace has only a down loopback: any download fails.
set(_offline)
execute_process(COMMAND unshare -rn true RESULT_VARIABLE _unshare OUTPUT_QUIET ERROR_QUIET)
if(_unshare EQUAL 0)
  set(_offline unshare -rn)
else()
  message(STATUS "unshare -rn is not available here: the clone builds with the network present")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "failed (${_result}): ${ARGN}\n${_out}")
  endif()
endfunction()

run(git clone --quiet --no-hardlinks "${SOURCE}" "${WORK}/src")
if(NOT BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()
string(TOUPPER "${BUILD_TYPE}" _config)
# Inside the clone, as deep as a preset's build folder: the compiler cache
# sees the same relative paths as in this build (its base is the clone).
set(_build "${WORK}/src/build/fresh")
set(_configure ${CMAKE_COMMAND} -S "${WORK}/src" -B "${_build}" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS_${_config}=${CXX_FLAGS_CONFIG}"
    "-DCMAKE_C_FLAGS_${_config}=${C_FLAGS_CONFIG}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCHMARKS=OFF)
if(VMA_DIR)
  list(APPEND _configure "-DVARMO_VMA_DIR=${VMA_DIR}")
endif()
run(${_offline} ${_configure})
run(${_offline} ${CMAKE_COMMAND} --build "${_build}" --target varmo_assets)

file(GLOB_RECURSE _built RELATIVE "${_build}/share/varmo/assets" "${_build}/share/varmo/assets/*")
file(GLOB_RECURSE _expected RELATIVE "${EXPECTED}" "${EXPECTED}/*")
list(SORT _built)
list(SORT _expected)
if(NOT _built STREQUAL _expected)
  message(FATAL_ERROR "the fresh root holds\n  ${_built}\nbut this build's holds\n  ${_expected}")
endif()
foreach(_file IN LISTS _built)
  file(SHA256 "${_build}/share/varmo/assets/${_file}" _a)
  file(SHA256 "${EXPECTED}/${_file}" _b)
  if(NOT _a STREQUAL _b)
    message(FATAL_ERROR "\"${_file}\" differs from this build's")
  endif()
endforeach()
list(LENGTH _built _count)
message(STATUS "fresh clone assembled the same ${_count} files")
file(REMOVE_RECURSE "${WORK}")
