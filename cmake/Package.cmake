# `cpack -G DEB` in a build folder makes orvik_<version>_<arch>.deb from the
# install rules of component "orvik" (cmake/Install.cmake) alone, so that
# nothing another project's install rules add (GoogleTest built from its
# sources, for one) can end up in the package. The dependencies come from
# the shared libraries the programs use (dpkg-shlibdeps, package dpkg-dev),
# plus the fonts the windows are laid out for and Qt's translations.
# cmake/Install.cmake puts the copyright, the changelog and the manual pages
# where Debian has them.
set(ORVIK_PACKAGE_MAINTAINER "orvik developers <orvik@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME orvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop utility for the ОРВИК-01 portable liquid flow meter")
set(CPACK_PACKAGE_DESCRIPTION
    "orvik finds the portable liquid flow meter ОРВИК-01 (or its sister, the\n"
    "LVTK unit) on a serial port by itself, downloads the instrument's archive\n"
    "with a gauge and the time left, and keeps every download in a history that\n"
    "it opens again. Each recording of flow in a pipe, a well or a pumping\n"
    "station shows as its heading, a table of values and a chart with the\n"
    "figures (volume, mean, minimum, maximum) of any part of it, and is printed,\n"
    "saved as PDF, as text, as CSV for spreadsheets and data tools, and as an\n"
    "Excel workbook with its figures per hour and per day and a chart. The\n"
    "operator's manual, in Russian, opens with F1 in every window.\n"
    "\n"
    "orvik-export does the exports, the figures, the archive summary, the\n"
    "extraction of recordings and the history from the command line;\n"
    "orvik-linkcheck checks the serial ports and the link to the instrument.\n"
    "\n"
    "Программа для переносного расходомера ОРВИК-01: считывание архива,\n"
    "журнал считываний, просмотр, печать, PDF, CSV и книги Excel.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};orvik;/")

# A Debian revision of its own (0.1.0-1): the package is made from the
# project's sources as they are, and its changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows' fixed columns are laid out for Arial and Courier New, whose
# metric twins come with fonts-liberation; the rest of their text (the
# dialogs, the boxes, the help window) is in the system's sans-serif face,
# which fontconfig finds in DejaVu Sans: without it, on a system with the
# Liberation fonts alone, "Sans Serif" falls to Liberation Mono, a
# typewriter face. The standard dialogs speak Russian with Qt's own
# translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-liberation, qt6-translations-l10n")
# The programs as Debian's own are stripped: no compiler's note either.
set(CPACK_ORVIK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStrip.cmake)

include(CPack)

# The package's checks as tests (the package preset): the package made and
# checked, lintian included (scripts/package-check.sh), then tried on a fresh
# Debian 12 (scripts/package-chroot-check.sh), and the manual's pictures
# taken from this build's program (scripts/manual-shots.sh, into a scratch
# folder: the checkout keeps its own until they are renewed).
option(ORVIK_PACKAGE_CHECKS "Register the checks of the Debian package as tests" OFF)
if(ORVIK_PACKAGE_CHECKS)
  enable_testing()
  add_test(NAME package_contents COMMAND ${PROJECT_SOURCE_DIR}/scripts/package-check.sh --built ${CMAKE_BINARY_DIR})
  set_tests_properties(package_contents PROPERTIES FIXTURES_SETUP orvik-deb LABELS package TIMEOUT 900)
  add_test(NAME package_on_fresh_debian COMMAND ${PROJECT_SOURCE_DIR}/scripts/package-chroot-check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_on_fresh_debian PROPERTIES FIXTURES_REQUIRED orvik-deb LABELS package TIMEOUT 1800)
  add_test(NAME manual_shots COMMAND ${PROJECT_SOURCE_DIR}/scripts/manual-shots.sh ${CMAKE_BINARY_DIR}/manual-shots)
  set_tests_properties(manual_shots PROPERTIES LABELS package TIMEOUT 900
    ENVIRONMENT ORVIK_SHOTS_BUILD_DIR=${CMAKE_BINARY_DIR})
endif()
