# Installs the SDK into a fresh prefix, builds a host out of tree against it
# with find_package and again with pkg-config, and runs each: it must link
# the installed shared library and find the installed resources beside it
# (<prefix>/share/varmo) with no setting, and the resource-directory
# variable must still override. Each installed font must be under its own
# name with its licence beside it. Everything it writes is under WORK, which
# it removes.
#
#   cmake -DBUILD_DIR=<build tree> -DSOURCE=<package_host> -DWORK=<scratch dir> -P PackageHost.cmake
foreach(_v BUILD_DIR SOURCE WORK)
  if(NOT ${_v})
    message(FATAL_ERROR "PackageHost.cmake needs -D${_v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
set(_prefix "${WORK}/prefix")

function(run_step what)
  execute_process(${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}")
  endif()
  set(_step_out "${_out}" PARENT_SCOPE)
endfunction()

run_step("install" COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${_prefix}")
file(REAL_PATH "${_prefix}/share/varmo" _resources)
# Every packaged font is under its own name with its licence beside it.
file(GLOB _fonts "${_resources}/assets/svc/fonts/*")
set(_font_count 0)
foreach(_font IN LISTS _fonts)
  if(_font MATCHES "\\.copyright$")
    continue()
  endif()
  math(EXPR _font_count "${_font_count} + 1")
  get_filename_component(_stem "${_font}" NAME_WLE)
  if(NOT _stem MATCHES "^Noto[A-Za-z]+(-[A-Za-z]+)?$")
    message(FATAL_ERROR "an installed font is not under its own name: ${_font}")
  endif()
  set(_licence "${_resources}/assets/svc/fonts/${_stem}.copyright")
  if(NOT EXISTS "${_licence}")
    message(FATAL_ERROR "the font ${_font} has no licence beside it (${_licence})")
  endif()
  file(STRINGS "${_licence}" _ofl REGEX "SIL Open Font License")
  if(NOT _ofl)
    message(FATAL_ERROR "${_licence} does not hold the font's licence")
  endif()
endforeach()
if(_font_count EQUAL 0)
  message(FATAL_ERROR "no font installed under ${_resources}/assets/svc/fonts")
endif()
foreach(_find cmake pkg-config)
  set(_build "${WORK}/host-${_find}")
  run_step("configuring the host with ${_find}"
    COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${_prefix}/lib/pkgconfig"
      ${CMAKE_COMMAND} -S "${SOURCE}" -B "${_build}" -G Ninja -DVARMO_FIND=${_find}
      "-DCMAKE_PREFIX_PATH=${_prefix}" -DCMAKE_BUILD_TYPE=Release)
  run_step("building the host with ${_find}" COMMAND ${CMAKE_COMMAND} --build "${_build}")
  set(_host "${_build}/package_host")
  run_step("reading the host's needs" COMMAND readelf -d "${_host}")
  if(NOT _step_out MATCHES "\\[libvarmo\\.so\\.0\\]")
    message(FATAL_ERROR "the host built with ${_find} does not load libvarmo.so.0:\n${_step_out}")
  endif()
  run_step("running the host built with ${_find}" COMMAND ${CMAKE_COMMAND} -E env --unset=VARMO_RESOURCE_DIR "${_host}")
  string(STRIP "${_step_out}" _answer)
  if(NOT _answer STREQUAL _resources)
    message(FATAL_ERROR "the host built with ${_find} found '${_answer}', not the installed '${_resources}'")
  endif()
  # An empty directory named by the variable holds no bundle: the answer
  # comes from it, not from beside the library.
  file(MAKE_DIRECTORY "${WORK}/elsewhere/varmo")
  run_step("running the host built with ${_find} with a resource directory"
    COMMAND ${CMAKE_COMMAND} -E env "VARMO_RESOURCE_DIR=${WORK}/elsewhere/varmo" "${_host}")
  string(STRIP "${_step_out}" _overridden)
  if(NOT _overridden STREQUAL "none")
    message(FATAL_ERROR "the resource-directory variable did not override: '${_overridden}'")
  endif()
  message(STATUS "${_find}: ${_answer}")
endforeach()
file(REMOVE_RECURSE "${WORK}")
