#!/usr/bin/env bash
# Installs what is missing, builds VEXA and starts it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${VEXA_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh"
program="$build/src/vexax"
if [[ ! -x "$program" ]]; then
  echo "VEXA's main program (vexax) has not been built yet: only its libraries and tests exist so far."
  exit 0
fi
exec "$program" "$@"
