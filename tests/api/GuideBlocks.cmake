# Compiles the C++ blocks of docs/guide.md, in order, as one translation unit
# against a fresh install of the SDK's development files (no include
# directory of the build on the line), warnings as errors. Each block's lines
# keep their line numbers in the guide, so a compiler message points into it.
# An unclosed fence or a guide without C++ blocks fails too.
#
#   cmake -DBUILD_DIR=<build tree> -DGUIDE=<guide.md> -DCXX=<compiler> -DWORK=<scratch dir> -P GuideBlocks.cmake
cmake_minimum_required(VERSION 3.25)
foreach(_v BUILD_DIR GUIDE CXX WORK)
  if(NOT ${_v})
    message(FATAL_ERROR "GuideBlocks.cmake needs -D${_v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
set(_prefix "${WORK}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${_prefix}" --component varmo_development
  RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "installing the development files failed")
endif()

# file(STRINGS) drops empty lines, which would shift every number after
# them: the guide is split by hand, keeping them.
file(READ "${GUIDE}" _text)
string(REPLACE ";" "\\;" _text "${_text}")
string(REPLACE "\n" ";" _lines "${_text}")
set(_unit "")
set(_blocks 0)
set(_in "")
set(_number 0)
foreach(_line IN LISTS _lines)
  math(EXPR _number "${_number} + 1")
  if(_in STREQUAL "")
    if(_line MATCHES "^```(.*)$")
      set(_in "other")
      if(CMAKE_MATCH_1 STREQUAL "cpp")
        set(_in "cpp")
        math(EXPR _blocks "${_blocks} + 1")
        math(EXPR _first "${_number} + 1")
        string(APPEND _unit "#line ${_first} \"${GUIDE}\"\n")
      endif()
    endif()
  elseif(_line STREQUAL "```")
    set(_in "")
  elseif(_in STREQUAL "cpp")
    string(APPEND _unit "${_line}\n")
  endif()
endforeach()
if(NOT _in STREQUAL "")
  message(FATAL_ERROR "${GUIDE}: a code block is not closed")
endif()
if(_blocks EQUAL 0)
  message(FATAL_ERROR "${GUIDE}: no C++ block")
endif()
file(WRITE "${WORK}/guide_blocks.cpp" "${_unit}")
execute_process(COMMAND ${CXX} -std=c++20 -c -Wall -Wextra -Werror -I${_prefix}/include
    "${WORK}/guide_blocks.cpp" -o "${WORK}/guide_blocks.o"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the guide's C++ blocks do not compile:\n${_out}")
endif()
message(STATUS "${_blocks} C++ blocks of ${GUIDE} compile against the installed headers")
