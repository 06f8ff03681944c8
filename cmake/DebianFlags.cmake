# With ORVIK_DEBIAN_BUILDFLAGS the build takes the compiler and linker flags
# Debian builds its own packages with, every hardening feature on (stack
# protector, fortified calls, read-only relocations bound at start), from
# dpkg-buildflags, as the package preset does. Included before project(), so
# that they are the flags the compiler is first tried with.
option(ORVIK_DEBIAN_BUILDFLAGS "Build with Debian's packaging flags (dpkg-buildflags, hardening=+all)" OFF)
if(ORVIK_DEBIAN_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${kind}
      OUTPUT_VARIABLE _orvik_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(CMAKE_CXX_FLAGS "${_orvik_CPPFLAGS} ${_orvik_CXXFLAGS}" CACHE STRING "" FORCE)
  set(CMAKE_EXE_LINKER_FLAGS "${_orvik_LDFLAGS}" CACHE STRING "" FORCE)
endif()
