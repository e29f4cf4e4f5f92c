#!/usr/bin/env python3
"""The figures the operator waits for, each beside its peer or floor, from
the JSON results that scripts/bench.sh has the benchmarks write.

    scripts/bench_summary.py <folder of bench_*.json>
"""
import json
import pathlib
import sys


def load(folder, name):
    path = folder / (name + ".json")
    if not path.exists():
        return []
    try:
        return json.loads(path.read_text()).get("benchmarks", [])
    except (OSError, ValueError):
        return []


def ms(row):
    """The row's mean wall time in milliseconds."""
    time = row.get("real_time", 0.0)
    unit = row.get("time_unit", "ns")
    return time * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def main():
    folder = pathlib.Path(sys.argv[1])
    lines = []

    def add(figure, value, peer, ratio, target):
        lines.append((figure, value, peer, ratio, target))

    def failed(figure, row):
        add(figure, "failed: " + row.get("error_message", "?"), "", "", "")

    for row in load(folder, "bench_printer_media"):
        name = row.get("name", "")
        kinds = {
            "BM_Command_Backup": ("/backup, 200 media", "x_floor", "3x"),
            "BM_Command_Restore": ("/restore, 200 media", "x_floor_beyond_waits", "4x beyond waits"),
            "BM_Command_Add50": ("/add, 50 media", "x_floor_beyond_waits", "20x beyond waits"),
            "BM_Command_Checksum": ("/checksum, whole process", "x_floor", ""),
        }
        for prefix, (figure, ratio, target) in kinds.items():
            if not name.startswith(prefix):
                continue
            if row.get("error_occurred"):
                failed(figure, row)
                continue
            floor = "floor %.0f ms" % row.get("floor_ms", 0)
            if prefix == "BM_Command_Checksum":
                floor = "bare start %.0f ms" % row.get("floor_ms", 0)
            waits = int(row.get("waits", 0))
            if waits:
                floor += ", %d wait%s of 2 s" % (waits, "" if waits == 1 else "s")
            add(figure, "%.0f ms" % ms(row), floor, "%.2fx" % row.get(ratio, 0), target)

    for row in load(folder, "bench_main_window"):
        name = row.get("name", "")
        if name.startswith("BM_MediaShown"):
            media = "demo" if "media:0/" in name else "200 media"
            stored = "stored copy current" if "stored:1" in name else "stored copy out of date"
            figure = "window shows media, %s, %s" % (media, stored)
            if row.get("error_occurred"):
                failed(figure, row)
                continue
            add(figure, "%.0f ms" % row.get("shown_ms", 0), "/backup %.0f ms" % row.get("peer_ms", 0),
                "%.2fx" % row.get("x_peer", 0), "1.5x")
        elif name.startswith("BM_CategorySwitch"):
            figure = "category switch, 200 media"
            if row.get("error_occurred"):
                failed(figure, row)
                continue
            add(figure, "mean %.1f ms" % row.get("mean_ms", 0), "max %.1f ms" % row.get("max_ms", 0), "",
                "50 ms")

    for row in load(folder, "bench_colormatch"):
        if row.get("name", "").startswith("BM_FullTableBuild"):
            figure = "colour-matching table, full build"
            if row.get("error_occurred"):
                failed(figure, row)
                continue
            add(figure, "%.0f ms" % ms(row), "", "", "%.0f ms" % row.get("target_ms", 150))

    for row in load(folder, "bench_minipop"):
        name = row.get("name", "")
        for work, target in (("ArchiveWholeSet", "0.5x"), ("ExpandWholeSet", "0.6x")):
            if name.startswith("BM_%s_Library" % work):
                figure = "MiniPOP %s, whole set" % ("archive" if work.startswith("Archive") else "expand")
                if row.get("error_occurred"):
                    failed(figure, row)
                    continue
                if row.get("x_tar"):
                    add(figure, "%.0f ms" % ms(row), "GNU tar %.0f ms" % (ms(row) / row["x_tar"]),
                        "%.2fx" % row["x_tar"], target)
                else:
                    add(figure, "%.0f ms" % ms(row), "no GNU tar figure", "", target)

    for row in load(folder, "bench_update_send"):
        name = row.get("name", "")
        if not name.startswith("BM_SendToFleet"):
            continue
        count = int(row.get("printers", 0))
        figure = "fleet send, %d printer%s" % (count, "" if count == 1 else "s") if count else "fleet send"
        if row.get("error_occurred"):
            failed(figure, row)
            continue
        target = {8: "1.5x", 32: "5x"}.get(count, "")
        add(figure, "%.0f ms" % ms(row), "1 printer %.0f ms" % row.get("one_printer_ms", 0),
            "%.2fx" % row.get("x_one_printer", 0), target)

    if not lines:
        return
    header = ("figure", "time", "peer or floor", "ratio", "target")
    widths = [max(len(str(line[i])) for line in lines + [header]) for i in range(5)]
    print("== summary")
    for line in [header] + lines:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())


if __name__ == "__main__":
    main()
