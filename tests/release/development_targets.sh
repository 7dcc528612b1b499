# Sourced by the release checks: the targets of the development build (build/, with the tests
# configured, as ./scripts/test makes it) that a proof holds its artifact to. CI runs proofs
# side by side, so one check at a time configures and builds in the tree.
# Usage: development_targets <target...>
development_targets() {
  mkdir -p build
  (
    flock 9
    cmake --preset development >/dev/null
    cmake --build build -j "$(nproc)" --target "$@"
  ) 9>build/.release-checks.lock
}
