# shellcheck shell=bash
# Sourced by the release checks: the targets of the development build (the preset
# development, with the tests configured, as ./scripts/test makes it) that a proof holds its
# artifact to; DEVELOPMENT_TREE is its path. CI runs proofs side by side, so one check at a
# time configures and builds in the tree.
# Usage: development_targets <target...>
DEVELOPMENT_TREE=$PWD/$(preset_tree development)
development_targets() {
  mkdir -p "$DEVELOPMENT_TREE"
  (
    flock 9
    cmake --preset development >/dev/null
    cmake --build "$DEVELOPMENT_TREE" -j "$(nproc)" --target "$@"
  ) 9>"$DEVELOPMENT_TREE/.release-checks.lock"
}
