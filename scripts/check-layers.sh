#!/usr/bin/env bash
# Fails when a source file includes a header of a library that is not below
# its own, or when an engine library includes a widget header.
#
# The layering is the order of the vexa_subsystem() calls in src/CMakeLists.txt:
# each library may use those called before it. A name with a slash
# (vexa_subsystem(divtime/threads ...)) is a sub-library of its own, placed
# where it is called. Within one subsystem the windows (ui/) sit above the
# engine; tests/<name>/ sits with the windows of <name>. The main program
# (src/program) sits above every library.
#
#   scripts/check-layers.sh [ROOT]     (ROOT defaults to the repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
qt_include="${VEXA_QT_INCLUDE:-$(ls -d /usr/include/*/qt6 /usr/include/qt6 2>/dev/null | head -n 1 || true)}"
exec /usr/bin/env python3 - "$root" "$qt_include" <<'PY'
import os, re, sys

root, qt_include = sys.argv[1], sys.argv[2]

def subsystems():
    text = open(os.path.join(root, "src", "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    return [m.group(1) for m in re.finditer(r"\bvexa_subsystem\(\s*([\w/]+)", text)]

order = subsystems()
rank = {name: i for i, name in enumerate(order)}

# Widget headers: every header of the Qt modules that need a QApplication with
# widgets, as installed, plus the module names themselves.
widget_modules = ("QtWidgets", "QtPrintSupport", "QtWebEngineWidgets", "QtOpenGLWidgets", "QtSvgWidgets")
widget_headers = set(widget_modules)
if qt_include and os.path.isdir(qt_include):
    for module in widget_modules:
        folder = os.path.join(qt_include, module)
        if os.path.isdir(folder):
            widget_headers.update(os.listdir(folder))

def owner(rel_dir):
    """(subsystem, is_ui) of a folder below src/ or tests/, or None."""
    parts = rel_dir.split("/")
    # A subsystem's program folder sits with its windows.
    is_ui = "ui" in parts or "program" in parts
    if is_ui:
        parts = parts[:parts.index("ui" if "ui" in parts else "program")]
    for n in range(len(parts), 0, -1):
        name = "/".join(parts[:n])
        if name in rank:
            return name, is_ui
    return None

def level(name, is_ui):
    return (rank[name], 1 if is_ui else 0)

include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
failures = []

def check(path, rel, own):
    name, is_ui = own
    mine = level(name, is_ui)
    with open(path, encoding="utf-8", errors="replace") as f:
        for lineno, line in enumerate(f, 1):
            m = include_re.match(line)
            if not m:
                continue
            header = m.group(2)
            first = header.split("/")[0]
            if not is_ui and (first in widget_headers or header in widget_headers):
                failures.append(f"{rel}:{lineno}: engine library vexa_{name.replace('/', '_')} includes the widget header <{header}>")
                continue
            if m.group(1) != '"' or "/" not in header:
                continue
            target = owner(os.path.dirname(header))
            if target is None:
                continue
            theirs = level(*target)
            if theirs[0] == mine[0] and theirs[1] <= mine[1]:
                continue
            if theirs[0] < mine[0] and (theirs[1] == 0 or is_ui):
                continue
            what = f"vexa_{target[0].replace('/', '_')}" + ("_ui" if target[1] else "")
            mine_name = f"vexa_{name.replace('/', '_')}" + ("_ui" if is_ui else "")
            failures.append(f"{rel}:{lineno}: {mine_name} includes \"{header}\" of {what}, which is not below it")

for top in ("src", "tests"):
    base = os.path.join(root, top)
    for dirpath, _, files in os.walk(base):
        rel_dir = os.path.relpath(dirpath, base).replace(os.sep, "/")
        own = owner(rel_dir)
        if own is None:
            continue
        if top == "tests":
            own = (own[0], True)
        for f in sorted(files):
            if f.endswith((".h", ".cpp", ".hpp", ".cc")):
                path = os.path.join(dirpath, f)
                check(path, os.path.relpath(path, root), own)

for line in failures:
    print(line)
if failures:
    print(f"Layering check failed: {len(failures)} include(s) break the order of src/CMakeLists.txt.")
    sys.exit(1)
PY
