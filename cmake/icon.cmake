# The fish icon at every size a system asks for, rendered once per build tree from its SVG
# (tools/art/icon.svg.in with tools/art/fish.svg put in, by tools/art/make_icons.sh):
# the window's icon built into the game (WINDOW_ICON_PNG), the Windows program's icon
# resource and the Debian package's icon theme all come from here.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert renders the game's icon: apt-get install librsvg2-bin")
endif()

set(BUBBLETIDE_ICON_SIZES 16 24 32 48 64 128 256)
set(BUBBLETIDE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(BUBBLETIDE_ICON_PNGS ${BUBBLETIDE_ICON_SIZES})
list(TRANSFORM BUBBLETIDE_ICON_PNGS REPLACE "(.+)" "${BUBBLETIDE_ICON_DIR}/icon-\\1.png")
add_custom_command(OUTPUT ${BUBBLETIDE_ICON_DIR}/icon.svg ${BUBBLETIDE_ICON_PNGS}
  COMMAND ${PROJECT_SOURCE_DIR}/tools/art/make_icons.sh
          ${PROJECT_SOURCE_DIR}/tools/art/fish.svg ${PROJECT_SOURCE_DIR}/tools/art/icon.svg.in
          ${BUBBLETIDE_ICON_DIR} ${BUBBLETIDE_ICON_SIZES}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/art/make_icons.sh
          ${PROJECT_SOURCE_DIR}/tools/art/icon.svg.in ${PROJECT_SOURCE_DIR}/tools/art/fish.svg
  COMMENT "Rendering the icons"
  VERBATIM)
# What uses the pictures depends on this target, so that they are rendered once, never by two
# targets building in parallel.
add_custom_target(bubbletide_icons DEPENDS ${BUBBLETIDE_ICON_DIR}/icon.svg ${BUBBLETIDE_ICON_PNGS})

# The window's icon: large enough for a taskbar, small enough to carry in every build.
set(BUBBLETIDE_WINDOW_ICON_SIZE 64)
set(BUBBLETIDE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(BUBBLETIDE_WINDOW_ICON_HEADER ${BUBBLETIDE_GENERATED_DIR}/window_icon_png.h)
add_custom_command(OUTPUT ${BUBBLETIDE_WINDOW_ICON_HEADER}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${BUBBLETIDE_ICON_DIR}/icon-${BUBBLETIDE_WINDOW_ICON_SIZE}.png
          -DOUTPUT=${BUBBLETIDE_WINDOW_ICON_HEADER} -DNAME=WINDOW_ICON_PNG
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
  DEPENDS ${BUBBLETIDE_ICON_DIR}/icon-${BUBBLETIDE_WINDOW_ICON_SIZE}.png
          ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
  COMMENT "Building the window's icon into the game"
  VERBATIM)
