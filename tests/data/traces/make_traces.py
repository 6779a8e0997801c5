#!/usr/bin/python3
"""Makes the trace fixtures: simulated chromatograms written as ABIF files
(also behind a 128-byte prefix) and SCF files, then reads every file with
peer readers that nobody here wrote -- Biopython's ABIF reader and io_lib's
trace tools (Debian staden-io-lib-utils) -- and records what they read.

    /usr/bin/python3 tests/data/traces/make_traces.py

The SCF files are written after the published SCF 3.00 layout; io_lib reading
them back is what checks that layout. The test compares the system's reader
with the recorded values and the system's SCF writer with these bytes.
"""
import json
import math
import os
import random
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHANNELS = "ACGT"


def simulate(seed, n_bases, spacing=12, calls="ACGTN"):
    rng = random.Random(seed)
    bases = "".join(rng.choice(calls) for _ in range(n_bases))
    n_samples = spacing * (n_bases + 2)
    trace = {c: [0.0] * n_samples for c in CHANNELS}
    peaks = []
    for i, b in enumerate(bases):
        centre = spacing * (i + 1) + rng.randint(-2, 2)
        peaks.append(centre)
        heights = {c: rng.uniform(0, 80) for c in CHANNELS}
        if b in CHANNELS:
            heights[b] = rng.uniform(400, 1600)
        for c in CHANNELS:
            for s in range(max(0, centre - 4 * spacing), min(n_samples, centre + 4 * spacing)):
                trace[c][s] += heights[c] * math.exp(-((s - centre) / (spacing / 3.0)) ** 2)
    samples = {c: [min(32767, int(round(v))) for v in trace[c]] for c in CHANNELS}
    return {"bases": bases, "peaks": peaks, "samples": samples, "n_samples": n_samples}


# ABIF: a directory of 28-byte entries (tag, number, type, size, count,
# data size, data or offset, handle), everything big-endian.
def abif(entries):
    header_size = 128
    data = bytearray()
    records = []
    for tag, number, etype, esize, count, payload in entries:
        if len(payload) <= 4:
            field = payload.ljust(4, b"\0")
        else:
            field = struct.pack(">i", header_size + len(data))
            data += payload
        records.append(tag.encode() + struct.pack(">ihhii", number, etype, esize, count, len(payload)) + field
                       + b"\0\0\0\0")
    directory_offset = header_size + len(data)
    root = b"tdir" + struct.pack(">ihhiii", 1, 1023, 28, len(records), 28 * len(records), directory_offset) + b"\0" * 4
    head = b"ABIF" + struct.pack(">h", 101) + root
    return head + b"\0" * (header_size - len(head)) + bytes(data) + b"".join(records)


def pstring(text):
    raw = text.encode("latin-1")
    return bytes([len(raw)]) + raw


def abi_file(trace, sample_names, order="GATC", edited=None):
    entries = [("FWO_", 1, 2, 1, 4, order.encode())]
    for i, letter in enumerate(order):
        values = trace["samples"][letter]
        entries.append(("DATA", 9 + i, 4, 2, len(values), struct.pack(">%dh" % len(values), *values)))
    called = trace["bases"].encode()
    entries.append(("PBAS", 2, 2, 1, len(called), called))
    entries.append(("PBAS", 1, 2, 1, len(edited or called), (edited or called)))
    peaks = trace["peaks"]
    entries.append(("PLOC", 2, 4, 2, len(peaks), struct.pack(">%dh" % len(peaks), *peaks)))
    entries.append(("PLOC", 1, 4, 2, len(peaks), struct.pack(">%dh" % len(peaks), *peaks)))
    entries.append(("PCON", 2, 2, 1, len(called), bytes([20] * len(called))))
    for name in sample_names:
        raw = pstring(name)
        entries.append(("SMPL", 1, 18, 1, len(raw), raw))
    return abif(entries)


def second_differences(values, modulus):
    out = list(values)
    for _ in range(2):
        previous = 0
        for i, v in enumerate(out):
            out[i], previous = (v - previous) % modulus, v
    return out


def scf_file(trace, left_clip_count, right_clip_count, version=b"3.00", sample_bytes=2):
    n = len(trace["bases"])
    m = trace["n_samples"]
    sample_size = 4 * m * sample_bytes
    header = struct.pack(">4s8i4s4i", b".scf", m, 128, n, left_clip_count, right_clip_count,
                         128 + sample_size, 0, 128 + sample_size + 12 * n, version, sample_bytes, 4, 0, 0)
    header += b"\0" * (128 - len(header))
    body = bytearray()
    for c in CHANNELS:
        if sample_bytes == 2:
            body += struct.pack(">%dH" % m, *second_differences(trace["samples"][c], 65536))
        else:
            body += bytes(second_differences(trace["samples"][c], 256))
    body += struct.pack(">%di" % n, *trace["peaks"]) + b"\0" * (4 * n) + trace["bases"].encode() + b"\0" * (3 * n)
    return header + bytes(body)


def write(name, content):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(content)


def biopython_reads(name):
    from Bio import SeqIO
    record = SeqIO.read(os.path.join(HERE, name), "abi")
    raw = record.annotations["abif_raw"]
    order = raw["FWO_1"].decode() if isinstance(raw["FWO_1"], bytes) else raw["FWO_1"]
    channels = {letter: list(raw["DATA%d" % (9 + i)]) for i, letter in enumerate(order)}
    pbas1 = raw["PBAS1"].decode() if isinstance(raw["PBAS1"], bytes) else raw["PBAS1"]
    return {"bases": pbas1, "peaks": list(raw["PLOC1"]), "samples": channels,
            "sample_name": record.id}


def io_lib_reads(name):
    """Bases, peaks, clips and the four channels as io_lib's trace_dump prints them."""
    out = subprocess.run(["trace_dump", os.path.join(HERE, name)], check=True, capture_output=True, text=True).stdout
    result = {"bases": "", "peaks": [], "samples": {c: [] for c in CHANNELS}}
    section = None
    for line in out.splitlines():
        words = line.split()
        if line.startswith("[") and line.strip().endswith("]"):
            section = line.strip("[] \n")
            continue
        if not words:
            continue
        if section == "Header" and words[-1] in ("leftCutoff", "rightCutoff"):
            result[words[-1]] = int(words[0])
        elif section == "Bases":
            result["bases"] += words[0]
            result["peaks"].append(int(words[1]))
        elif section in ("A_Trace", "C_Trace", "G_Trace", "T_Trace"):
            result["samples"][section[0]].append(int(words[0]))
    return result


def main():
    fixtures = {}
    plain = simulate(11, 60)
    write("plain.ab1", abi_file(plain, ["sample-7"]))
    write("prefixed.ab1", bytes(random.Random(5).randrange(256) for _ in range(128)) + abi_file(plain, ["sample-7"]))
    write("two_names.ab1", abi_file(plain, ["part one ", "part two"], order="ACGT"))
    fixtures["plain.ab1"] = fixtures["prefixed.ab1"] = {"sample_name": "sample-7"}
    fixtures["two_names.ab1"] = {"sample_name": "part one part two"}

    lower = simulate(23, 40, calls="acgtnRYKM")
    write("clipped.scf", scf_file(lower, 5, 7))
    write("clipped_v2.scf", scf_file(lower, 5, 7, version=b"2.00"))
    write("no_clips.scf", scf_file(lower, 0, 0))
    small = simulate(31, 30)
    small["samples"] = {c: [min(255, v // 8) for v in small["samples"][c]] for c in CHANNELS}
    write("one_byte.scf", scf_file(small, 0, 0, sample_bytes=1))
    fixtures["clipped.scf"] = {"left_clip_count": 5, "right_clip_count": 7, "sample_name": "clipped"}
    fixtures["no_clips.scf"] = {"left_clip_count": 0, "right_clip_count": 0, "sample_name": "no_clips"}
    fixtures["one_byte.scf"] = {"left_clip_count": 0, "right_clip_count": 0, "sample_name": "one_byte"}

    # An SCF file written by another program: io_lib's conversion of the ABI file.
    with open(os.path.join(HERE, "plain.ab1"), "rb") as source, open(os.path.join(HERE, "io_lib.scf"), "wb") as target:
        subprocess.run(["convert_trace", "-out_format", "scf"], stdin=source, stdout=target, check=True)
    fixtures["io_lib.scf"] = {"sample_name": "io_lib"}

    # What the peers read; each must equal what was simulated.
    for name, trace in (("plain.ab1", plain), ("two_names.ab1", plain)):
        peer = biopython_reads(name)
        assert peer["bases"] == trace["bases"] and peer["peaks"] == trace["peaks"], name
        assert all(peer["samples"][c] == trace["samples"][c] for c in CHANNELS), name
        assert name != "plain.ab1" or peer["sample_name"] == "sample-7", peer["sample_name"]
        fixtures[name].update(bases=peer["bases"], peaks=peer["peaks"], samples=peer["samples"])
    fixtures["prefixed.ab1"].update({k: fixtures["plain.ab1"][k] for k in ("bases", "peaks", "samples")})
    for name, trace in (("clipped.scf", lower), ("no_clips.scf", lower), ("one_byte.scf", small), ("io_lib.scf", plain)):
        peer = io_lib_reads(name)
        # io_lib writes an uncalled base as "-".
        assert peer["bases"].replace("-", "N") == trace["bases"], (name, peer["bases"], trace["bases"])
        assert peer["peaks"] == trace["peaks"], name
        assert all(peer["samples"][c] == trace["samples"][c] for c in CHANNELS), name
        fixtures[name].update(bases=peer["bases"], peaks=peer["peaks"], samples=peer["samples"],
                              io_lib_cutoffs=[peer["leftCutoff"], peer["rightCutoff"]])
    # One file a line, so that a change shows which file it touches.
    with open(os.path.join(HERE, "expected.json"), "w") as f:
        f.write("{\n" + ",\n".join(json.dumps(name) + ": " + json.dumps(fixtures[name], sort_keys=True)
                                   for name in sorted(fixtures)) + "\n}\n")


if __name__ == "__main__":
    main()
