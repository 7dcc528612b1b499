# shellcheck shell=bash
# Its lists, and what its helpers set, are read by the scripts that source it.
# shellcheck disable=SC2034

# The scripts' shared library, sourced by the scripts in scripts/ and tests/release/ and by CI:
# the Debian packages each job needs and the helper that installs whichever are missing, then
# the steps more than one script takes. Every build tree is configured through a preset of
# CMakePresets.json, which holds each tree's configure line and its name (preset_tree).

PLAY_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  # rsvg-convert renders the fish icon that the build puts into the game.
  librsvg2-bin
)

TEST_PACKAGES=(
  "${PLAY_PACKAGES[@]}"
  googletest libgtest-dev
  # The benchmarks are built with the tests (and so kept compiling), though never run by them.
  libbenchmark-dev
  # End-to-end tests: a real X server, real key presses, and Debian's python with its X library.
  xvfb xdotool python3 python3-xlib python3-pil
  # Their sound checks work on arrays (and so do screenshots of an X screen of depth 30).
  python3-numpy
  # The game on a Wayland compositor with no X display: weston, nested in the private X server,
  # and the title bar SDL draws there through libdecor.
  weston libdecor-0-plugin-1-cairo
  # The game's sound on PipeWire without its pulse server: PipeWire, its tools and session
  # manager (on a D-Bus session bus of its own).
  pipewire pipewire-bin libspa-0.2-modules wireplumber dbus-daemon
  # Building the one-file package (packaging/), which the tests run: a build tool only.
  makeself patch
  # Hardening gates in ./scripts/test: the formatting and lint checks (shellcheck for the
  # scripts), and the memcheck run.
  clang-format clang-tidy shellcheck valgrind
)

# The benchmark (./scripts/bench): Google Benchmark, and a private X server watched through
# the X client library's DAMAGE and XTEST extensions; the web release in Debian's chromium,
# driven through its DevTools protocol, and in Firefox ESR, through its WebDriver BiDi with a
# private PulseAudio (bench/web_probe.py, with the web proof's helpers, whose engines module
# also imports selenium).
BENCH_PACKAGES=(
  "${PLAY_PACKAGES[@]}"
  libbenchmark-dev xvfb libx11-dev libxdamage-dev libxtst-dev python3
  chromium python3-websocket python3-xlib python3-pil
  firefox-esr pulseaudio python3-selenium
)

# The fresh-machine test (scripts/test-fresh-machine): a minimal Debian root to run the
# README's commands in, and a private X server for the game's window.
FRESH_MACHINE_PACKAGES=(
  mmdebstrap git xvfb xdotool python3 python3-xlib python3-pil
)

# The Debian package (scripts/release-deb): CPack's DEB generator with dpkg-shlibdeps and
# dpkg-buildflags (dpkg-dev) and the file command it picks the programs out with; the game's
# build renders the icons.
DEB_PACKAGES=(
  "${PLAY_PACKAGES[@]}"
  dpkg-dev file
)

# Its proof (tests/release/deb_check): Debian's own checkers, then a fresh Debian root with a
# private X server to install and play it in, as for the fresh-machine test.
DEB_CHECK_PACKAGES=(
  "${DEB_PACKAGES[@]}"
  lintian desktop-file-utils appstream
  "${FRESH_MACHINE_PACKAGES[@]}"
)

# A fresh Debian root of an architecture other than the build machine's (fresh_root.py), whose
# programs run under qemu: both arm64 packages are proven in one.
FOREIGN_ROOT_PACKAGES=(mmdebstrap qemu-user-static binfmt-support arch-test)

# The release builds' media stack (scripts/media-stack): the tools that fetch, check and build
# Debian's source packages, and for the native build the headers of the window systems and
# sound servers that SDL loads at run time (build-time only: the game does not link them).
MEDIA_STACK_PACKAGES=(build-essential cmake ninja-build dpkg-dev xz-utils patch)
MEDIA_STACK_LINUX_PACKAGES=(
  libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev libxrandr-dev libxrender-dev
  libxss-dev libxkbcommon-dev libwayland-dev libwayland-bin libegl-dev libdecor-0-dev
  libpulse-dev libpipewire-0.3-dev libasound2-dev libdbus-1-dev
)
MEDIA_STACK_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64)
# For the browser: Debian's emscripten (with the node and the JavaScript modules it runs on).
MEDIA_STACK_WEB_PACKAGES=(emscripten)
# The 64-bit ARM build: the cross-compiler, and the build machine's own tools that SDL's build
# runs (the ARM headers themselves come into a sysroot of the stack's own).
MEDIA_STACK_AARCH64_PACKAGES=(g++-aarch64-linux-gnu pkg-config libwayland-bin)
# Fuzzing the loaders (scripts/fuzz, and its media stack): clang with libFuzzer and the
# sanitizers' runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)
# The arm64 Debian package's SDL, in a sysroot of the aarch64 stack (scripts/release-deb arm64).
DEB_ARM64_SYSROOT_PACKAGES=(libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev)

# The Linux release package (scripts/release-linux); the media stack brings its own. Every
# build of the game renders its icon (rsvg-convert).
RELEASE_LINUX_PACKAGES=(build-essential cmake makeself patch librsvg2-bin)
# Its proof (tests/release/linux_check): the development build with its tests (to compare
# with, and the end-to-end harness), readelf, and mmdebstrap for a fresh machine.
RELEASE_LINUX_CHECK_PACKAGES=(
  "${RELEASE_LINUX_PACKAGES[@]}" "${TEST_PACKAGES[@]}" binutils mmdebstrap
)

# The Windows release zip (scripts/release-windows); the media stack brings the cross-compiler.
# icotool (icoutils) packs the program's icon.
RELEASE_WINDOWS_PACKAGES=(cmake make python3 librsvg2-bin icoutils)
# Its proof (tests/release/windows_check): the cross objdump and windres, wrestool for the
# icon, Wine, and what the tests need (the end-to-end harness, and the development build's
# decoding of the music).
RELEASE_WINDOWS_CHECK_PACKAGES=(
  "${RELEASE_WINDOWS_PACKAGES[@]}" "${TEST_PACKAGES[@]}" binutils-mingw-w64-x86-64 icoutils
  wine wine64
)

# The web release zip (scripts/release-web); the media stack brings emscripten. Python makes the
# zip, rsvg-convert the page's icon, brotli precompresses the game's files.
RELEASE_WEB_PACKAGES=(cmake make python3 librsvg2-bin brotli)
# Its proof (tests/release/web_check): Debian's chromium driven through its DevTools protocol,
# WebKitGTK through its WebDriver, Firefox ESR through its own WebDriver BiDi with a private
# PulseAudio to play into, the development build with the end-to-end harness to compare with,
# and nginx with the module that sends a file's .br in its place.
RELEASE_WEB_CHECK_PACKAGES=(
  "${RELEASE_WEB_PACKAGES[@]}" "${TEST_PACKAGES[@]}" chromium python3-websocket
  webkit2gtk-driver python3-selenium firefox-esr pulseaudio
  # The precompressed files unpacked, and the hosting docs' nginx block run as printed.
  python3-brotli nginx-light libnginx-mod-http-brotli-static
)

# Runs a command with its output going to a log file, which is shown only if the command fails.
# Usage: quietly <log file> <command> [arguments...]
quietly() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "failed: $* (the output above is in $log)" >&2
    return 1
  fi
}

ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/bubbletide-apt.XXXXXX")
  echo "installing ${#missing[@]} Debian packages: ${missing[*]}"
  # Another apt run on the machine (an unattended upgrade, say) may hold the package lists'
  # lock or dpkg's for a while, and apt-get gives up at once on the lists' lock: each step is
  # tried again until the lock it met is let go, for up to 600 s, saying so once a lock. Apt
  # speaks C here, so that its "Could not get lock" can be told from other failures.
  local apt=("${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get)
  local step deadline lock waited_for
  for step in update install; do
    local argv=("${apt[@]}" update)
    [ "$step" = install ] && argv=("${apt[@]}" install -y --no-install-recommends "${missing[@]}")
    deadline=$((SECONDS + 600))
    waited_for=
    while ! "${argv[@]}" >>"$log" 2>&1; do
      lock=$(sed -n 's|^E: Could not get lock \(/[^ ]*[^. ]\).*|\1|p' "$log" | tail -n 1)
      if [ -z "$lock" ] || [ "$SECONDS" -ge "$deadline" ]; then
        cat "$log" >&2
        echo "failed: ${argv[*]} (the output above is in $log)" >&2
        return 1
      fi
      if [ "$lock" != "$waited_for" ]; then
        echo "waiting for another apt run to let go of $lock (up to 600 s)"
        waited_for=$lock
      fi
      : >"$log"
      sleep 2
    done
  done
  rm -f "$log"
}

# The build tree of a preset of CMakePresets.json (cmake/preset_tree.cmake), relative to the
# repository root: the presets are the one place a tree is named. Fails for a preset without one.
# Usage: preset_tree <preset>
preset_tree() {
  cmake -DPRESET="$1" -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/preset_tree.cmake"
}

# The tree the tests and the hardening gates use, with the tests and benchmarks (the preset
# development, build/).
build_with_tests() {
  local tree
  tree=$(preset_tree development)
  cmake --preset development
  cmake --build "$tree" -j "$(nproc)"
}

# Just the game, quietly, in a tree of its own (the preset game, without the tests and
# benchmarks, which a player does not need), so that nothing a start does, or fails to do,
# touches the development tree. A tree that is already set up is only brought up to date,
# which takes a second when nothing changed.
build_game() {
  local tree
  tree=$(preset_tree game)
  mkdir -p "$tree"
  local log=$tree/build-game.log
  : >"$log"
  echo "building the game (log: $log)"
  if [ -f "$tree/CMakeCache.txt" ] &&
    cmake --build "$tree" -j "$(nproc)" --target bubbletide >>"$log" 2>&1; then
    return 0
  fi
  quietly "$log" cmake --preset game
  quietly "$log" cmake --build "$tree" -j "$(nproc)" --target bubbletide
}

# Configures the release build tree of <preset> (a preset of CMakePresets.json) against the
# static media stack at <prefix> (scripts/media-stack), without the tests.
# Usage: configure_release_tree <preset> <prefix> [more cmake arguments...]
configure_release_tree() {
  local preset=$1 prefix=$2 build_dir
  build_dir=$(preset_tree "$preset")
  shift 2
  # A tree configured against another build of the stack keeps that one's package locations
  # in its cache: start it afresh.
  if [ -f "$build_dir/CMakeCache.txt" ] &&
    ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$build_dir/CMakeCache.txt"; then
    rm -rf "$build_dir"
  fi
  cmake --preset "$preset" -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
}

# Every time stamp a release artifact carries is the last commit's (or SOURCE_DATE_EPOCH's,
# when it is set), so that a rebuild of the same commit gives the same bytes. Exports it.
default_source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  fi
  export SOURCE_DATE_EPOCH
}

# The licences that travel with every copy of a release zip, into <folder>/LICENSES/: the
# game's own; the font's, which asks for its text to go with the font; those of the libraries
# linked into the game: the media stack's (at <prefix>), and the runtime's, from its Debian
# copyright file, as <runtime name>.txt.
# Usage: copy_licences <folder> <prefix> <runtime copyright file> <runtime name>
copy_licences() {
  local folder=$1 prefix=$2 runtime_copyright=$3 runtime=$4
  mkdir -p "$folder/LICENSES"
  cp LICENSE "$folder/LICENSES/MIT-Bubbletide.txt"
  cp LICENSES/* "$prefix/licenses"/* "$folder/LICENSES/"
  cp "$runtime_copyright" "$folder/LICENSES/$runtime.txt"
}

# Debian's emscripten runs its JavaScript tools with whatever node the machine has (not
# necessarily Debian's own), which finds Debian's JavaScript modules (acorn) only through
# NODE_PATH. CMake runs its test programs with that node too, rather than with the flag
# emscripten's toolchain would add, which newer nodes reject. Sets WEB_TOOLCHAIN_ARGS, the
# CMake arguments of a build for the browser (cmake/web.toolchain.cmake).
# Usage: web_toolchain <repository root>
web_toolchain() {
  local root=$1 node
  node=$(command -v node || command -v nodejs) || {
    echo "no node found: emscripten needs one" >&2
    return 1
  }
  export NODE_PATH=/usr/share/nodejs EM_NODE_JS=$node
  WEB_TOOLCHAIN_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/web.toolchain.cmake"
    -DCMAKE_CROSSCOMPILING_EMULATOR="$node")
}
