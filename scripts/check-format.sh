#!/usr/bin/env bash
# Fails, naming the files, when a C++ file under src/, tests/, bench/ or fuzz/
# is not as .clang-format lays it out. `scripts/check-format.sh --fix`
# formats them in place.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
command -v clang-format >/dev/null || { echo "clang-format is not installed (Debian package clang-format)" >&2; exit 1; }
mapfile -d '' files < <(find src tests bench fuzz -path tests/data -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i
  exit 0
fi
bad="$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run 2>&1 |
       sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)"
if [ -n "$bad" ]; then
  echo "$bad"
  echo "$(echo "$bad" | wc -l) file(s) not formatted by .clang-format; scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
