# The sysroots a Linux toolchain file (linux-x86_64, linux-aarch64) builds against, included
# by it once it has named its compilers and BUBBLETIDE_TRIPLET:
#
# BUBBLETIDE_SYSROOT: Debian packages of the target's architecture whose headers and libraries
#   come after the C library's (the window systems' and sound servers' headers the media stack
#   is built against, or Debian's SDL for the arm64 Debian package). Headers, libraries and
#   CMake packages are found only there and in CMAKE_PREFIX_PATH, never on the build machine.
# BUBBLETIDE_GLIBC_SYSROOT: the oldest glibc the release packages run on (scripts/media-stack
#   unpacks it), compiled and linked against in place of the compiler's own, so that neither
#   a header nor a configure check nor the linker sees a newer one. Only the compiler's own
#   headers (C++ and GCC's) are kept; the unwinder is that glibc's generation's (see below).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BUBBLETIDE_SYSROOT BUBBLETIDE_GLIBC_SYSROOT)
set(CMAKE_FIND_ROOT_PATH ${BUBBLETIDE_TOOLCHAIN_ROOT} ${BUBBLETIDE_SYSROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(compile_flags)
set(link_flags)
if(BUBBLETIDE_GLIBC_SYSROOT)
  set(glibc ${BUBBLETIDE_GLIBC_SYSROOT})
  # The compiler's own include directories, minus every C library's: -nostdinc drops them
  # all (a cross compiler's own glibc would otherwise come before any sysroot's), and they
  # come back in their order, so that #include_next from <cstdlib> reaches this glibc.
  foreach(language C CXX)
    if(language STREQUAL C)
      set(option c)
    else()
      set(option c++)
    endif()
    execute_process(
      COMMAND ${CMAKE_${language}_COMPILER} -x ${option} -E -v -
      INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE failed)
    execute_process(COMMAND ${CMAKE_${language}_COMPILER} -print-file-name=include
      OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR NOT search MATCHES "search starts here:\n(.*)\nEnd of search list")
      message(FATAL_ERROR "cannot read the include directories of ${CMAKE_${language}_COMPILER}")
    endif()
    string(REPLACE "\n" ";" directories "${CMAKE_MATCH_1}")
    set(compile_flags_${language} "-nostdinc")
    foreach(directory ${directories})
      string(STRIP "${directory}" directory)
      file(REAL_PATH "${directory}" directory)
      if(directory MATCHES "/c\\+\\+/" OR directory STREQUAL gcc_include)
        string(APPEND compile_flags_${language} " -isystem ${directory}")
      endif()
    endforeach()
    string(APPEND compile_flags_${language} " --sysroot=${glibc}"
      " -isystem ${glibc}/usr/include/${BUBBLETIDE_TRIPLET} -isystem ${glibc}/usr/include")
  endforeach()
  # Its start files and libraries before the compiler's. GCC 12's unwinder (libgcc_eh, linked
  # in) looks frames up with _dl_find_object, which only glibc 2.35 has: the GCC of that
  # glibc's Debian release gives the one in gcc-eh/, whose interface is the same.
  string(APPEND link_flags " --sysroot=${glibc} -B${glibc}/usr/lib/${BUBBLETIDE_TRIPLET}/")
  foreach(directory usr/lib/${BUBBLETIDE_TRIPLET} lib/${BUBBLETIDE_TRIPLET} gcc-eh)
    string(APPEND link_flags " -L${glibc}/${directory}")
  endforeach()
  if(BUBBLETIDE_SYSROOT)
    # SDL's checks link against the window systems' libraries, which are the host release's,
    # built on its newer glibc: what they need of it is no concern of a check's.
    string(APPEND link_flags " -Wl,--allow-shlib-undefined")
  endif()
endif()

# SDL tests for some back ends by compiling and linking against their headers and libraries
# without being told where they are: the sysroot's come after the C library's.
if(BUBBLETIDE_SYSROOT)
  string(APPEND compile_flags " -idirafter ${BUBBLETIDE_SYSROOT}/usr/include"
    " -idirafter ${BUBBLETIDE_SYSROOT}/usr/include/${BUBBLETIDE_TRIPLET}")
  foreach(directory usr/lib/${BUBBLETIDE_TRIPLET} lib/${BUBBLETIDE_TRIPLET})
    string(APPEND link_flags
      " -L${BUBBLETIDE_SYSROOT}/${directory} -Wl,-rpath-link,${BUBBLETIDE_SYSROOT}/${directory}")
  endforeach()
endif()

# Set, not appended to: CMake reads a toolchain file more than once.
foreach(language C CXX)
  string(STRIP "${compile_flags_${language}}${compile_flags}" CMAKE_${language}_FLAGS_INIT)
endforeach()
string(STRIP "${link_flags}" CMAKE_EXE_LINKER_FLAGS_INIT)
