# The window program for Windows as it is shipped: the folder with every DLL,
# the zip and the installer in out/ (target windows-deploy), and the window
# tests deployed the same way in win-tests/ (target windows-deploy-tests),
# where tests/windows-gui runs them under wine (scripts/windows-deploy.sh).
if(NOT (WIN32 AND ORVIK_BUILD_GUI AND CMAKE_CROSSCOMPILING))
  return()
endif()
get_filename_component(ORVIK_QT_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)
add_custom_target(windows-deploy
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-deploy.sh ${CMAKE_BINARY_DIR} ${ORVIK_QT_PREFIX} ${CMAKE_BINARY_DIR}/out
  DEPENDS orvik orvik-export orvik-linkcheck lvtkdriver
  USES_TERMINAL VERBATIM)
# The window test programs (tests/app, tests/views) that run under wine.
set(ORVIK_WINDOWS_WINDOW_TESTS mainwindow_tests lvtkwindow_tests help_tests historywindow_tests receptform_tests
  textform_tests graphform_tests glyphs_tests twocopies_tests operationwindow_tests settingswindow_tests console_tests)
if(ORVIK_BUILD_TESTS)
  add_custom_target(windows-deploy-tests
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-deploy.sh ${CMAKE_BINARY_DIR} ${ORVIK_QT_PREFIX}
      ${CMAKE_BINARY_DIR}/win-tests --tests
    DEPENDS orvik orvik-export orvik-linkcheck lvtkdriver ${ORVIK_WINDOWS_WINDOW_TESTS}
    USES_TERMINAL VERBATIM)
endif()
