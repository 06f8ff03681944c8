# Cross build for 64-bit Windows with the MinGW-w64 toolchain of a Linux
# distribution (Debian: package mingw-w64). Use:
#   cmake -B build-win --toolchain cmake/mingw-w64-x86_64.cmake \
#         -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_BENCH=OFF
# The programs are linked statically, so they run without the MinGW DLLs
# (under wine, or copied to a Windows machine as they are).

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

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine when CMake or CTest has to run one here.
find_program(ORVIK_WINE NAMES wine wine64)
if(ORVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVIK_WINE})
endif()
# Listing the tests of a test program needs wine; do it when the tests run,
# not after every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
