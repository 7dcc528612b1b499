# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, for the media stack
# (scripts/media-stack linux-aarch64), the ARM release build of the game and the arm64 Debian
# package. Headers, libraries and CMake packages come only from the cross toolchain's own tree
# and the sysroots and prefixes it is given (linux-sysroots.cmake), never from the build
# machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(BUBBLETIDE_TRIPLET aarch64-linux-gnu)
set(BUBBLETIDE_TOOLCHAIN_ROOT /usr/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-sysroots.cmake)
