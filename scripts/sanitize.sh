#!/usr/bin/env bash
# Builds with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# into build-sanitize/ (or $VEXA_SANITIZE_DIR), in batches unless VEXA_UNITY=OFF,
# and runs the tests there. Any finding fails the run.
#   scripts/sanitize.sh [ctest arguments, e.g. -R NativeSeq]   every test
#   scripts/sanitize.sh --engines [ctest arguments]            the tests of the
#       engines and the file readers only, which build in a fraction of the time
# The tests that show web pages run apart, after the others (a -R given here
# does not narrow them).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VEXA_BUILD_DIR="${VEXA_SANITIZE_DIR:-$top/build-sanitize}"
export VEXA_UNITY="${VEXA_UNITY:-ON}"
export VEXA_BUILD_TYPE="${VEXA_BUILD_TYPE:-RelWithDebInfo}"
export VEXA_CMAKE_ARGS="-DVEXA_SANITIZE=address,undefined -DVEXA_BUILD_BENCH=OFF"
# Suites and programs that start Qt WebEngine.
web='^(HtmlOptionsDialog|BrowserWindowPages|TreeOptionPages|TreeDisplayOptions|HelpWindow|WebImport|WebImportFromPages|ClustalOptionsPage|AlignEditWelcomePage|SeqExportPage|AppOptions|WindowHelp)\.|^BrowserSetup\.CodonSelectionResults|_on_xvfb$'
targets=()
leave_out='_NOT_BUILT$'
web_tests=yes
if [[ "${1:-}" == "--engines" ]]; then
  shift
  for suite in foundation datamodel datafiles distance treesearch divtime likelihood fuzz_replay; do
    targets+=(--target "vexa_${suite}_tests")
  done
  # The programs left unbuilt stand in the test list as <program>_NOT_BUILT.
  leave_out='_NOT_BUILT$|_on_xvfb$'
  web_tests=no
fi
"$top/scripts/build.sh" "${targets[@]}"
checks="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0"
# LeakSanitizer's own tracer can crash while it stops a process's threads at
# exit ("LeakSanitizer has encountered a fatal error"; seen where a plugin
# unloaded at exit leaves a bad thread-local range): the test itself passed
# and nothing was found. When every failure of a run is that crash and nothing
# else was reported, those tests run once more with the other checks but
# without the leak check, and are named; any other failure stands.
run_tests() {
  local out="$VEXA_BUILD_DIR/ctest-output.txt"
  set +e
  ctest --test-dir "$VEXA_BUILD_DIR" --output-on-failure -j "${VEXA_JOBS:-$(nproc)}" \
    --timeout 1800 "$@" 2>&1 | tee "$out"
  local status=${PIPESTATUS[0]}
  set -e
  [[ $status -eq 0 ]] && return 0
  local failed="$VEXA_BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  local crashes
  crashes=$(grep -c "LeakSanitizer has encountered a fatal error" "$out" || true)
  if [[ -s "$failed" && "$crashes" -eq "$(grep -c . "$failed")" ]] &&
     ! grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error" "$out"; then
    echo "The leak checker crashed in these tests; they run again without it:" >&2
    cut -d: -f2 "$failed" >&2
    ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
      ctest --test-dir "$VEXA_BUILD_DIR" --output-on-failure --timeout 1800 --rerun-failed
    return
  fi
  return 1
}
# libjpeg, which Qt's image plugins load and unload again at exit, keeps a
# thread-local block that then is gone when the leak checker's tracer reads
# it (the tracer crashes). Preloaded, the library stays to the end and its
# block is part of the program's own.
jpeg="$(ls /usr/lib/*/libjpeg.so.62 /lib/*/libjpeg.so.62 2>/dev/null | head -n 1 || true)"
checks="$checks:verify_asan_link_order=0"
status=0
ASAN_OPTIONS="$checks" LD_PRELOAD="$jpeg" run_tests -E "$web|$leave_out" "$@" || status=1
# Closing a page, WebEngine deletes objects of its own with the size of
# another type (new-delete-type-mismatch inside libQt6WebEngineCore): those
# tests run without that one check.
# On Xvfb, Mesa's GLX unloads its software driver when the display closes,
# before the leak check; the blocks the driver keeps from its own data then
# look leaked, from a module no report can name. Those programs keep the
# driver loaded to the end (preloaded, so the sanitizer runtime comes second).
web_checks="$checks:new_delete_type_mismatch=0"
mesa_driver="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)"
if [[ "$web_tests" == yes ]]; then
  ASAN_OPTIONS="$web_checks" LD_PRELOAD="$jpeg" run_tests "$@" -R "$web" -E "$leave_out|_on_xvfb\$" || status=1
  ASAN_OPTIONS="$web_checks" LD_PRELOAD="$mesa_driver $jpeg" \
    run_tests "$@" -R '_on_xvfb$' -E "$leave_out" || status=1
fi
exit "$status"
