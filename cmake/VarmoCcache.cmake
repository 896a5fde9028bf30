# CI builds a fresh clone in another folder; without a base dir and with the
# directory hashed in, ccache would never hit across clones.
find_program(VARMO_CCACHE ccache)
if(VARMO_CCACHE AND (NOT CMAKE_CXX_COMPILER_LAUNCHER OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "CCACHE_BASEDIR="))
  # The precompiled headers are made in the same build moments before their
  # users compile, and carry no timestamps of their own: without the sloppiness
  # ccache would refuse every translation unit that includes one.
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${VARMO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher} CACHE STRING "" FORCE)
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher} CACHE STRING "" FORCE)
endif()
