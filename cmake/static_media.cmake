# The static media stack of the release builds (scripts/media-stack), found through
# CMAKE_PREFIX_PATH by the find_package calls before this file. Its add-on libraries name
# their targets <name>::<name>-static; the plain names the game links stand for them here.
foreach(library SDL2 SDL2_image SDL2_mixer SDL2_ttf)
  if(NOT TARGET ${library}::${library}-static)
    message(FATAL_ERROR "${library} is not the static media stack: give scripts/media-stack's "
      "prefix as CMAKE_PREFIX_PATH (found ${${library}_DIR})")
  endif()
  if(NOT TARGET ${library}::${library})
    add_library(${library}::${library} ALIAS ${library}::${library}-static)
  endif()
endforeach()

# Their licences, which the packages carry beside the game's own (packaging/).
get_filename_component(BUBBLETIDE_MEDIA_LICENSES "${SDL2_DIR}/../../../licenses" ABSOLUTE)
if(NOT IS_DIRECTORY "${BUBBLETIDE_MEDIA_LICENSES}")
  message(FATAL_ERROR "the media stack has no licenses/ directory: ${BUBBLETIDE_MEDIA_LICENSES}")
endif()
