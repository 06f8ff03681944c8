# Cross build for 64-bit Windows with the MinGW-w64 toolchain of a Linux
# distribution (Debian: package mingw-w64). The presets windows and
# windows-gui (CMakePresets.json) use it; by hand:
#   cmake -B build-win --toolchain cmake/mingw-w64-x86_64.cmake \
#         -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_BENCH=OFF
# Without the window program (-DORVIK_BUILD_GUI=OFF) the programs carry the
# C++ runtime inside them and run without the MinGW DLLs; with it they share
# the runtime DLLs with Qt (see ORVIK_STATIC_RUNTIME in CMakeLists.txt).
# The window program is configured with Qt's toolchain file chaining to this
# one, as Qt's own wrapper does it:
#   $QT/bin/qt-cmake -B build-win-gui \
#         -DQT_CHAINLOAD_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake
# This file also serves to build Qt itself (scripts/qt-windows.sh).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_orvik_mingw x86_64-w64-mingw32)

# The "posix" flavour has the C++ thread library (std::thread, std::mutex);
# the "win32" flavour of GCC 12 has not. Fall back to the plain names on
# systems that ship only one flavour.
find_program(CMAKE_C_COMPILER NAMES ${_orvik_mingw}-gcc-posix ${_orvik_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_orvik_mingw}-g++-posix ${_orvik_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_orvik_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_orvik_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine when CMake or CTest has to run one here,
# through the script that chooses the wine command and the session's prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh)
# Listing the tests of a test program needs wine; do it when the tests run,
# not after every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
