#!/usr/bin/env bash
# The layering check on a small tree of its own: it passes where every include
# points downward and names each file and include that does not.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/low/ui" "$tree/src/high/ui" "$tree/src/high/threads" "$tree/tests/low"
cat > "$tree/src/CMakeLists.txt" <<'CM'
vexa_subsystem(low)
# vexa_subsystem(commented)
vexa_subsystem(high DEPS vexa_low)
vexa_subsystem(high/threads DEPS vexa_high)
CM
echo '#include "low/Base.h"'            > "$tree/src/low/Base.cpp"
echo '#include <QtCore/QString>'        > "$tree/src/low/Base.h"
echo '#include "low/Base.h"'            > "$tree/src/low/ui/View.cpp"
echo '#include <QWidget>'              >> "$tree/src/low/ui/View.cpp"
echo '#include "low/ui/View.h"'         > "$tree/src/high/ui/Window.cpp"
echo '#include "high/Engine.h"'         > "$tree/src/high/threads/Run.cpp"
echo '#include "low/Base.h"'            > "$tree/src/high/Engine.cpp"
echo '#include "low/ui/View.h"'         > "$tree/tests/low/ViewTest.cpp"

fail() { echo "FAILED: $*"; exit 1; }

out="$("$check" "$tree")" || fail "a sound tree was refused: $out"

# Each wrong include alone, with the line the check must print.
while IFS='|' read -r file include expected; do
  saved="$(cat "$tree/$file")"
  echo "$include" >> "$tree/$file"
  if out="$("$check" "$tree")"; then fail "$file with $include passed"; fi
  grep -qF "$expected" <<<"$out" || fail "$file with $include: expected '$expected', got: $out"
  printf '%s\n' "$saved" > "$tree/$file"
done <<'CASES'
src/low/Base.cpp|#include "high/Engine.h"|src/low/Base.cpp:2: vexa_low includes "high/Engine.h" of vexa_high, which is not below it
src/low/Base.cpp|#include "low/ui/View.h"|src/low/Base.cpp:2: vexa_low includes "low/ui/View.h" of vexa_low_ui, which is not below it
src/high/Engine.cpp|#include "high/threads/Run.h"|src/high/Engine.cpp:2: vexa_high includes "high/threads/Run.h" of vexa_high_threads
src/high/Engine.cpp|#include <QDialog>|src/high/Engine.cpp:2: engine library vexa_high includes the widget header <QDialog>
src/high/Engine.cpp|#include <QtWidgets/QLabel>|engine library vexa_high includes the widget header <QtWidgets/QLabel>
src/high/threads/Run.cpp|#include "high/ui/Window.h"|vexa_high_threads includes "high/ui/Window.h" of vexa_high_ui
src/high/ui/Window.cpp|#include "high/threads/Run.h"|vexa_high_ui includes "high/threads/Run.h" of vexa_high_threads
tests/low/ViewTest.cpp|#include "high/Engine.h"|tests/low/ViewTest.cpp:2: vexa_low_ui includes "high/Engine.h" of vexa_high
CASES

echo "layering check: all cases behave"
