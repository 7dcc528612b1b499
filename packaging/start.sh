#!/bin/bash
# Start-up command of the one-file package. makeself runs it inside the private directory it
# unpacked into; the game runs from the player's own working directory (which makeself keeps
# in USER_PWD) and, being the packaged build, finds its assets beside its own executable.
set -euo pipefail
game="$PWD/bubbletide"
# The newest glibc symbol version the game needs, written in by make_package.sh: on an older
# system the loader would stop with a line per missing symbol version, naming none of this.
needed=@GLIBC_NEEDED@
have=$(getconf GNU_LIBC_VERSION 2>/dev/null || true)
have=${have#glibc }
if [ "$(printf '%s\n' "$needed" "$have" | sort -V | head -n 1)" != "$needed" ]; then
  echo "bubbletide: needs glibc $needed or newer; this system has ${have:-another C library}" >&2
  exit 1
fi
cd "$USER_PWD"
# exec, so that the package's signals reach the game itself and its status is the package's.
exec "$game"
