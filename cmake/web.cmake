# The game for the browser (scripts/release-web): the same program, built with Debian's
# emscripten (cmake/web.toolchain.cmake) against the media stack's web build, as
# bubbletide.js, bubbletide.wasm and bubbletide.data, the assets' preloaded package.
# The page around it is packaging/web/index.html.in.

# Emscripten's default throws C++ exceptions but never catches them: the game's fatal errors
# would reach nobody.
target_compile_options(bubbletide_objects PUBLIC -fexceptions)

# The program runs in / of emscripten's in-memory file system, so the package puts assets/
# there. One entry per file, in sorted order, so that the package is the same from build to
# build whatever order the directory lists them in.
file(GLOB web_assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
set(web_preload)
foreach(asset ${web_assets})
  get_filename_component(name ${asset} NAME)
  list(APPEND web_preload "SHELL:--preload-file ${asset}@/assets/${name}")
endforeach()

# SDL's audio code calls these JavaScript functions, which emscripten does not bring in by
# itself. Given in a file: a "$" on the link line would have to get through every generator's
# escaping.
set(web_library_functions ${PROJECT_BINARY_DIR}/web-library-functions.json)
file(WRITE ${web_library_functions} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

target_link_options(bubbletide PRIVATE
  -fexceptions
  # SDL_Delay (the frame clock's sleep) gives the browser its turn and comes back.
  -sASYNCIFY
  # The stack's static libraries are linked by path: emscripten's own SDL ports stay out.
  -sUSE_SDL=0
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_library_functions}
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  ${web_preload})
set_property(TARGET bubbletide APPEND PROPERTY LINK_DEPENDS ${web_assets})
