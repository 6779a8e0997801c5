#!/usr/bin/python3
"""Reads plain.ini with Python's configparser and writes every section, key and
value, tab separated, to plain.expected.tsv. Keys keep their letter case and only
"=" separates a key from its value, as in our reader."""
import configparser
import os

here = os.path.dirname(os.path.abspath(__file__))
parser = configparser.RawConfigParser(delimiters=("=",), comment_prefixes=(";",),
                                      interpolation=None, strict=True)
parser.optionxform = str
with open(os.path.join(here, "plain.ini"), encoding="utf-8") as f:
    parser.read_file(f)
with open(os.path.join(here, "plain.expected.tsv"), "w", encoding="utf-8", newline="\n") as out:
    for section in parser.sections():
        for key, value in parser.items(section):
            out.write(f"{section}\t{key}\t{value}\n")
