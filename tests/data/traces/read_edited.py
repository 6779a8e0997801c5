#!/usr/bin/python3
"""Reads the traces that the trace editor test saved after its edits
(edited_*.scf, written by running the test with VEXA_WRITE_TRACE_FIXTURES=1)
with io_lib's trace_dump (Debian staden-io-lib-utils) and records what it
read as edited_expected.json, in the form of expected.json.

    /usr/bin/python3 tests/data/traces/read_edited.py
"""
import json
import os

import make_traces

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    readings = {}
    for name in sorted(os.listdir(HERE)):
        if name.startswith("edited_") and name.endswith(".scf"):
            peer = make_traces.io_lib_reads(name)
            peer["io_lib_cutoffs"] = [peer.pop("leftCutoff"), peer.pop("rightCutoff")]
            readings[name] = peer
    with open(os.path.join(HERE, "edited_expected.json"), "w") as f:
        f.write("{\n" + ",\n".join(json.dumps(name) + ": " + json.dumps(readings[name], sort_keys=True)
                                   for name in sorted(readings)) + "\n}\n")


if __name__ == "__main__":
    main()
