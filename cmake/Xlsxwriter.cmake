# libxlsxwriter, which writes the Excel workbooks (src/export).
#
# Linux: Debian's libxlsxwriter-dev, found through pkg-config. Windows: the
# static library that scripts/xlsxwriter-windows.sh builds with MinGW-w64
# into a prefix, given as ORVIK_XLSXWRITER_PREFIX, and MinGW's zlib. A
# Windows build without that prefix has no workbook: the programs say so
# when asked for one. ORVIK_XLSX tells the rest of the build which it is.
set(ORVIK_XLSXWRITER_PREFIX "" CACHE PATH
  "An installed libxlsxwriter (include/, lib/libxlsxwriter.a) to use instead of the system's")

set(ORVIK_XLSX OFF)
if(ORVIK_XLSXWRITER_PREFIX)
  if(NOT EXISTS ${ORVIK_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a)
    message(FATAL_ERROR "ORVIK_XLSXWRITER_PREFIX holds no lib/libxlsxwriter.a: ${ORVIK_XLSXWRITER_PREFIX}")
  endif()
  # The static zlib, so that the programs need no zlib DLL beside them.
  find_library(ORVIK_ZLIB NAMES libz.a z REQUIRED)
  add_library(orvik_xlsxwriter INTERFACE)
  target_include_directories(orvik_xlsxwriter SYSTEM INTERFACE ${ORVIK_XLSXWRITER_PREFIX}/include)
  target_link_libraries(orvik_xlsxwriter INTERFACE ${ORVIK_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a ${ORVIK_ZLIB})
  set(ORVIK_XLSX ON)
elseif(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
  add_library(orvik_xlsxwriter INTERFACE)
  target_link_libraries(orvik_xlsxwriter INTERFACE PkgConfig::XLSXWRITER)
  set(ORVIK_XLSX ON)
else()
  message(STATUS "No ORVIK_XLSXWRITER_PREFIX: this Windows build writes no Excel workbook")
endif()
