# The Debian package's build tree (scripts/release-deb configures it with `cmake -C` this
# file): the package's install rules on, the packaged game looking for its assets where the
# package puts them, and nothing built that the package does not ship.
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)
set(BUBBLETIDE_DEB ON CACHE BOOL "")
# The packaged game and the install rules come after the cut a game-only tree makes.
set(BUBBLETIDE_GAME_ONLY OFF CACHE BOOL "")
set(BUBBLETIDE_DATA_FROM_EXE ${BUBBLETIDE_DEB_DATA_FROM_EXE} CACHE STRING "")
set(CMAKE_INSTALL_PREFIX ${BUBBLETIDE_DEB_PREFIX} CACHE PATH "")
# Only the compiler and linker flags a Debian package build gets from dpkg-buildflags.
set(CMAKE_BUILD_TYPE None CACHE STRING "")
set(BUILD_TESTING OFF CACHE BOOL "")
set(CMAKE_DISABLE_FIND_PACKAGE_benchmark ON CACHE BOOL "")
