#!/usr/bin/python3
"""Writes the default aligner option sets of the private-file bundle
(resources/Private/json/): three MUSCLE sets and three ClustalW sets, one
JSON object each with "MUSCLE Settings", "Count" and the rows "FSettings-0",
"FSettings-1", ... in the JSON form of the analysis-setting rows.

Run from anywhere: /usr/bin/python3 scripts/resources/make_aligner_settings.py
"""
import json
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "Private", "json")
CODE_TABLES = os.path.join(ROOT, "resources", "Private", "Ini", "VCodetables.ini")

INT_MIN, INT_MAX = -2147483648, 2147483647
CAPTION_VALUE = "=" * 20


def common(name, display, kind, read_only=False, indent=1, short="", long=""):
    return {"FName": name, "FDisplayName": display, "FSettingType": kind,
            "FIsReadOnly": read_only, "FIsApplicable": True, "FIndentLevel": indent,
            "FShortCmdFlag": short, "FLongCmdFlag": long}


def caption(name):
    row = common(name, name, "stString", read_only=True, indent=0)
    row["FStringValue"] = CAPTION_VALUE
    return row


def floating(name, value, lo, hi, display=None, long=""):
    row = common(name, display or name, "stFloat", long=long)
    row.update({"FIncrement": 0.1, "FMax": hi, "FMin": lo, "FPrecision": 2, "FValue": value})
    return row


def integer(name, value, lo, hi, step=1, display=None, short="", long=""):
    row = common(name, display or name, "stInteger", short=short, long=long)
    row.update({"FValue": value, "FIncrement": step, "FMax": hi, "FMin": lo})
    return row


def picklist(name, items, value, display=None, long="", long_items=""):
    row = common(name, display or name, "stPicklist", long=long)
    row.update({"FItemIndex": items.index(value), "FPickListString": ",".join(items),
                "FShortCmdFlagPickList": "", "FLongCmdFlagPickList": long_items, "FValue": value})
    return row


def code_names():
    with open(CODE_TABLES, encoding="utf-8") as f:
        return [line.split("=", 1)[0] for line in f.read().splitlines() if "=" in line]


def muscle(label, gap_open, coding, hydrophobic):
    clusters = ["UPGMA", "UPGMB", "Neighbor Joining"]
    rows = [caption("Gap Penalties"),
            floating("Gap Open", gap_open, INT_MIN, 0, long="-gapopen"),
            floating("Gap Extend", 0, INT_MIN, 0, long="-gapextend")]
    if hydrophobic:
        rows.append(floating("Hydrophobicity Multiplier", 1.2, 0, INT_MAX, long="-hydrofactor"))
    rows += [caption("Memory/Iterations"),
             integer("Max Memory in MB", 2048, 256, INT_MAX, step=256, long="-maxmb"),
             integer("Max Iterations", 16, 1, INT_MAX, long="-maxiters"),
             caption("Advanced Options")]
    if coding:
        rows.append(picklist("Genetic Code", code_names(), "Standard", long="Genetic Code Table"))
    for n, title in ((1, "Cluster Method (Iterations 1,2)"), (2, "Cluster Method (Other Iterations)")):
        flag = "-cluster%d" % n
        rows.append(picklist(title, clusters, "UPGMA", long=flag,
                             long_items=",".join(flag + "=" + v for v in ("upgma", "upgmb", "neighborjoining"))))
    rows.append(integer("Min Diag Length (Lambda)", 24, 0, INT_MAX, short="-diaglength", long="-diaglength"))
    return label, rows


def clustal_penalties(prefix, gap_open, gap_extend):
    """The pairwise and multiple-alignment gap penalties and the global caption."""
    rows = []
    for stage, title in (("PW", "Pairwise Alignment"), ("MA", "Multiple Alignment")):
        rows += [caption(title),
                 floating(prefix + stage + "GapOpeningPenalty", gap_open, 0, 100, display="Gap Openening Penalty"),
                 floating(prefix + stage + "GapExtensionPenalty", gap_extend, 0, 100,
                          display="Gap Extension Penalty")]
    return rows + [caption("Global Options")]


def clustal_dna():
    return "DNA", clustal_penalties("DNA", 15, 6.66) + [
        picklist("DNA Weight Matrix", ["IUB", "ClustalW (1.6)"], "IUB", display="DNAWeightMatrix"),
        floating("TransitionWeightNEdit", 0.5, 0, 1, display="Transition Weight"),
        picklist("UseNegativeMatrix", ["ON", "OFF"], "ON", display="Use Negative Matrix"),
        integer("DelayDivergentCutoff", 30, 0, 100, display="Delay Divergence Cutoff(%)"),
        picklist("KeepPredefinedGaps", ["True", "False"], "True", display="Keep Predefined Gaps"),
    ]


def clustal_protein(coding):
    rows = clustal_penalties("Protein", 10, 0.2) + [
        picklist("ProteinWeightMatrix", ["BLOSUM", "PAM", "Gonnet", "Identity"], "BLOSUM",
                 display="Protein Weight Matrix"),
        picklist("Residue-specificPenalties", ["ON", "OFF"], "ON", display="Residue-specific Penalties"),
        picklist("HydrophillicPenalties", ["ON", "OFF"], "ON", display="Hydrophilic Penalties"),
        integer("GapSeperationDistance", 4, 0, 100, display="Gap Separation Distance"),
        picklist("EndGapSeperation", ["OFF", "ON"], "OFF", display="End Gap Separation"),
    ]
    if coding:
        rows.append(picklist("Genetic Code", code_names(), "Standard", display="Genetic Code Table"))
    rows += [
        picklist("UseNegativeMatrix", ["OFF", "ON"], "OFF", display="Use Negative Matrix"),
        integer("DelayDivergentCutoff", 30, 0, 100, display="Delay Divergence Cutoff(%)"),
        picklist("KeepPredefinedGaps", ["True", "False"], "True", display="Keep Predefined Gaps"),
    ]
    return "DNA", rows


def write(name, label_rows):
    label, rows = label_rows
    obj = {"MUSCLE Settings": label, "Count": len(rows)}
    for i, row in enumerate(rows):
        obj["FSettings-%d" % i] = row
    with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as f:
        json.dump(obj, f, indent=2)
        f.write("\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    write("muscle_dna.json", muscle("DNA", -400, coding=False, hydrophobic=False))
    write("muscle_codons.json", muscle("cDNA", -2.9, coding=True, hydrophobic=True))
    write("muscle_amino.json", muscle("Amino Acids", -2.9, coding=False, hydrophobic=True))
    write("clustal_dna.json", clustal_dna())
    write("clustal_codons.json", clustal_protein(coding=True))
    write("clustal_amino.json", clustal_protein(coding=False))


if __name__ == "__main__":
    main()
