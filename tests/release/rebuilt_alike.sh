# shellcheck shell=bash
# The proof that each release artifact is reproducible: built a second time from nothing, it
# has the very same bytes. Sourced by the release checks, which call rebuilt_alike; run as a
# command (CI's last release stage), it makes the second builds the checks left to it.
#
# Alone, a check builds its artifact again at once, from an empty build tree. In CI, where
# every check runs, REBUILD_QUEUE names a directory: each check only leaves a copy of its
# artifact there, and `bash tests/release/rebuilt_alike.sh` then builds every queued artifact
# again at the same time, each from an empty tree, in a copy of the checkout's files in another
# directory (so the second builds prove that no path of the first one went into the bytes),
# and compares each with its copy.

# rebuilt_alike <artifact> <release target>: see above. The target's tree is its preset's,
# release-<target>, as CMakePresets.json names it, so that it is the very tree the first
# build used that is emptied.
rebuilt_alike() {
  local artifact=$1 target=$2 tree
  tree=$(preset_tree "release-$target")
  if [ -n "${REBUILD_QUEUE:-}" ]; then
    mkdir -p "$REBUILD_QUEUE"
    cp "$artifact" "$REBUILD_QUEUE/$(basename "$artifact")"
    printf '%s %s\n' "$target" "$artifact" >>"$REBUILD_QUEUE/targets"
    echo "$artifact: queued for a second build from nothing"
    return 0
  fi
  local first
  first=$(mktemp)
  cp "$artifact" "$first"
  rm -rf "$tree"
  ./scripts/release "$target" >/dev/null
  if ! cmp -s "$first" "$artifact"; then
    rm -f "$first"
    echo "a second build from nothing gave another $artifact" >&2
    return 1
  fi
  rm -f "$first"
  echo "$artifact: a second build from nothing gave the same bytes"
}

# rebuild_queued <queue directory>: the second builds of every artifact queued there.
rebuild_queued() {
  local queue=$1 copy target artifact failed=0 pids=() names=()
  [ -s "$queue/targets" ] || { echo "nothing queued in $queue" >&2; return 1; }
  copy=$(mktemp -d /var/tmp/bubbletide-rebuild.XXXXXX)
  # The files as they stand in this working tree, without any build tree; the time stamp
  # the artifacts carry is the last commit's, which the copy, having no history, is told.
  local path
  while IFS= read -r -d '' path; do
    [ -e "$path" ] || [ -L "$path" ] && printf '%s\0' "$path"
  done < <(git ls-files -z) | tar --create --null --files-from=- | tar --extract -C "$copy"
  default_source_date_epoch
  while read -r target artifact; do
    (cd "$copy" && ./scripts/release "$target" >"$copy/rebuild-$target.log" 2>&1) &
    pids+=($!)
    names+=("$target $artifact")
  done <"$queue/targets"
  local i
  for i in "${!pids[@]}"; do
    read -r target artifact <<<"${names[$i]}"
    if ! wait "${pids[$i]}"; then
      cat "$copy/rebuild-$target.log" >&2
      echo "the second build of $artifact (./scripts/release $target) failed" >&2
      failed=1
    elif ! cmp -s "$queue/$(basename "$artifact")" "$copy/$artifact"; then
      echo "a second build from nothing gave another $artifact" >&2
      failed=1
    else
      echo "$artifact: a second build from nothing gave the same bytes"
    fi
  done
  rm -rf "$copy"
  return "$failed"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/../.."
  . scripts/lib.sh
  [ -n "${REBUILD_QUEUE:-}" ] || { echo "$0: REBUILD_QUEUE is not set" >&2; exit 2; }
  rebuild_queued "$REBUILD_QUEUE"
fi
