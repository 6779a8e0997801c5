#!/usr/bin/env bash
# Uses the tree explorer as a person does, under a virtual screen: opens a
# 40-taxon and a 5,000-taxon tree, finds taxa, roots with the Root tool on
# a clicked branch (after a Find and after a Pointer click elsewhere, which
# must not decide the root), compresses a clade with the Compress tool, finds
# a taxon inside it, exports the tree as Newick through the text editor and
# checks the export with R ape: root children and Robinson-Foulds distance 0.
#   tests/treewindows/user/explorer_clicks.sh path/to/vexax [display]
# Needs Xvfb, openbox, xdotool, imagemagick and r-cran-ape. Pictures of each
# step stay in $VEXA_SHOTS (a temporary folder by default).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
vexax="$(realpath "$1")"
display="${2:-:97}"
work="$(mktemp -d)"
shots="${VEXA_SHOTS:-$work/shots}"
mkdir -p "$shots"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
if ! xdpyinfo >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 & pids+=($!)
  sleep 2
  openbox >/dev/null 2>&1 & pids+=($!)
  sleep 1
fi
Rscript "$top/tests/data/treewindows/user/make_trees.R" "$work" >/dev/null

shot() { # name: a picture of the screen, its file printed
  local n; n=$(($(ls "$shots" | wc -l) + 1))
  local f; f="$shots/$(printf %02d "$n")-${1// /_}.png"
  import -window root "$f"; echo "$f"
}
say() { echo "== $*"; }
fail() { echo "FAIL: $*"; exit 1; }
wait_window() { # name pattern -> window id
  for _ in $(seq 1 120); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.8; }
keys() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
explorer() { xdotool windowactivate --sync "$win" >/dev/null 2>&1; sleep 0.3; }
# A menu of the explorer by its place on the menu bar (File 0, Search 1,
# Image 2, Subtree 3), then an item by its underlined letter.
menu() {
  explorer
  keys alt
  for _ in $(seq 1 "$1"); do keys Right; done
  keys Down
  keys "$2"
}
# A point of a dialog by its distance from the dialog's bottom right corner
# (its buttons), or from its top left corner with negative distances.
dialog_click() { # window name, dx, dy
  local d X Y WIDTH HEIGHT WINDOW SCREEN
  d="$(wait_window "$1")" || fail "no window $1"
  sleep 1.5 # its page is drawn a moment after the window shows
  eval "$(xdotool getwindowgeometry --shell "$d")"
  if [ "$2" -lt 0 ]; then click $((X - $2)) $((Y - $3)); else click $((X + WIDTH - $2)) $((Y + HEIGHT - $3)); fi
}

find_taxon() { # text: the Find dialog searches it (and closes)
  menu 1 f
  wait_window "Find Taxa Name" >/dev/null || fail "no Find dialog"
  xdotool type --delay 30 "$1"; keys Return; sleep 1.2
}
locate() { # taxon: "x y" of a point on its branch, read from the screen
  find_taxon "$1"
  local s; s="$(shot "found-$1")"
  read -r gx0 gy0 gx1 gy1 < <(python3 "$here/screen.py" green "$s") || fail "$1 not marked"
  echo "$(python3 "$here/screen.py" branch "$s" "$gx0" $(((gy0 + gy1) / 2)) || fail "no branch left of $1") $s"
}
moved() { # how far the tree moved down between two shots
  python3 "$here/screen.py" shift "$1" "$2"
}
export_newick() { # file: File > Export Current Tree, OK, then Save in the text editor
  menu 0 n
  dialog_click "Newick Export Options" 82 64
  local editor; editor="$(wait_window "Text File Editor")" || fail "no text editor"
  sleep 1; xdotool windowactivate --sync "$editor" >/dev/null 2>&1; keys ctrl+s
  wait_window "specify a file to save" >/dev/null || fail "no save dialog"
  keys ctrl+a; xdotool type --delay 20 "$1"; keys Return; sleep 1.5
  [ -s "$1" ] || fail "nothing exported to $1"
}

run_tree() { # tree file, the taxon to root on, two more taxa drawn near it
  local tree="$1" t12="$2" t22="$3" t05="$4"
  local n05="${t05/_/ }" n12="${t12/_/ }" n22="${t22/_/ }"
  exported_root() { # step, taxon: a picture, the export, the root must be on the taxon's branch
    shot "$1" >/dev/null
    local f; f="$work/$(basename "$tree" .nwk)-$1.nwk"
    export_newick "$f"
    Rscript "$here/check_export.R" "$f" "$tree" "$2" || fail "$1: not rooted on $2"
  }
  say "opening $(basename "$tree")"
  "$vexax" "$tree" >"$work/vexax.log" 2>&1 & local app=$!; pids+=($app)
  win="$(wait_window "Tree Explorer")" || fail "no tree explorer"
  explorer; xdotool windowmove "$win" 0 0; xdotool windowsize "$win" 1590 990
  sleep 2
  shot opened >/dev/null

  say "Find $n12, the Root tool, a click on the branch of $n22"
  read -r x22 y22 s22 < <(locate "$n22")
  find_taxon "$n12"
  local s12; s12="$(shot "found-$n12")"
  menu 3 r
  click "$x22" $((y22 + $(moved "$s22" "$s12")))
  exported_root rooted-after-find "$t22"

  say "a Pointer click on $n05, the Root tool, a click on the branch of $n12"
  read -r x05 y05 s05 < <(locate "$n05")
  read -r x12 y12 s12 < <(locate "$n12")
  local now; now="$(shot before-pointer)"
  menu 3 p
  click "$x05" $((y05 + $(moved "$s05" "$now")))
  menu 3 r
  click "$x12" $((y12 + $(moved "$s12" "$now")))
  exported_root rooted-after-pointer "$t12"

  say "the Compress tool on the clade above $n22, then Find $n22 inside it"
  find_taxon "$n22"
  local s; s="$(shot "found-$n22-again")"
  read -r gx0 gy0 gx1 gy1 < <(python3 "$here/screen.py" green "$s")
  read -r px py < <(python3 "$here/screen.py" parent "$s" "$gx0" $(((gy0 + gy1) / 2))) ||
    fail "no clade above $n22"
  menu 3 c
  click "$px" "$py"
  # The new clade has no name yet: the subtree page asks for one.
  wait_window "Subtree Drawing Options" >/dev/null || fail "no subtree page"
  dialog_click "Subtree Drawing Options" -191 -46
  xdotool type --delay 20 "Clade A"
  dialog_click "Subtree Drawing Options" 93 64
  menu 3 p
  shot compressed >/dev/null
  find_taxon "$n22"
  exported_root found-in-clade "$t12"

  kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true
}

drawn_near() { # tree file, taxon, how many rows down: a taxon that many rows
  # further down in the file's order, which is the drawing's order, so that
  # both are on the screen at once on a large tree.
  grep -o 'tx[0-9]*_a' "$1" | grep -A "$3" -x "$2" | tail -1
}
run_tree "$work/tree40.nwk" tx12_a tx22_a tx05_a
big="$work/tree5000.nwk"
run_tree "$big" tx0012_a "$(drawn_near "$big" tx0012_a 4)" "$(drawn_near "$big" tx0012_a 7)"
echo "OK: both trees rooted on the clicked branch, compressed, found and exported"
