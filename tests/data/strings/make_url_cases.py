#!/usr/bin/python3
"""Writes url_cases.tsv: texts and their URL encoding made by Python's
urllib.parse.quote with "-./:_~" kept, the set the program keeps.
Each line: the hexadecimal of the text's UTF-8 bytes, TAB, the encoding."""
import os
import urllib.parse

texts = [
    "", "abcXYZ0189", "a b", "-._~/:", "http://host:8080/a/b-c.d_e~f",
    "q=1&r=2", "100%", "#frag?x", "+plus", "semi;colon,comma",
    "\"quoted\" 'single'", "tab\tnewline\ncr\r", "<>[]{}|\\^`",
    "é", "Müller", "€", "日本", "\U0001D400", "{\"gene\":\"BRCA1\"}",
    "\x7f\x01",
]
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "url_cases.tsv"), "w", encoding="utf-8", newline="\n") as out:
    out.write("# made by make_url_cases.py (urllib.parse.quote, safe=\"-./:_~\")\n")
    for t in texts:
        out.write(t.encode("utf-8").hex() + "\t" + urllib.parse.quote(t, safe="-./:_~") + "\n")
