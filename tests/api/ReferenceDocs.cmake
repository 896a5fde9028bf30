# Builds the reference of the installed headers the way the README says
# (VARMO_INCLUDE=<prefix>/include doxygen docs/Doxyfile, docs/Doxyfile as it
# is) into <WORK>/html and fails on any of its warnings: a broken reference,
# a bad command, a macro it cannot follow, and any undocumented class or
# member of an installed header. The members a macro of another header
# declares must be in it too.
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
execute_process(COMMAND ${CMAKE_COMMAND} -E env "VARMO_INCLUDE=${_include}" "${DOXYGEN}" "${SOURCE_DIR}/docs/Doxyfile"
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "doxygen failed (${_rc}):\n${_out}${_err}")
endif()
if(NOT EXISTS "${WORK}/html/index.html")
  message(FATAL_ERROR "doxygen wrote no reference under ${WORK}/html")
endif()

# The map's event handler adders are declared by a macro of QMEvent.h: a
# reference that could not follow the include has none of them.
file(GLOB _map_page "${WORK}/html/class*_1_1VarmoMap.html")
if(NOT _map_page)
  message(FATAL_ERROR "the reference has no page for VarmoMap")
endif()
file(READ "${_map_page}" _map_html)
string(REGEX MATCHALL ">add[A-Za-z]+EventHandler<" _adders "${_map_html}")
list(REMOVE_DUPLICATES _adders)
list(LENGTH _adders _adder_count)
if(_adder_count LESS 13)
  message(FATAL_ERROR "the VarmoMap page lists ${_adder_count} event handler adders, fewer than the 13 it declares: ${_adders}")
endif()

file(WRITE "${WORK}/warnings.txt" "${_err}")
file(STRINGS "${WORK}/warnings.txt" _warnings)
set(_failing)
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
  string(REPLACE "${_include}/" "" _line "${_line}")
  list(APPEND _failing "${_line}")
endforeach()
if(_failing)
  list(LENGTH _failing _count)
  string(REPLACE ";" "\n  " _failing "${_failing}")
  message(FATAL_ERROR "${_count} reference warnings:\n  ${_failing}")
endif()
message(STATUS "Reference: ${WORK}/html/index.html")
