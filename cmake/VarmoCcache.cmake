# CI builds a fresh clone in another folder; without a base dir and with the
# directory hashed in, ccache would never hit across clones.
find_program(VARMO_CCACHE ccache)
if(VARMO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${VARMO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher} CACHE STRING "" FORCE)
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher} CACHE STRING "" FORCE)
endif()
