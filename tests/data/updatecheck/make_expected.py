#!/usr/bin/python3
"""Writes encoded_expected.tsv: texts and their URL encoding by Python's
urllib.parse.quote with "/" and ":" kept (its unreserved set is A-Z, a-z,
0-9 and "_.-~"), the encoding the update check uses. Each line holds the
text as hexadecimal UTF-8 bytes, a tab and the encoded text. The first line
is the update question for the GUID below, as the program must build it.

Run from this folder: /usr/bin/python3 make_expected.py
"""
import json
from urllib.parse import quote

GUID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"
question = json.dumps({"build": "10180807", "name": "vexa", "os": "linux", "major": "10", "minor": "0",
                       "release": "4", "interface": "Graphical", "guid": GUID}, separators=(",", ":"))
texts = [
    question,
    "".join(chr(c) for c in range(1, 128)),
    "a b\tc\r\nd",
    "100% {\"quoted\"}, [list]; key=value&other=#frag?",
    "Äß€ 𝄞 ünïcødé",
    "",
]
with open("encoded_expected.tsv", "w", encoding="utf-8", newline="\n") as f:
    f.write("# UTF-8 bytes of the text in hexadecimal\turllib.parse.quote(text, safe='/:')\n")
    for t in texts:
        f.write(t.encode("utf-8").hex() + "\t" + quote(t, safe="/:") + "\n")
