#!/usr/bin/python3
"""ink_rows.py RECORD.pgm BLANK.pgm TRACES MINROWS

Two screen pictures of the waveform window, one of a record and one of its all-zero copy laid out
alike. The blank's traces are flat lines: long unbroken dark runs inside the screen (the time axis is
dotted and breaks every pixel or two; frames and borders are lines too, but nothing differs near
them). For each line, the pixel rows within 36 pixels (half the reset's trace spacing on a 96 dpi
screen) that differ between the pictures, over that line's columns, are the rows the record's wiggle
inks. Prints them and exits 1 unless exactly TRACES lines have at least MINROWS such pixel rows."""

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
        # The desktop around the main window is dark too.
        if best >= shortest and start > 0 and start + best < row.size:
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
    half = 36
    rows = 0
    for y, a, b in lines:
        inked = int(differ[max(0, y - half) : y + half, a : b + 1].any(axis=1).sum())
        if inked == 0:
            continue
        print(f"row at y {y} (x {a}..{b}): {inked} pixel rows of ink")
        rows += inked >= least
    print(f"{rows} rows of at least {least} pixel rows of ink, {traces} traces")
    ok = rows == traces
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
