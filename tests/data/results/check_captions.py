#!/usr/bin/python3
"""Parses caption pages with html5lib, a strict HTML5 parser nobody here wrote.

    check_captions.py FOLDER [REPORT]

Reads every *.html file of FOLDER and prints (or writes to REPORT) one line per
file: the file name, the number of parse errors and the first error, separated
by tabs. Exit code 3 when html5lib is not installed.

The captions in captions/ are written by the results tests (run them with
VEXA_CAPTION_OUT set to that folder to write them again); html5lib_report.tsv
is this script's report on them:

    ./check_captions.py captions html5lib_report.tsv
"""
import os
import sys


def main():
    try:
        import html5lib
    except ImportError:
        sys.exit(3)
    folder = sys.argv[1]
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".html"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        parser = html5lib.HTMLParser(strict=False)
        parser.parse(data)
        errors = parser.errors
        first = ""
        if errors:
            (line, col), code, datavars = errors[0]
            first = "%d:%d %s %s" % (line, col, code, datavars)
        lines.append("%s\t%d\t%s" % (name, len(errors), first))
    text = "\n".join(lines) + "\n"
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


main()
