# Writes a file's bytes as a C++ header holding one array, so that the program carries them
# without reading a file at run time. Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<array name> -P embed_bytes.cmake
# The header depends on the bytes alone (no paths, no times), so every build makes the same.
foreach(setting IN ITEMS INPUT OUTPUT NAME)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "embed_bytes.cmake needs -D${setting}=...")
  endif()
endforeach()
file(READ ${INPUT} hex HEX)
# Sixteen bytes (32 hex digits) to a line, each byte as 0x.., with a comma after it.
string(REPEAT "[0-9a-f]" 32 line_of_digits)
string(REGEX REPLACE "(${line_of_digits})" "\\1\n    " hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(STRIP "${bytes}" bytes)
get_filename_component(source_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.part
  "// Made by cmake/embed_bytes.cmake from ${source_name}; not to be edited.\n"
  "#pragma once\n\n"
  "inline constexpr unsigned char ${NAME}[] = {\n    ${bytes}\n};\n")
# Only a changed header is replaced, so that what includes it is not rebuilt for nothing.
file(COPY_FILE ${OUTPUT}.part ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.part)
