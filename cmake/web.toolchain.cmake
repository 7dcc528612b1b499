# Building for the browser with Debian's emscripten, for the media stack (scripts/media-stack
# web) and the web build of the game (scripts/release-web), which give CMAKE_PREFIX_PATH and
# the node that runs emscripten's test programs (CMAKE_CROSSCOMPILING_EMULATOR).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# Emscripten's toolchain finds packages under its own sysroot only, which holds an SDL2
# package of its own; the media stack's prefix must be searched as it is, and first.
list(PREPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
# Emscripten's toolchain asks emcc for its versions whenever it is read, which CMake does for
# every configure check, hundreds of them in SDL2's: ask once, and hand the answers on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  CMAKE_C_COMPILER_VERSION CMAKE_CXX_COMPILER_VERSION EMSCRIPTEN_VERSION)
