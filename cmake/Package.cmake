# `cpack -G DEB` in a build folder makes orvik_<version>_<arch>.deb from the
# install rules of component "orvik" (cmake/Install.cmake) alone, so that
# nothing another project's install rules add (GoogleTest built from its
# sources, for one) can end up in the package. The dependencies come from
# the shared libraries the programs use (dpkg-shlibdeps, package dpkg-dev),
# plus the fonts the windows are laid out for and Qt's translations.
set(ORVIK_PACKAGE_MAINTAINER "orvik developers <orvik@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME orvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop utility for the ОРВИК-01 portable liquid flow meter")
set(CPACK_PACKAGE_DESCRIPTION
    "orvik finds the portable liquid flow meter ОРВИК-01 (or its sister, the\n"
    "LVTK unit) on a serial port by itself, downloads the instrument's archive\n"
    "and keeps its recordings of flow in pipes, wells and pumping stations for\n"
    "viewing as a summary, a table of values and a chart, for printing and for\n"
    "export as text. orvik-export does the text export, the archive summary\n"
    "and the extraction of recordings from the command line.\n"
    "\n"
    "Программа для переносного расходомера ОРВИК-01: считывание, просмотр,\n"
    "печать и экспорт архива.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};orvik;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows' fixed columns are laid out for Arial and Courier New, whose
# metric twins come with fonts-liberation; the standard dialogs speak
# Russian with Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-translations-l10n")

include(CPack)
