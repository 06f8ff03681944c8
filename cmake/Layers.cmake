# The layers of the program, each a static library that sees only its own
# headers and those of the layers it links.
#
# Every file includes another as "<folder>/<Header>.h". A layer's include
# root is a folder of the build tree that holds one link, named like the
# layer's source folder and pointing at it, so a layer's include path lists
# exactly the folders of the layers below it. An include that runs the wrong
# way (archive including link, link including lvtk, the core including a
# window) then fails to compile with "No such file or directory".
#
#   orvik_add_layer(<folder> [QT] SOURCES <file>... [BELOW <folder>...])
#
# makes the library orvik_<folder> from src/<folder> and links the layers
# named after BELOW (publicly, so their headers reach those above). QT turns
# on moc for the layer.
function(orvik_add_layer folder)
  cmake_parse_arguments(LAYER "QT" "" "SOURCES;BELOW" ${ARGN})
  set(target orvik_${folder})
  if(LAYER_QT)
    set(CMAKE_AUTOMOC ON)
  endif()
  add_library(${target} STATIC)
  target_sources(${target} PRIVATE ${LAYER_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  # A checkout without symbolic links (Windows without the right to make
  # them) gets a copy, refreshed at every configure.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC COPY_ON_ERROR)
  target_include_directories(${target} PUBLIC ${root})
  foreach(lower IN LISTS LAYER_BELOW)
    target_link_libraries(${target} PUBLIC orvik_${lower})
  endforeach()
endfunction()
