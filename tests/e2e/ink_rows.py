#!/usr/bin/python3
"""ink_rows.py RECORD.pgm BLANK.pgm TRACES MINROWS

Two screen pictures of the waveform window, one of a record and one of its all-zero copy laid out
alike. The blank's traces are flat lines: long unbroken dark runs (the time axis is dotted and breaks
every pixel or two). For each of them, the pixel rows within half a trace spacing that differ between
the pictures, over that line's columns, are the rows the record's wiggle inks. Prints them and exits
1 unless there are TRACES lines and every row has at least MINROWS such pixel rows."""

import sys

import numpy as np


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P5":
        raise SystemExit(f"{path}: not a binary PGM")
    width, height = int(parts[1]), int(parts[2])
    pixels = np.frombuffer(parts[4][: width * height], dtype=np.uint8)
    return pixels.reshape(height, width)


def flat_lines(blank, shortest=150):
    """(row, first column, last column) of each row holding an unbroken dark run of shortest pixels."""
    dark = blank < 128
    found = []
    for y in range(dark.shape[0]):
        row = dark[y]
        best, start, run_start = 0, 0, None
        for x in range(row.size + 1):
            on = x < row.size and row[x]
            if on and run_start is None:
                run_start = x
            elif not on and run_start is not None:
                if x - run_start > best:
                    best, start = x - run_start, run_start
                run_start = None
        if best >= shortest:
            found.append((y, start, start + best - 1))
    # A line of a pen wider than a pixel shows as adjacent rows: one line each.
    lines = []
    for y, a, b in found:
        if lines and y - lines[-1][0] <= 3:
            continue
        lines.append((y, a, b))
    return lines


def main():
    record, blank = read_pgm(sys.argv[1]), read_pgm(sys.argv[2])
    traces, least = int(sys.argv[3]), int(sys.argv[4])
    lines = flat_lines(blank)
    differ = np.abs(record.astype(int) - blank.astype(int)) > 60
    spacing = min((b[0] - a[0] for a, b in zip(lines, lines[1:])), default=200)
    ok = len(lines) == traces
    for y, a, b in lines:
        top, bottom = max(0, y - spacing // 2), min(record.shape[0], y + spacing // 2)
        inked = int(differ[top:bottom, a : b + 1].any(axis=1).sum())
        print(f"row at y {y} (x {a}..{b}): {inked} pixel rows of ink")
        ok = ok and inked >= least
    print(f"{len(lines)} rows found, {traces} traces")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
