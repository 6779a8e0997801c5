#!/usr/bin/env bash
# Configures and builds into build/ (or $VEXA_BUILD_DIR). Extra arguments are
# passed to `cmake --build`, e.g. `--target vexax`. ./run.sh and ./test.sh both
# come here, so that what one of them compiled the other uses as it is.
# VEXA_BUILD_TYPE=RelWithDebInfo builds with debug information; the sources are
# compiled in batches, which takes a fraction of the time from scratch;
# VEXA_UNITY=OFF compiles them one by one, quicker after small changes (each
# switch between the two compiles everything again).
# VEXA_CMAKE_ARGS adds options to the configure step (e.g. "-DVEXA_SANITIZE=address").
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
unity="${VEXA_UNITY:-ON}"
jobs="${VEXA_JOBS:-$(nproc)}"
read -ra options <<<"${VEXA_CMAKE_ARGS:-}"
"$top/scripts/install-deps.sh"
configure() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VEXA_BUILD_TYPE:-Release}" \
    -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 "${options[@]}" >/dev/null
}
configure
if [ "$unity" != ON ]; then
  exec cmake --build "$build" -j "$jobs" "$@"
fi

# A unit whose private helpers share a name with a neighbour's in its batch
# fails to compile there. Such units are compiled on their own from then on
# (build/unity-skip-extra.txt) and the build goes on; a unit that fails on
# its own as well is a real error.
extra="$build/unity-skip-extra.txt"
keep_going=()
[[ " $* " == *" -- "* ]] || keep_going=(-- -k 0)
for round in $(seq 1 10); do
  log="$build/unity-round.log"
  set +e
  cmake --build "$build" -j "$jobs" "$@" "${keep_going[@]}" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] && exit 0
  known="$(cat "$top/cmake/unity-skip.txt" "$extra" 2>/dev/null || true)"
  new="$(grep -E 'error|included from|^ +from ' "$log" | grep -oE "$top/(src|tests|bench|fuzz)/[^: ,]+\.cpp" |
         sed "s|^$top/||" | sort -u | grep -vxF -e "$known" || true)"
  if [ -z "$new" ]; then
    exit "$status"
  fi
  echo "These units collide with others in their batch and are now compiled on their own;" \
       "list them in cmake/unity-skip.txt:" $new >&2
  echo "$new" >> "$extra"
  configure
done
exit 1
