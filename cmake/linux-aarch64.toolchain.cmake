# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, for the media stack
# (scripts/media-stack linux-aarch64) and the ARM release build of the game.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Headers, libraries and CMake packages come only from the cross toolchain's own tree, from the
# prefixes named in CMAKE_PREFIX_PATH (the media stack) and, while the stack itself is built,
# from its sysroot of ARM packages (BUBBLETIDE_SYSROOT), never from the build machine's.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BUBBLETIDE_SYSROOT)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${BUBBLETIDE_SYSROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# SDL tests for some back ends by compiling and linking against their headers and libraries
# without being told where they are: the sysroot's come after the toolchain's own, so that the
# C library is only ever the toolchain's.
if(BUBBLETIDE_SYSROOT)
  foreach(language C CXX)
    string(APPEND CMAKE_${language}_FLAGS_INIT
      " -idirafter ${BUBBLETIDE_SYSROOT}/usr/include"
      " -idirafter ${BUBBLETIDE_SYSROOT}/usr/include/aarch64-linux-gnu")
  endforeach()
  foreach(directory usr/lib/aarch64-linux-gnu lib/aarch64-linux-gnu)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
      " -L${BUBBLETIDE_SYSROOT}/${directory} -Wl,-rpath-link,${BUBBLETIDE_SYSROOT}/${directory}")
  endforeach()
endif()
