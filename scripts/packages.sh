# Debian packages the game needs, and a helper that installs whichever are missing.
# Sourced by the play and test scripts.

PLAY_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
)

TEST_PACKAGES=(
  "${PLAY_PACKAGES[@]}"
  googletest libgtest-dev
  # The benchmarks are built with the tests (and so kept compiling), though never run by them.
  libbenchmark-dev
  # End-to-end tests: a real X server, real key presses, and Debian's python with its X library.
  xvfb xdotool python3 python3-xlib
  # Building the one-file package (packaging/), which the tests run: a build tool only.
  makeself patch
  # Hardening gates in ./scripts/test: the formatting and lint checks, and the memcheck run.
  clang-format clang-tidy valgrind
)

# The benchmark (./scripts/bench): Google Benchmark, and a private X server watched through
# the X client library's DAMAGE and XTEST extensions.
BENCH_PACKAGES=(
  "${PLAY_PACKAGES[@]}"
  libbenchmark-dev xvfb libx11-dev libxdamage-dev libxtst-dev python3
)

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
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)"
}
