# Builds the reference of the installed headers with doxygen (docs/Doxyfile)
# into <WORK>/html and fails on its warnings: a broken reference, a bad
# command, a macro it cannot follow, and any undocumented class or member of
# the headers listed in docs/reference-complete.txt. The headers not listed
# yet are reported with their count of undocumented members, without failing,
# so that the list can only grow.
#
#   cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> -DDOXYGEN=<doxygen> -DWORK=<scratch dir>
#         -P ReferenceDocs.cmake
cmake_minimum_required(VERSION 3.25)
foreach(_v BUILD_DIR SOURCE_DIR WORK)
  if(NOT ${_v})
    message(FATAL_ERROR "ReferenceDocs.cmake needs -D${_v}=...")
  endif()
endforeach()
if(NOT DOXYGEN OR NOT EXISTS "${DOXYGEN}")
  message(FATAL_ERROR "doxygen is missing: scripts/install-deps.sh installs it")
endif()
file(REMOVE_RECURSE "${WORK}")
set(_prefix "${WORK}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${_prefix}" --component varmo_development
  RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "installing the development files failed")
endif()
set(_include "${_prefix}/include")
file(READ "${SOURCE_DIR}/docs/Doxyfile" _config)
string(APPEND _config "
INPUT            = \"${_include}\"
INCLUDE_PATH     = \"${_include}\"
STRIP_FROM_PATH  = \"${_include}\"
OUTPUT_DIRECTORY = \"${WORK}\"
WARN_LOGFILE     = \"${WORK}/warnings.txt\"
")
file(WRITE "${WORK}/Doxyfile" "${_config}")
execute_process(COMMAND "${DOXYGEN}" "${WORK}/Doxyfile" WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "doxygen failed (${_rc}):\n${_out}${_err}")
endif()
if(NOT EXISTS "${WORK}/html/index.html")
  message(FATAL_ERROR "doxygen wrote no reference under ${WORK}/html")
endif()

file(STRINGS "${SOURCE_DIR}/docs/reference-complete.txt" _complete REGEX "^[^#]")
file(STRINGS "${WORK}/warnings.txt" _warnings)
set(_failing)
set(_pending_total 0)
set(_pending_files)
foreach(_line IN LISTS _warnings)
  if(_line STREQUAL "")
    continue()
  endif()
  # Doxygen continues a warning on lines of its own; they belong to the last.
  if(NOT _line MATCHES "^(${_include}/)?([^:]+):[0-9]+: ")
    if(NOT _line MATCHES ": warning: |: error: ")
      continue()
    endif()
  endif()
  set(_file "${CMAKE_MATCH_2}")
  if(_line MATCHES " is not documented\\.$" AND NOT _file IN_LIST _complete)
    math(EXPR _pending_total "${_pending_total} + 1")
    list(APPEND _pending_files "${_file}")
    continue()
  endif()
  string(REPLACE "${_include}/" "" _line "${_line}")
  list(APPEND _failing "${_line}")
endforeach()
foreach(_file IN LISTS _complete)
  if(NOT EXISTS "${_include}/${_file}")
    list(APPEND _failing "docs/reference-complete.txt names ${_file}, which is not installed")
  endif()
endforeach()
if(_pending_files)
  list(REMOVE_DUPLICATES _pending_files)
  list(LENGTH _pending_files _pending_count)
  message(STATUS "Not yet complete: ${_pending_total} undocumented members in ${_pending_count} headers")
endif()
if(_failing)
  list(LENGTH _failing _count)
  string(REPLACE ";" "\n  " _failing "${_failing}")
  message(FATAL_ERROR "${_count} reference warnings:\n  ${_failing}")
endif()
message(STATUS "Reference: ${WORK}/html/index.html")
