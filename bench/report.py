#!/usr/bin/env python3
"""Collects the RESULT lines of the benchmark runs into one table: the median of each
figure over the runs, its spread (lowest to highest), and the median of the runs'
ratios. Each run measures Pennacard and the bare limit back to back in one process, so
a run that the machine slowed slows both: pairing them keeps that out of the ratio."""
import statistics
import sys
from collections import OrderedDict

# Goals by the start of the row's name. "ratio" goals compare Pennacard with the bare
# limit (lower is better); "rate" goals are a floor on Pennacard's own figure.
GOALS = [
    ("first window", "ratio", 2.0, "<= 2x"),
    ("LoadNow", "ratio", 1.5, "<= 1.5x"),
    ("search", "ratio", 2.0, "<= 2x"),
    ("sort switch", "ratio", 2.0, "<= 2x"),
    ("letter", "ratio", 2.0, "<= 2x"),
    ("group counts", "ratio", 1.1, "<= 1.1x"),
    ("group chosen", "max", 50.0, "<= 50 ms"),
    ("vCard import", "ratio", 2.0, "<= 2x"),
    ("CSV import", "ratio", 2.0, "<= 2x"),
    ("vCard export", "ratio", 2.0, "<= 2x"),
    ("CSV export", "ratio", 2.0, "<= 2x"),
    ("vCard reader", "rate", 100.0, ">= 100 MB/s"),
    ("delete", "ratio", 0.25, "well under VACUUM"),
    ("longest main-thread stall", "max", 100.0, "<= 100 ms"),
    ("degenerate file memory", "ratio", 4.0, "<= 4x the file"),
]


def goal(row):
    if "peak memory" in row or "per call" in row or row.startswith("CSV reader") or "first run" in row:
        return None
    # The first window's goal is set for large books; at 10k it is reported.
    if row.startswith("first window") and row.endswith(" 10k"):
        return None
    if row.startswith("first window") and row.endswith(" 1M"):
        return "max", 1500.0, "<= 1.5 s"
    # A keystroke: from the end of the typing pause to the list painted.
    if row.startswith("one search keystroke"):
        return ("max", 300.0, "<= 300 ms") if row.endswith(" 1M") else ("max", 50.0, "<= 50 ms")
    if row.startswith("search index"):
        return None
    for prefix, kind, limit, text in GOALS:
        if row.startswith(prefix):
            return kind, limit, text
    return None


def fmt(v):
    if v >= 100:
        return "%.0f" % v
    if v >= 10:
        return "%.1f" % v
    return "%.2f" % v


def spread(vals):
    return "%s (%s–%s)" % (fmt(statistics.median(vals)), fmt(min(vals)), fmt(max(vals)))


def main():
    rows = OrderedDict()
    for path in sys.argv[1:] or ["-"]:
        lines = sys.stdin if path == "-" else open(path, encoding="utf-8")
        for line in lines:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 5 or parts[0] != "RESULT":
                continue
            _, name, ours, bare, unit = parts
            entry = rows.setdefault(name, {"unit": unit, "ours": [], "bare": [], "ratios": []})
            entry["ours"].append(float(ours))
            entry["bare"].append(float(bare))
            if float(bare):
                entry["ratios"].append(float(ours) / float(bare))
    print("| operation | Pennacard, median (min–max) | bare limit, median (min–max) | ratio (median of runs) | goal | met |")
    print("|---|---|---|---|---|---|")
    for name, e in rows.items():
        unit = e["unit"]
        ours = statistics.median(e["ours"])
        has_bare = any(v != 0 for v in e["bare"])
        ratio = ""
        met = ""
        g = goal(name)
        r = statistics.median(e["ratios"]) if e["ratios"] else None
        if r is not None:
            ratio = "%.2f" % r if unit != "MB/s" else "%.2f of read" % r
        if g:
            kind, limit, text = g
            if kind == "ratio" and r is not None:
                met = "yes" if r <= limit else "no"
            elif kind == "rate":
                met = "yes" if ours >= limit else "no"
            elif kind == "max":
                met = "yes" if ours <= limit else "no"
            gtext = text
        else:
            gtext = "reported"
        bare_text = spread(e["bare"]) + " " + unit if has_bare else "—"
        if name.startswith("longest main-thread stall"):
            if has_bare:
                bare_text = "the command took " + spread(e["bare"]) + " ms"
            ratio = ""
        print("| %s (n=%d) | %s %s | %s | %s | %s | %s |" % (
            name, len(e["ours"]), spread(e["ours"]), unit, bare_text, ratio, gtext, met))


if __name__ == "__main__":
    main()
