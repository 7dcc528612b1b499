# The build machine's own compiler, for the x86-64 media stack (scripts/media-stack
# linux-x86_64) and the x86-64 Linux release build of the game: as the ARM toolchain does,
# against the sysroots and prefixes it is given alone (linux-sysroots.cmake).
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(BUBBLETIDE_TRIPLET x86_64-linux-gnu)
set(BUBBLETIDE_TOOLCHAIN_ROOT)
include(${CMAKE_CURRENT_LIST_DIR}/linux-sysroots.cmake)
