#!/usr/bin/env python3
"""Writes the native grid files of tests/data/dem from the file layout alone (no project code).

Header (512 bytes, little-endian): int16 Mark1 20, Mark2 37, Ver, Bytes; uint16 Xdim, Ydim; int16 Res,
Comp; float32 Zs, South, West, North, East, Zmin, Zmax; int16 Pages, Vals, NameLen; char[64] Name;
int16 TitleLen; char[64] Title; char[128] Proj; float32 Px0, Py0, Px1, Py1; 188 bytes zero.
Version 1 stores only the first 20 bytes. Cells row 0 (south) first, each row west to east.

Files:
  e100n40, E100N41, w180n90   version 1, 3 x 2 int16 cells 1..6 (box from the name, lower case only)
  zs01.lem                    version 3, 3 x 1 int16 cells 1234, -29001, -29000 with Zs 0.1 and
                              Zmin = Zmax = 0 (the range is found from the cells); box 139..141, 35..37
  u8_zs05.lem                 version 3, 3 x 3 one-byte cells 200, 0, 255, 1 .. 6 with Zs 0.5
  rle8.lem                    version 3, 40 x 25 one-byte run-length cells, all 7:
                              (7, 251) (7, 251) (7, 251) (7, 247)
  rle16.lem                   version 3, 4 x 2 int16 run-length cells, Zs 0.5: (100, 3) (-32767, 2)
                              (-4, 4) where the last run is cut to the 8 cells
  pages3.lem                  version 3, 3 pages of 2 x 2 float cells, stamps 10.5, 20.5, 30.5, page p
                              holding 100 p + i
  vals_pages.lem              version 2, Pages 5, Vals 11, 2 x 1 float cells 1.5, 2.5
  vals2.lem                   version 3, Vals 2, 2 x 2 float cells: first values 1..4, then 11..14
  stamp1.lem                  version 3, one page of 3 x 2 float64 cells behind an 8-byte stamp 2.5
                              (as the variable and model grid writers put it), Zs 2
  short16.lem                 version 3, 4 x 4 int16 cells of which only 5 are in the file (1..5)
"""
import struct
import sys
from pathlib import Path


def header(ver, nbytes, xdim, ydim, zs=1.0, box=(0.0, 0.0, 0.0, 0.0), zrange=(0.0, 0.0), pages=1, vals=1,
           comp=0, res=0, name=b"", title=b""):
    south, west, north, east = box
    h = bytearray(512)
    struct.pack_into("<4h2H2h", h, 0, 20, 37, ver, nbytes, xdim, ydim, res, comp)
    struct.pack_into("<7f", h, 16, zs, south, west, north, east, zrange[0], zrange[1])
    struct.pack_into("<3h", h, 44, pages, vals, len(name))
    h[50:50 + len(name)] = name
    struct.pack_into("<h", h, 114, len(title))
    h[116:116 + len(title)] = title
    return bytes(h) if ver >= 2 else bytes(h[:20])


def files():
    v1 = header(1, 2, 3, 2) + struct.pack("<6h", 1, 2, 3, 4, 5, 6)
    yield "e100n40", v1
    yield "E100N41", v1
    yield "w180n90", v1
    yield "zs01.lem", header(3, 2, 3, 1, zs=0.1, box=(35.0, 139.0, 37.0, 141.0)) + struct.pack("<3h", 1234, -29001, -29000)
    yield "u8_zs05.lem", header(3, 1, 3, 3, zs=0.5, zrange=(0.0, 255.0)) + bytes([200, 0, 255, 1, 2, 3, 4, 5, 6])
    yield "rle8.lem", header(3, 1, 40, 25, comp=1, zrange=(7.0, 7.0)) + bytes([7, 251, 7, 251, 7, 251, 7, 247])
    yield "rle16.lem", header(3, 2, 4, 2, zs=0.5, comp=1, zrange=(-2.0, 50.0)) + struct.pack(
        "<6h", 100, 3, -32767, 2, -4, 4)
    pages = header(3, 4, 2, 2, pages=3, zrange=(0.0, 203.0))
    for p in range(3):
        pages += struct.pack("<d", 10.5 + 10 * p) + struct.pack("<4f", *[100.0 * p + i for i in range(4)])
    yield "pages3.lem", pages
    yield "vals_pages.lem", header(2, 4, 2, 1, pages=5, vals=11, zrange=(1.5, 2.5)) + struct.pack("<2f", 1.5, 2.5)
    yield "vals2.lem", header(3, 4, 2, 2, vals=2, zrange=(1.0, 14.0)) + struct.pack(
        "<8f", 1, 2, 3, 4, 11, 12, 13, 14)
    yield "stamp1.lem", header(3, 8, 3, 2, zs=2.0, zrange=(0.0, 5.0)) + struct.pack("<d", 2.5) + struct.pack(
        "<6d", 0.5, 1, 1.5, 2, 2.5, 3)
    yield "short16.lem", header(3, 2, 4, 4, zrange=(1.0, 5.0)) + struct.pack("<5h", 1, 2, 3, 4, 5)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1] / "data" / "dem"
    out.mkdir(parents=True, exist_ok=True)
    for name, data in files():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
