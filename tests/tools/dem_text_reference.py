#!/usr/bin/env python3
"""The header text of tests/maps/dem_text_test.cpp, formatted by Python's own "%d" and "%f" from the
float32 values the header holds (the header stores its reals as float32)."""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def main():
    fields = [("Ver=", "%d", 3), ("Comp=", "%d", 0), ("Xdim=", "%d", 100), ("Ydim=", "%d", 50),
              ("West=", "%f", f32(135.0)), ("East=", "%f", f32(-0.1)), ("North=", "%f", f32(3776.24)),
              ("South=", "%f", f32(-89.9999999)), ("Res=", "%d", 30), ("Zs=", "%f", f32(0.1)),
              ("Zmin=", "%f", f32(-12.345)), ("Zmax=", "%f", f32(1.0e7 / 3)), ("Pages=", "%d", 2)]
    text = "".join("%s\t%s\r\n" % (k, fmt % v) for k, fmt, v in fields)
    print(repr(text))
    print("W=%f E=%f S=%f N=%f" % (f32(135.0), f32(-0.1), f32(-89.9999999), f32(3776.24)))


if __name__ == "__main__":
    main()
