#!/usr/bin/env bash
# ./run.sh and ./test.sh configure one build in the same way, so that the
# second of them compiles nothing the first compiled. cmake and ctest are
# stand-ins here that write down how they were called: nothing is built.
set -euo pipefail
top="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake ctest; do
  cat > "$work/bin/$tool" <<STUB
#!/usr/bin/env bash
printf '%s\n' "$tool \$*" >> "\$VEXA_TOOL_LOG"
STUB
  chmod +x "$work/bin/$tool"
done

fail() { echo "FAILED: $*"; exit 1; }

# The calls of one script, run with the stand-ins; the checks test.sh runs
# between configuring and building are not this test's business, so its
# exit status is not either.
calls() {
  local log="$work/$1.log"
  : > "$log"
  (cd "$work" && env -u VEXA_UNITY -u VEXA_CMAKE_ARGS -u VEXA_BUILD_TYPE PATH="$work/bin:$PATH" \
     VEXA_TOOL_LOG="$log" VEXA_BUILD_DIR="$work/build" "$top/$1" >/dev/null 2>&1) || true
  cat "$log"
}
run="$(calls run.sh)"
test="$(calls test.sh)"

configure_of() { grep -E '^cmake -S ' <<<"$1" || true; }
[ "$(configure_of "$run" | wc -l)" -eq 1 ] || fail "run.sh did not configure once: $run"
[ "$(configure_of "$test" | wc -l)" -eq 1 ] || fail "test.sh did not configure once: $test"
[ "$(configure_of "$run")" = "$(configure_of "$test")" ] ||
  fail "the two scripts configure the build differently:
run.sh:  $(configure_of "$run")
test.sh: $(configure_of "$test")"
grep -q -- '-DCMAKE_UNITY_BUILD=ON' <<<"$(configure_of "$run")" ||
  fail "the build does not compile in batches, which is several times slower from scratch"
grep -qE "^cmake --build $work/build( |$)" <<<"$run" || fail "run.sh builds elsewhere: $run"
grep -qE "^cmake --build $work/build( |$)" <<<"$test" || fail "test.sh builds elsewhere: $test"
echo "run.sh and test.sh configure the same build"
