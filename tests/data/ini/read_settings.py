#!/usr/bin/python3
"""Reads a VEXA settings file with Python's configparser and prints every
value as "section|key|value", one a line, so a test can compare what the
program wrote with what an independent reader sees. Keys hold colons, so "="
is the only delimiter, and keys keep their letter case."""
import configparser
import sys

parser = configparser.ConfigParser(delimiters=("=",), interpolation=None, strict=True)
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8") as f:
    parser.read_file(f)
for section in parser.sections():
    for key, value in parser.items(section):
        print(f"{section}|{key}|{value}")
