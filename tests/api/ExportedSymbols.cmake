# Fails when the shared library exports anything but the public API: the
# public namespace, the host layer's value types it takes and returns, and
# the host's container, controller and controller delegate. An engine
# namespace or a bundled third party's symbol among them means the version
# script or a public header let the engine out.
#
#   cmake -DLIBRARY=<libvarmo.so> -DNM=<nm> -P ExportedSymbols.cmake
if(NOT LIBRARY OR NOT NM)
  message(FATAL_ERROR "ExportedSymbols.cmake needs -DLIBRARY=... -DNM=...")
endif()
execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
  OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_public "^varmo::(sdk::|platform::(Point|Size|Rect|EdgeInsets|Color|Image|HostTouch|TouchEvent|RecognizerEvent)[^A-Za-z0-9_]|bridge::(QMViewContainer|QMController|MapControllerDelegate)[^A-Za-z0-9_])")
set(_bad)
set(_count 0)
set(_controller OFF)
foreach(_line IN LISTS _lines)
  # "<address> <type> <name>"
  if(NOT _line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.*)$")
    continue()
  endif()
  set(_name "${CMAKE_MATCH_1}")
  math(EXPR _count "${_count} + 1")
  string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|guard variable for) " "" _owner "${_name}")
  # A member's owner is what precedes its argument list; the owner of a
  # type's special symbol is the type.
  if(NOT _owner MATCHES "${_public}" AND NOT "${_owner}::" MATCHES "${_public}")
    list(APPEND _bad "${_name}")
  endif()
  if(_name MATCHES "^varmo::bridge::QMController::prepareEngine\\(")
    set(_controller ON)
  endif()
endforeach()
if(NOT _controller)
  message(FATAL_ERROR "${LIBRARY} does not export varmo::bridge::QMController::prepareEngine() (${_count} symbols)")
endif()
if(_bad)
  list(LENGTH _bad _nbad)
  list(SUBLIST _bad 0 40 _shown)
  string(REPLACE ";" "\n  " _shown "${_shown}")
  message(FATAL_ERROR "${_nbad} of ${_count} exported symbols are not public API, e.g.:\n  ${_shown}")
endif()
message(STATUS "${_count} exported symbols, all public API")
