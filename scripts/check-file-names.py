#!/usr/bin/env python3
"""Lists the files that break the naming rule and exits 1 when there are any.

The rule: a file under src/ is named after the chief class or concept it
holds, without the class's T/I/E prefix, in one spelling (UpperCamelCase, no
underscores, no unit prefix such as M or MD_). So
  * a header that defines TTreeList is TreeList.h, not MTreeList.h;
  * a source file goes with a header of the same name in its folder, or
    holds members of a class and is named <Class><Aspect>.cpp
    (MLTreeOptimize.cpp holds part of TMLTree);
  * a test is named after its subject, <Subject>Test.cpp, without the
    subject's old unit prefix.
The two programs' entry points stay main.cpp.
"""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPELLING = re.compile(r'^[A-Z][A-Za-z0-9]*$')
# A class defined (with a body) at the start of a line.
CLASS = re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::[^;{]*)?\{', re.M)
MEMBER = re.compile(r'(?<!::)\b([TIE][A-Z]\w*)::(?:[TIE][A-Z]\w*::)*~?\w+\s*\(')
# A unit prefix: the M of MTreeList (not the ML of MLTree), MD_, MV_, MVS_.
UNIT = re.compile(r'^(?:M(?=[A-Z][a-z])|MD_|MV_|MVS_|m(?=[a-z]))')


def bare(name):
    """A class name without its T/I/E prefix (and a TD_/TV_/TVS_ unit mark)."""
    name = re.sub(r'^[TIE](?=[A-Z])', '', name)
    return re.sub(r'^(?:D|V|VS)_', '', name)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def main():
    problems = []
    src = os.path.join(TOP, 'src')
    folders = {}
    for dirpath, _, files in os.walk(src):
        heads = {f[:-2]: set(bare(c) for c in CLASS.findall(read(os.path.join(dirpath, f))))
                 for f in files if f.endswith('.h')}
        folders[dirpath] = (heads, [f for f in files if f.endswith(('.h', '.cpp'))])
    for dirpath, (heads, files) in sorted(folders.items()):
        folder_classes = set().union(*heads.values()) if heads else set()
        for f in sorted(files):
            rel = os.path.relpath(os.path.join(dirpath, f), TOP)
            stem, ext = os.path.splitext(f)
            if f == 'main.cpp':
                continue
            if not SPELLING.match(stem):
                problems.append(f'{rel}: not spelled UpperCamelCase without underscores')
                continue
            if UNIT.match(stem):
                problems.append(f'{rel}: carries a unit prefix')
                continue
            if ext == '.h':
                continue
            if stem in heads:
                continue
            owners = {bare(c) for c in MEMBER.findall(read(os.path.join(dirpath, f)))}
            if any(stem.startswith(o) for o in owners if o):
                continue
            if any(stem.startswith(h) for h in heads):
                continue
            if stem in folder_classes:
                continue
            problems.append(f'{rel}: neither goes with a header in its folder nor is named after a class it holds')
    for dirpath, _, files in os.walk(os.path.join(TOP, 'tests')):
        if os.path.relpath(dirpath, TOP).split(os.sep)[:2] == ['tests', 'data']:
            continue
        for f in sorted(files):
            stem, ext = os.path.splitext(f)
            if ext not in ('.h', '.cpp'):
                continue
            rel = os.path.relpath(os.path.join(dirpath, f), TOP)
            if not SPELLING.match(stem):
                problems.append(f'{rel}: not spelled UpperCamelCase without underscores')
                continue
            if UNIT.match(stem):
                problems.append(f'{rel}: carries its subject\'s old unit prefix')
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} file(s) not named by the rule (see scripts/check-file-names.py)', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
