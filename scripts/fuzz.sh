#!/usr/bin/env bash
# Coverage-guided fuzzing of one reader with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang into build-fuzz/.
#   scripts/fuzz.sh READER SECONDS   fuzz one reader (fuzz/corpus/READER holds its seeds)
#   scripts/fuzz.sh --list           the readers
#   scripts/fuzz.sh --seeds          rewrite the session-part seeds with the system's writers
# New inputs go to build-fuzz/corpus/READER; a crash, hang or leak leaves its
# input in build-fuzz/artifacts/READER/. Once mended, copy that input into
# fuzz/corpus/READER/, so the regular test run replays it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_FUZZ_DIR:-$top/build-fuzz}"
usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
[[ $# -ge 1 ]] || usage
if [[ "$1" == "--list" ]]; then
  ls "$top/fuzz/corpus"
  exit 0
fi
if [[ "$1" == "--seeds" ]]; then
  "$top/scripts/build.sh" --target vexa_fuzz_seeds
  "${VEXA_BUILD_DIR:-$top/build}/fuzz/vexa_fuzz_seeds" "$top/fuzz/corpus"
  exit 0
fi
[[ $# -eq 2 && "$2" =~ ^[0-9]+$ ]] || usage
reader="$1"
seconds="$2"
[[ -d "$top/fuzz/corpus/$reader" ]] || { echo "Unknown reader '$reader'; scripts/fuzz.sh --list names them." >&2; exit 2; }
"$top/scripts/install-deps.sh"
"$top/scripts/install-deps.sh" "$top/scripts/packages-sanitize.txt"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXA_FUZZ=ON -DVEXA_SANITIZE=address,undefined -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VEXA_JOBS:-$(nproc)}" --target "fuzz_$reader"
mkdir -p "$build/corpus/$reader" "$build/artifacts/$reader"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
cat "$top/scripts/lsan-suppressions.txt" "$top/scripts/lsan-suppressions-fuzz.txt" >"$build/lsan-suppressions.txt"
export LSAN_OPTIONS="suppressions=$build/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
exec "$build/fuzz/fuzz_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/artifacts/$reader/" \
  "$build/corpus/$reader" "$top/fuzz/corpus/$reader"
