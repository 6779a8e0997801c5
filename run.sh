#!/usr/bin/env bash
# Installs what is missing, builds VEXA and starts it. The program is built
# as ./test.sh builds it, into the same build/, so that neither compiles
# again what the other compiled.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh" --target vexax
program="$build/src/vexax"
if [[ ! -x "$program" ]]; then
  echo "VEXA's main program (vexax) has not been built yet: only its libraries and tests exist so far."
  exit 0
fi
exec "$program" "$@"
