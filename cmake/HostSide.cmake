# A Windows build needs programs built for this machine beside it: the
# simulator behind the wine prefix's COM ports, and orvik-export and
# orvik-linkcheck, whose results the Windows programs' are compared with.
# With ORVIK_HOST_SIDE a cross build makes them itself, in its folder linux/,
# as a project of the same sources configured for this machine:
#   tools       orvik-sim, orvik-export and orvik-linkcheck (the windows-gui
#               preset's tests run them);
#   wine-tests  the wine tests (tests/wine) with what they run, registered
#               with this build's own tests (the windows preset).
set(ORVIK_HOST_SIDE "" CACHE STRING "Linux programs to build beside a Windows build: tools, wine-tests or nothing")
if(NOT ORVIK_HOST_SIDE)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "ORVIK_HOST_SIDE is for a cross build; this build is for this machine already")
endif()

include(ExternalProject)
set(ORVIK_HOST_DIR ${CMAKE_BINARY_DIR}/linux)
set(_orvik_host_args -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_BENCH=OFF
  -DORVIK_WERROR=${ORVIK_WERROR})
if(ORVIK_HOST_SIDE STREQUAL "tools")
  list(APPEND _orvik_host_args -DORVIK_BUILD_TESTS=OFF)
  set(_orvik_host_targets orvik-sim orvik-export orvik-linkcheck)
elseif(ORVIK_HOST_SIDE STREQUAL "wine-tests")
  list(APPEND _orvik_host_args -DORVIK_BUILD_TESTS=ON -DORVIK_WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}
    -DORVIK_WINE_SESSION_DIR=${ORVIK_WINE_SESSION_DIR})
  set(_orvik_host_targets wine_tests)
else()
  message(FATAL_ERROR "ORVIK_HOST_SIDE must be tools or wine-tests, not ${ORVIK_HOST_SIDE}")
endif()
ExternalProject_Add(orvik_host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ORVIK_HOST_DIR}
  CMAKE_ARGS ${_orvik_host_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${_orvik_host_targets}
  INSTALL_COMMAND ""
  BUILD_ALWAYS TRUE
  USES_TERMINAL_CONFIGURE TRUE
  USES_TERMINAL_BUILD TRUE)

# ctest in this build runs the wine tests of that one too.
if(ORVIK_HOST_SIDE STREQUAL "wine-tests")
  file(WRITE ${CMAKE_BINARY_DIR}/host-tests.cmake
    "if(EXISTS \"${ORVIK_HOST_DIR}/CTestTestfile.cmake\")\n  subdirs(\"${ORVIK_HOST_DIR}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/host-tests.cmake)
endif()
