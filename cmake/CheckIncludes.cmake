# Fails when a project include climbs with "..": every file includes
# another as "<folder>/<Header>.h" from its layer's include root, and a
# "../link/X.h" would reach a layer the including one does not link
# (cmake/Layers.cmake), past the fence the layers put up.
#
#   cmake -DROOT=<source dir> -P cmake/CheckIncludes.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
  ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
list(LENGTH sources count)
if(found)
  message(FATAL_ERROR "includes that climb with \"..\" (include \"<folder>/<Header>.h\" instead):${found}")
endif()
message(STATUS "${count} files, no include climbs with \"..\"")
