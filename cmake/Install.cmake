# What `cmake --install` puts in place: the program, the command-line export,
# orvik-linkcheck (the port list and the link checks a service technician
# runs when the instrument is not found), and on Linux and other
# freedesktop systems the desktop entry with the program's icon and the
# export's manual page; and the operator's manual (doc/). Everything else of the build (the tests, the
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
  install(FILES ${ORVIK_DIST_DIR}/orvik-export.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvik)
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
