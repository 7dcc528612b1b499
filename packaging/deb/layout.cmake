# Where the Debian package installs the game, and so where the installed game looks for its
# assets. Read by the package's build tree and by the test of that build's resource_path.
set(BUBBLETIDE_DEB_PREFIX /usr)
set(BUBBLETIDE_DEB_BIN_DIR games)
set(BUBBLETIDE_DEB_DATA_DIR share/games/bubbletide)
# The installed game joins this to its executable's directory: ../share/games/bubbletide.
file(RELATIVE_PATH BUBBLETIDE_DEB_DATA_FROM_EXE
  ${BUBBLETIDE_DEB_PREFIX}/${BUBBLETIDE_DEB_BIN_DIR}
  ${BUBBLETIDE_DEB_PREFIX}/${BUBBLETIDE_DEB_DATA_DIR})
