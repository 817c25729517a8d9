#!/usr/bin/env python3
"""Writes the paged grid files of tests/data/paged from the file layout alone (no project code).

Paged native file (little-endian): the 512-byte grid header (int16 Mark1 20, Mark2 37, Ver, Bytes;
uint16 Xdim, Ydim; int16 Res, Comp; float32 Zs, South, West, North, East, Zmin, Zmax; int16 Pages,
Vals, NameLen; char[64] Name; int16 TitleLen; char[64] Title; char[128] Proj; float32 Px0, Py0, Px1,
Py1; zeros to 512), version 1 only its first 20 bytes. Before every page either the 88-byte record
(char[64] text, float64 stamp, float32 min, max, nodata, 4 zero bytes) when Title holds
"meta_struct", or an 8-byte float64 stamp. Cells: Ydim rows (south first) of Xdim cells (west first).

Frame file (.lm3): int16 20, 37, version, 0; uint16 Xdim, Ydim; int16 frames, 0; version 2 on
float32 dx, dy, dt; then frames of Ydim rows of Xdim uint16 values.

Files:
  rec_float.lem     record form, float32, 3 pages of 3 x 2, cell (x, y) of page p = 100 p + 10 y + x,
                    records "page p", stamp 1.5 p, min/max 100 p .. 100 p + 12, nodata -1e10;
                    Zmin 0, Zmax 212, box 10 .. 13 E, 40 .. 42 N
  rec_i16.lem       record form, int16 with Zs 0.0001 (m = 10000), one page 2 x 2: 5000, -10000, 0, 3
  grid_stamp16.lem  stamp form, version 3, int16, Zs 1, 2 pages of 3 x 1: (-32000, -31999, 12),
                    (5, -32000, 7), stamps 2.5, 3.5
  dem_e130n40.lem   version 1, float32, 2 x 2 cells 1..4 behind the stamp 7.0 (stamp form)
  topo.lem          the same bytes (no '_': name part topo, edges zero)
  W130N40.lem       the same bytes (upper case: no edges)
  frames1.lm3       version 1, 100 x 50, 4 frames, value (x + 2 y + 7 p) % 1000 + 3
  frames2.LM3       version 2, 3 x 2, 2 frames, dx 10, dy 20, dt 0.5, values 1..6 and 60000..60005
  badmark.lm3       version 1 frame head whose second mark is 38
"""
import struct
import sys
from pathlib import Path


def header(ver, nbytes, xdim, ydim, zs, box, zmin, zmax, pages, vals, title=b""):
    south, west, north, east = box
    h = struct.pack("<hhhhHHhhfffffffhhh", 20, 37, ver, nbytes, xdim, ydim, 0, 0, zs, south, west,
                    north, east, zmin, zmax, pages, vals, 0)
    h += b"\0" * 64 + struct.pack("<h", len(title)) + title.ljust(64, b"\0") + b"\0" * 128
    h += struct.pack("<ffff", 0, 0, 0, 0)
    return h.ljust(512, b"\0")


def record(text, stamp, lo, hi, nodata):
    return text.ljust(64, b"\0") + struct.pack("<dfffI", stamp, lo, hi, nodata, 0)


def main(out):
    out.mkdir(parents=True, exist_ok=True)
    box = (40.0, 10.0, 42.0, 13.0)
    b = header(3, 4, 3, 2, 1.0, box, 0.0, 212.0, 3, 1, b"meta_struct")
    for p in range(3):
        b += record(b"page %d" % p, 1.5 * p, 100 * p, 100 * p + 12, -1e10)
        for y in range(2):
            b += struct.pack("<3f", *[100 * p + 10 * y + x for x in range(3)])
    (out / "rec_float.lem").write_bytes(b)

    b = header(3, 2, 2, 2, 0.0001, box, -1.0, 1.0, 1, 1, b"meta_struct")
    b += record(b"i16", 0.0, -1.0, 0.5, -1e10) + struct.pack("<4h", 5000, -10000, 0, 3)
    (out / "rec_i16.lem").write_bytes(b)

    b = header(3, 2, 3, 1, 1.0, box, 0.0, 0.0, 2, 1)
    b += struct.pack("<d3h", 2.5, -32000, -31999, 12) + struct.pack("<d3h", 3.5, 5, -32000, 7)
    (out / "grid_stamp16.lem").write_bytes(b)

    v1 = header(1, 4, 2, 2, 1.0, (0, 0, 0, 0), 0.0, 0.0, 0, 0)[:20]
    v1 += struct.pack("<d4f", 7.0, 1, 2, 3, 4)
    for name in ("dem_e130n40.lem", "topo.lem", "W130N40.lem"):
        (out / name).write_bytes(v1)

    b = struct.pack("<hhhhHHhh", 20, 37, 1, 0, 100, 50, 4, 0)
    for p in range(4):
        b += struct.pack("<5000H", *[(x + 2 * y + 7 * p) % 1000 + 3 for y in range(50) for x in range(100)])
    (out / "frames1.lm3").write_bytes(b)

    b = struct.pack("<hhhhHHhhfff", 20, 37, 2, 0, 3, 2, 2, 0, 10.0, 20.0, 0.5)
    b += struct.pack("<6H", 1, 2, 3, 4, 5, 6) + struct.pack("<6H", *range(60000, 60006))
    (out / "frames2.LM3").write_bytes(b)

    (out / "badmark.lm3").write_bytes(struct.pack("<hhhhHHhh", 20, 38, 1, 0, 1, 1, 1, 0) + b"\0\0")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1] / "data" / "paged")
