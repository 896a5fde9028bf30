# Checks made once every library is declared (called at the end of the top
# CMakeLists.txt): the engine's static libraries link without a cycle, and
# each compiles only files of the top folder of src/varmo/ it is declared in. Both are configure errors, so a
# change that breaks either cannot build.

# Every varmo_library() records itself here.
define_property(GLOBAL PROPERTY VARMO_LIBRARIES
  BRIEF_DOCS "The engine's static libraries"
  FULL_DOCS "Filled by varmo_library(); read by varmo_check_libraries().")

# _varmo_visit(<lib>): depth-first walk over the engine's libraries; a library
# met again while it is still on the path closes a cycle.
function(_varmo_visit lib)
  get_property(_state GLOBAL PROPERTY _VARMO_STATE_${lib})
  if(_state STREQUAL "done")
    return()
  endif()
  get_property(_path GLOBAL PROPERTY _VARMO_PATH)
  if(_state STREQUAL "open")
    list(FIND _path ${lib} _at)
    list(SUBLIST _path ${_at} -1 _cycle)
    list(APPEND _cycle ${lib})
    list(JOIN _cycle " -> " _text)
    message(FATAL_ERROR "The engine's libraries link in a cycle: ${_text}. "
      "A lower library must not link a higher one; invert the dependency "
      "(an interface or a registration owned by the lower library).")
  endif()
  set_property(GLOBAL PROPERTY _VARMO_STATE_${lib} open)
  set_property(GLOBAL APPEND PROPERTY _VARMO_PATH ${lib})
  get_property(_all GLOBAL PROPERTY VARMO_LIBRARIES)
  # What the library links itself and what it passes on to its users (an
  # INTERFACE link closes a cycle as surely as a PUBLIC one).
  get_target_property(_links ${lib} LINK_LIBRARIES)
  get_target_property(_interface ${lib} INTERFACE_LINK_LIBRARIES)
  foreach(_dep IN LISTS _links _interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _dep "${_dep}")
    if(_dep IN_LIST _all)
      _varmo_visit(${_dep})
    endif()
  endforeach()
  get_property(_path GLOBAL PROPERTY _VARMO_PATH)
  list(POP_BACK _path)
  set_property(GLOBAL PROPERTY _VARMO_PATH ${_path})
  set_property(GLOBAL PROPERTY _VARMO_STATE_${lib} done)
endfunction()

function(varmo_check_libraries)
  get_property(_all GLOBAL PROPERTY VARMO_LIBRARIES)
  set_property(GLOBAL PROPERTY _VARMO_PATH "")
  foreach(_lib IN LISTS _all)
    _varmo_visit(${_lib})
  endforeach()
  foreach(_lib IN LISTS _all)
    get_target_property(_dir ${_lib} SOURCE_DIR)
    # The library's folder is the top folder of src/varmo/ it is declared in.
    string(REGEX REPLACE "^(${PROJECT_SOURCE_DIR}/src/varmo/[^/]+).*$" "\\1" _home "${_dir}")
    get_target_property(_sources ${_lib} SOURCES)
    get_target_property(_declared ${_lib} VARMO_DECLARED_SOURCES)
    if(_declared)
      list(APPEND _sources ${_declared})
    endif()
    foreach(_source IN LISTS _sources)
      if(_source MATCHES "^\\$<" OR _source MATCHES "_unity/" OR _source MATCHES "NOTFOUND$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE _file)
      cmake_path(IS_PREFIX _home ${_file} NORMALIZE _inside)
      if(NOT _inside AND _file MATCHES "^${PROJECT_SOURCE_DIR}/src/")
        list(APPEND _foreign "${_lib} (${_home}) compiles ${_file}")
      endif()
    endforeach()
  endforeach()
  if(_foreign)
    list(JOIN _foreign "\n  " _text)
    message(FATAL_ERROR "A library compiles only its own folder's files:\n  ${_text}")
  endif()
endfunction()
