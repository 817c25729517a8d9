#!/usr/bin/python3
"""Reads a native grid file of int16 pages with Python's struct module and prints what it holds.

Usage: grid_pages_reference.py FILE CELLS
Prints the file size; the eight int16 header words at 0 .. 15; the float32 values at 16 .. 43
(Zs, South, West, North, East, Zmin, Zmax); the page count at 44; how many of the header bytes
46 .. 511 are not zero; then the first CELLS cells after the header, one per line.
"""
import os
import struct
import sys


def main():
    path, cells = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as f:
        data = f.read()
    print(os.path.getsize(path))
    print(" ".join(str(v) for v in struct.unpack_from("<8h", data, 0)))
    print(" ".join(repr(v) for v in struct.unpack_from("<7f", data, 16)))
    print(struct.unpack_from("<h", data, 44)[0])
    print(sum(1 for b in data[46:512] if b != 0))
    for v in struct.unpack_from("<%dh" % cells, data, 512):
        print(v)


if __name__ == "__main__":
    main()
