#!/usr/bin/python3
# Reads the JSON form of the analysis settings in settings.jsonl with Python's
# own json module and writes, for each setting, its members in the order the
# text holds them, with the JSON type and value Python sees, to members.txt.
# The tests compare that with what the settings' own writer and reader give.
import json
import os

here = os.path.dirname(os.path.abspath(__file__))
out = []
with open(os.path.join(here, "settings.jsonl"), encoding="utf-8") as f:
    for number, line in enumerate(f):
        members = json.loads(line, object_pairs_hook=list)
        for name, value in members:
            if isinstance(value, bool):
                kind, text = "bool", "true" if value else "false"
            elif isinstance(value, (int, float)):
                kind, text = "number", repr(float(value))
            else:
                kind, text = "string", json.dumps(value, ensure_ascii=True)
            out.append(f"{number}\t{name}\t{kind}\t{text}")
with open(os.path.join(here, "members.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
