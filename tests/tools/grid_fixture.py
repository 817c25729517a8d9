#!/usr/bin/env python3
"""Writes the hex fixtures of tests/data/grid from the file layouts alone (no project code).

grid_3x4_f8.hex: a native grid file (512-byte header, one extra float64, float64 cells with the X
index fastest) of 3 X by 4 Y cells holding x * 4 + y, named "depth" in "km", box X 0..100,
Y 10..40, range 0..11, scale 1, comment "test grid", extra value 2.5.

volume_3x2.hex: a volume file of nx 3, ny 2, nz 1 with every value 1.25 at scale 10 (samples 12).
"""
import struct
import sys
from pathlib import Path


def grid_file():
    h = bytearray(512)
    struct.pack_into("<8h", h, 0, 20, 37, 3, 8, 3, 4, 50, 0)
    struct.pack_into("<7f", h, 16, 1.0, 10.0, 0.0, 40.0, 100.0, 0.0, 11.0)
    label = b"depth km"
    comment = b"test grid"
    struct.pack_into("<3h", h, 44, 1, 1, len(label))
    h[50:50 + len(label)] = label
    struct.pack_into("<h", h, 114, len(comment))
    h[116:116 + len(comment)] = comment
    body = struct.pack("<d", 2.5)
    for y in range(4):
        for x in range(3):
            body += struct.pack("<d", float(x * 4 + y))
    return bytes(h) + body


def volume_file():
    h = struct.pack("<8h3f", 20, 37, 3, 0, 3, 2, 1, 0, 1000.0, 1000.0, 1000.0)
    return h + struct.pack("<6h", *([12] * 6))


def hex_text(data, title):
    lines = ["# " + title, "# offset: 16 bytes per line"]
    for i in range(0, len(data), 16):
        lines.append("%04x: %s" % (i, " ".join("%02x" % b for b in data[i:i + 16])))
    return "\n".join(lines) + "\n"


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1] / "data" / "grid"
    out.mkdir(parents=True, exist_ok=True)
    (out / "grid_3x4_f8.hex").write_text(hex_text(grid_file(), "native grid file, 3 x 4 float64 cells"))
    (out / "volume_3x2.hex").write_text(hex_text(volume_file(), "volume file, nx 3 ny 2 nz 1, samples 12"))


if __name__ == "__main__":
    main()
