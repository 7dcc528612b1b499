# Sourced by the release checks: the proof that a release artifact is reproducible.

# rebuilt_alike <build tree> <artifact> <release target...>: builds the artifact again through
# ./scripts/release from an empty build tree and fails unless it has the very same bytes as
# the one built before.
rebuilt_alike() {
  local tree=$1 artifact=$2
  shift 2
  local first
  first=$(mktemp)
  cp "$artifact" "$first"
  rm -rf "$tree"
  ./scripts/release "$@" >/dev/null
  if ! cmp -s "$first" "$artifact"; then
    rm -f "$first"
    echo "a second build from nothing gave another $artifact" >&2
    return 1
  fi
  rm -f "$first"
  echo "$artifact: a second build from nothing gave the same bytes"
}
