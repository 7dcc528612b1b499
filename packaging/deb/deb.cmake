# The Debian package (./scripts/release deb): what goes where under /usr, the files made for
# it (menu entry, icons, metainfo, man page, changelog, copyright) and CPack's DEB settings,
# with Depends worked out by dpkg-shlibdeps. Read only in the package's own build tree
# (initial-cache.cmake), so the development build installs nothing.
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)
if(NOT BUBBLETIDE_DATA_FROM_EXE STREQUAL BUBBLETIDE_DEB_DATA_FROM_EXE)
  message(FATAL_ERROR "the Debian package's game must look for its assets in "
    "${BUBBLETIDE_DEB_DATA_FROM_EXE}: configure this tree with "
    "-C ${CMAKE_CURRENT_LIST_DIR}/initial-cache.cmake")
endif()

# What the desktop knows the game by. The game has no address on the web yet, so the AppStream
# ID and the screenshot's address stand on a domain reserved for examples until it has one;
# the ID is to stay fixed from then on.
set(BUBBLETIDE_APP_ID example.bubbletide.Bubbletide)
set(BUBBLETIDE_WEB_ROOT https://bubbletide.example)
set(BUBBLETIDE_MAINTAINER "Bubbletide developers <maintainers@bubbletide.example>")
# The day PROJECT_VERSION came out, from its entry in CHANGELOG.md, as the metainfo and the man
# page give it (the package's changelog is made from the same file).
set(changelog_md ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_md})
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
file(STRINGS ${changelog_md} release_heading REGEX "^## ${version_pattern} \\(")
if(NOT release_heading MATCHES "\\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} (<date>)\"")
endif()
set(BUBBLETIDE_RELEASE_DATE ${CMAKE_MATCH_1})

set(deb_in ${CMAKE_CURRENT_LIST_DIR})
set(deb_out ${PROJECT_BINARY_DIR}/deb)
set(BUBBLETIDE_DEB_EXE ${BUBBLETIDE_DEB_PREFIX}/${BUBBLETIDE_DEB_BIN_DIR}/bubbletide)
set(BUBBLETIDE_DEB_DATA_PATH ${BUBBLETIDE_DEB_PREFIX}/${BUBBLETIDE_DEB_DATA_DIR})

# The screenshot stays where the README shows it; the metainfo names its address on the web.
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/docs/screenshot.png)
  message(FATAL_ERROR "docs/screenshot.png is missing: the metainfo points at it")
endif()
set(BUBBLETIDE_SCREENSHOT_URL ${BUBBLETIDE_WEB_ROOT}/docs/screenshot.png)
# The game's homepage, which software centres link to and AppStream 1.0 asks for: none, until
# the game has an address of its own on the web, to be given here (an https:// address). An
# example domain would be an address that does not exist, shown to players as the game's.
set(BUBBLETIDE_HOMEPAGE "" CACHE STRING "The game's homepage on the web, for the metainfo")
if(BUBBLETIDE_HOMEPAGE)
  set(BUBBLETIDE_HOMEPAGE_ELEMENT "<url type=\"homepage\">${BUBBLETIDE_HOMEPAGE}</url>")
else()
  set(BUBBLETIDE_HOMEPAGE_ELEMENT
    "<!-- No homepage yet (BUBBLETIDE_HOMEPAGE in packaging/deb/deb.cmake). -->")
endif()

# A licence text as a paragraph of the copyright file: from the line that starts with `first`
# to the end of the text, every line indented by one space and blank ones written " .".
function(copyright_paragraph variable licence_file first)
  file(READ ${licence_file} text)
  string(FIND "${text}" "${first}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${licence_file} has no line starting with ${first}")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  # Twice, since a run of blank lines shares its line ends between neighbouring matches.
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  set(${variable} " ${text}" PARENT_SCOPE)
endfunction()
# The game's own licence, after its title and copyright line; the font's, from its copyright
# line on.
copyright_paragraph(BUBBLETIDE_LICENCE ${PROJECT_SOURCE_DIR}/LICENSE "Permission is hereby")
copyright_paragraph(BUBBLETIDE_FONT_LICENCE
  ${PROJECT_SOURCE_DIR}/LICENSES/OFL-1.1-NanumGothicCoding.txt "Copyright (c)")

foreach(template IN ITEMS bubbletide.6 copyright)
  configure_file(${deb_in}/${template}.in ${deb_out}/${template} @ONLY)
endforeach()
configure_file(${deb_in}/desktop.in ${deb_out}/${BUBBLETIDE_APP_ID}.desktop @ONLY)
configure_file(${deb_in}/metainfo.xml.in ${deb_out}/${BUBBLETIDE_APP_ID}.metainfo.xml @ONLY)

add_custom_command(OUTPUT ${deb_out}/changelog
  COMMAND ${deb_in}/make_changelog.sh ${changelog_md} bubbletide ${BUBBLETIDE_MAINTAINER}
          ${deb_out}/changelog
  DEPENDS ${deb_in}/make_changelog.sh ${changelog_md}
  COMMENT "Making the package's changelog from CHANGELOG.md"
  VERBATIM)

# Compressed as Debian wants them, without a name or time stamp, so the package is the same
# on every build.
foreach(document IN ITEMS bubbletide.6 changelog)
  add_custom_command(OUTPUT ${deb_out}/${document}.gz
    COMMAND gzip --best --no-name --force --keep ${deb_out}/${document}
    DEPENDS ${deb_out}/${document}
    VERBATIM)
  list(APPEND deb_generated ${deb_out}/${document}.gz)
endforeach()

# The icon theme's sizes, of those cmake/icon.cmake renders.
set(icon_sizes 64 128 256)
set(icon_pngs ${icon_sizes})
list(TRANSFORM icon_pngs REPLACE "(.+)" "${BUBBLETIDE_ICON_DIR}/icon-\\1.png")
list(APPEND deb_generated ${BUBBLETIDE_ICON_DIR}/icon.svg ${icon_pngs})
add_custom_target(deb_files ALL DEPENDS ${deb_generated})
add_dependencies(deb_files bubbletide_icons)

# The packaged game is built with everything else here, and installed under the plain name.
# Its link already drops the symbols; the compiler's notes in .comment go too, as Debian's
# own package builds strip them.
set_property(TARGET bubbletide_packaged PROPERTY EXCLUDE_FROM_ALL OFF)
add_custom_command(TARGET bubbletide_packaged POST_BUILD
  COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
          $<TARGET_FILE:bubbletide_packaged>
  VERBATIM)
# Whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(PROGRAMS $<TARGET_FILE:bubbletide_packaged>
  DESTINATION ${BUBBLETIDE_DEB_BIN_DIR} RENAME bubbletide)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets DESTINATION ${BUBBLETIDE_DEB_DATA_DIR})
install(FILES ${deb_out}/${BUBBLETIDE_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${deb_out}/${BUBBLETIDE_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${BUBBLETIDE_ICON_DIR}/icon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${BUBBLETIDE_APP_ID}.svg)
foreach(size IN LISTS icon_sizes)
  install(FILES ${BUBBLETIDE_ICON_DIR}/icon-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${BUBBLETIDE_APP_ID}.png)
endforeach()
install(FILES ${deb_out}/bubbletide.6.gz DESTINATION share/man/man6)
install(FILES ${deb_out}/copyright DESTINATION share/doc/bubbletide)
install(FILES ${deb_out}/changelog.gz DESTINATION share/doc/bubbletide)
install(FILES ${deb_in}/lintian-overrides DESTINATION share/lintian/overrides RENAME bubbletide)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bubbletide)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX ${BUBBLETIDE_DEB_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BUBBLETIDE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: swim a fish through columns of pipes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Bubbletide is a small single-player arcade game for the desktop. A fish
swims through columns of pipes that scroll in from the right. The fish
sinks under steady gravity, and every press of the space bar kicks it
upward. Every column that enters after the first one of a round scores a
point; touching a pipe ends the round.

The game needs a display and a sound device. It adds itself to the
desktop's menu of games.]])
include(CPack)
