#!/bin/bash
# Start-up command of the one-file package. makeself runs it inside the private directory it
# unpacked into; the game runs from the player's own working directory (which makeself keeps
# in USER_PWD) and, being the packaged build, finds its assets beside its own executable.
set -euo pipefail
game="$PWD/bubbletide"
cd "$USER_PWD"
# exec, so that the package's signals reach the game itself and its status is the package's.
exec "$game"
