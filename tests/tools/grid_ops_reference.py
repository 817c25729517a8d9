#!/usr/bin/env python3
"""Outside references of tests/maps/dem_ops_test.cpp, run by the tests with Debian's python3
(python3-numpy, python3-scipy, proj-bin). Grids are text: a line "ny nx", then ny rows (row 0 first).

  decimate IN K          numpy: every K-th cell from K // 2, (ny // K) x (nx // K) cells
  resample IN NX NY      numpy: cell (j, k) = old (floor(j ny_old / NY), floor(k nx_old / NX))
  spline IN              scipy.interpolate.LSQBivariateSpline of the grid; IN holds a line
                         "k order", a line of the nx column positions and one of the ny row positions
                         before the grid; k coefficients of the order in each direction on uniform
                         knots over the positions' range (k - order interior knots); printed at
                         every node
  mesh FILE              the mesh file read with struct: "vertices n", n lines "x y z", "colours n"
                         and n lines "r g b" when present, "triangles t", t lines "a b c"
  tm IN                  cs2cs +proj=tmerc +k=1 +x_0=500000 +lon_0=(6c - 3) +ellps=WGS84 of each
                         "lon lat" line with c = floor(lon / 6) + 1 (the nearest central
                         meridian): "northing packed-easting"
                         where the packed easting is c x 1000000 + the easting
  tm-inverse IN          the inverse: cs2cs +proj=tmerc +k=1 +x_0=500000 +lon_0=(6c - 3) +a=6378137
                         +es=0.006694380022900787 (the projection's own e^2) +to +proj=lonlat of each
                         "northing packed-easting" line with c = floor(packed / 1000000): "lon lat"
                         (degrees, -180 .. 180)
"""
import math
import struct
import subprocess
import sys

import numpy as np


def read_grid(lines):
    ny, nx = map(int, lines[0].split())
    return np.array([[float(v) for v in l.split()] for l in lines[1:1 + ny]]).reshape(ny, nx)


def show(a):
    for row in a:
        print(" ".join(repr(float(v)) for v in row))


def main(argv):
    op = argv[1]
    if op == "decimate":
        a = read_grid(open(argv[2]).read().splitlines())
        k = int(argv[3])
        ny, nx = a.shape
        show(a[k // 2::k, k // 2::k][: ny // k, : nx // k])
    elif op == "resample":
        a = read_grid(open(argv[2]).read().splitlines())
        nx, ny = int(argv[3]), int(argv[4])
        rows = [int(math.floor(a.shape[0] / ny * j)) for j in range(ny)]
        cols = [int(math.floor(k * (a.shape[1] / nx))) for k in range(nx)]
        show(a[np.ix_(rows, cols)])
    elif op == "spline":
        from scipy.interpolate import LSQBivariateSpline

        lines = open(argv[2]).read().splitlines()
        k, order = map(int, lines[0].split())
        x = np.array([float(v) for v in lines[1].split()])
        y = np.array([float(v) for v in lines[2].split()])
        z = read_grid(lines[3:])
        breaks = k - order + 2

        def interior(v):
            return np.linspace(v.min(), v.max(), breaks)[1:-1]

        yy, xx = np.meshgrid(y, x, indexing="ij")
        s = LSQBivariateSpline(yy.ravel(), xx.ravel(), z.ravel(), interior(y), interior(x),
                               kx=order - 1, ky=order - 1)
        show(s(y, x))
    elif op == "mesh":
        data = open(argv[2], "rb").read()
        pos = 0

        def take(fmt):
            nonlocal pos
            v = struct.unpack_from("<" + fmt, data, pos)
            pos += struct.calcsize("<" + fmt)
            return v

        while pos < len(data):
            (tag,) = take("h")
            (n,) = take("i")
            if tag == 1:
                print(f"vertices {n}")
                for _ in range(n):
                    print("%r %r %r" % take("3f"))
            elif tag == 2:
                print(f"colours {n}")
                for _ in range(n):
                    print("%d %d %d" % take("3B"))
            elif tag == 3:
                print(f"triangles {n}")
                for _ in range(n):
                    print("%d %d %d" % take("3i"))
            else:
                raise SystemExit(f"bad section {tag}")
    elif op == "tm":
        for line in open(argv[2]).read().splitlines():
            lon, lat = map(float, line.split())
            c = math.floor(lon / 6) + 1
            out = subprocess.run(["cs2cs", "-f", "%.6f", "+proj=lonlat", "+ellps=WGS84", "+to", "+proj=tmerc",
                                  "+k=1", "+x_0=500000", f"+lon_0={6 * c - 3}", "+ellps=WGS84", "+units=m"],
                                 input=f"{lon!r} {lat!r}\n", capture_output=True, text=True, check=True).stdout
            e, n = map(float, out.split()[:2])
            print(f"{n!r} {c * 1000000 + e!r}")
    elif op == "tm-inverse":
        for line in open(argv[2]).read().splitlines():
            north, packed = map(float, line.split())
            c = math.floor(packed / 1000000)
            out = subprocess.run(["cs2cs", "-f", "%.12f", "+proj=tmerc", "+k=1", "+x_0=500000",
                                  f"+lon_0={6 * c - 3}", "+a=6378137", "+es=0.006694380022900787", "+units=m",
                                  "+to", "+proj=lonlat", "+a=6378137", "+es=0.006694380022900787"],
                                 input=f"{packed - c * 1000000!r} {north!r}\n", capture_output=True, text=True,
                                 check=True).stdout
            lon, lat = map(float, out.split()[:2])
            lon = math.remainder(lon, 360.0)
            print(f"{lon:.11f} {lat:.11f}")
    else:
        raise SystemExit(f"unknown operation {op}")


if __name__ == "__main__":
    main(sys.argv)
