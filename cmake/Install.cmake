# What `cmake --install` puts in place: the program, the command-line export,
# orvik-linkcheck (the port list and the link checks a service technician
# runs when the instrument is not found), and on Linux and other
# freedesktop systems the desktop entry with the program's icon, the three
# programs' manual pages (compressed, as Debian has them) and, beside the
# manual, the copyright (machine-readable, as Debian reads it) and the
# package's changelog; and the operator's manual (doc/). Everything else of the build (the tests, the
# simulator, the stand-in driver, the benchmarks and the core library) stays
# in the build folder. Every rule belongs to the
# component "orvik", the only one the package takes.
include(GNUInstallDirs)

set(ORVIK_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)

install(TARGETS orvik-export orvik-linkcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvik)
if(TARGET orvik)
  install(TARGETS orvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvik)
endif()

# The operator's manual (Markdown in Russian, with its pictures), where F1
# looks for it: beside the program on Windows (bin/doc, for the Windows
# package to place next to orvik.exe), in share/doc/orvik elsewhere.
if(WIN32)
  set(ORVIK_MANUAL_DESTINATION ${CMAKE_INSTALL_BINDIR}/doc)
else()
  set(ORVIK_MANUAL_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvik)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/doc/ DESTINATION ${ORVIK_MANUAL_DESTINATION} COMPONENT orvik
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

if(UNIX AND NOT APPLE)
  # FILE compressed into the build folder as NAME.gz when it is installed
  # (gzip -9n: no name, no time, so that the same text makes the same bytes),
  # and that installed into DESTINATION.
  find_program(ORVIK_GZIP gzip REQUIRED)
  function(orvik_install_gzipped file name destination)
    set(gz ${PROJECT_BINARY_DIR}/dist/${name}.gz)
    install(CODE "
      file(MAKE_DIRECTORY \"${PROJECT_BINARY_DIR}/dist\")
      execute_process(COMMAND \"${ORVIK_GZIP}\" -9n -c \"${file}\" OUTPUT_FILE \"${gz}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot compress ${file}\")
      endif()" COMPONENT orvik)
    install(FILES ${gz} DESTINATION ${destination} COMPONENT orvik)
  endfunction()

  set(ORVIK_MAN_PAGES orvik-export orvik-linkcheck)
  if(TARGET orvik)
    list(APPEND ORVIK_MAN_PAGES orvik)
  endif()
  foreach(page IN LISTS ORVIK_MAN_PAGES)
    orvik_install_gzipped(${ORVIK_DIST_DIR}/${page}.1 ${page}.1 ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES ${ORVIK_DIST_DIR}/debian/copyright DESTINATION ${ORVIK_MANUAL_DESTINATION} COMPONENT orvik)
  orvik_install_gzipped(${ORVIK_DIST_DIR}/debian/changelog changelog.Debian ${ORVIK_MANUAL_DESTINATION})
  # What lintian is told about the package, each with its reason.
  install(FILES ${ORVIK_DIST_DIR}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME orvik COMPONENT orvik)
  if(TARGET orvik)
    # The menu entry and its icon: the window icon as a drawing for any
    # size, and as the program paints it at 32 x 32 pixels.
    install(FILES ${ORVIK_DIST_DIR}/orvik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT orvik)
    install(FILES ${ORVIK_DIST_DIR}/orvik.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            COMPONENT orvik)
    install(FILES ${ORVIK_DIST_DIR}/orvik-32.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
            RENAME orvik.png COMPONENT orvik)
  endif()
endif()
