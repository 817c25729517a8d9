#!/usr/bin/env python3
"""Outside references of the grid spectra, sampling and terrain-index tests (tests/maps/
dem_spectra_test.cpp, dem_sampling_test.cpp, dem_terrain_index_test.cpp), run by the tests with
Debian's python3 (python3-numpy) and GDAL's programs (gdal-bin).

Grids in: raw little-endian float32 cells, row 0 (south) first, each row west to east.

  psd1d GRID NX NY         numpy.fft: mean |X|^2 / N of every fourth row and every fourth column,
                           zero-padded to the power of two N >= max(NX, NY); N / 2 lines "x y"
  freq N D                 numpy.fft.fftfreq(N, D)[1 .. N/2], one a line
  psd2d GRID NX NY P       numpy.fft.fft2 of the grid zero-padded to powers of two: log10 of
                           |F[ky][kx]|^2 / |F[0][0]|^2 + 1e-30 for ky, kx = 0, P, 2P .. below the
                           halves; one line a ky
  hist GRID NX NY LO E N   numpy.histogram over the edges LO + E k, k = 0 .. N, as shares of the total
  tif ASC TIF TYPE         gdal_translate -ot TYPE -a_srs EPSG:4326 of an ESRI ASCII grid to GeoTIFF
  locate TIF POINTS        gdallocationinfo -valonly -geoloc TIF of the "lon lat" lines of POINTS; one
                           value a line, "nan" for points off the raster
  slope ASC                gdaldem slope -alg ZevenbergenThorne (central differences over two cells)
                           of the grid; the result as "row col value" lines, row 0 south
  aspect ASC               gdaldem aspect -alg ZevenbergenThorne, mapped from gdaldem's azimuth of
                           the downhill direction (clockwise from north) to the angle of the uphill
                           gradient counter-clockwise from east, atan2(north, east): -90 - A, in
                           (-180, 180]; flat cells (gdaldem's -9999) left out
"""
import os
import subprocess
import sys
import tempfile

import numpy as np


def read_grid(path, nx, ny):
    return np.fromfile(path, dtype="<f4").reshape(ny, nx).astype(np.float64)


def pow2(n):
    p = 2
    while p < n:
        p *= 2
    return p


def run(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def read_asc(path):
    """An ESRI ASCII grid from gdal_translate: (header dict, rows north first)."""
    lines = open(path).read().split("\n")
    head = {}
    i = 0
    while i < len(lines) and lines[i] and not lines[i].lstrip()[0] in "-0123456789.":
        k, v = lines[i].split()[:2]
        head[k.lower()] = float(v)
        i += 1
    values = np.array(" ".join(lines[i:]).split(), dtype=np.float64)
    return head, values.reshape(int(head["nrows"]), int(head["ncols"]))


def dem_tool(kind, asc):
    with tempfile.TemporaryDirectory() as d:
        tif = os.path.join(d, "in.tif")
        out = os.path.join(d, "out.tif")
        res = os.path.join(d, "out.asc")
        run(["gdal_translate", "-q", "-ot", "Float32", asc, tif])
        run(["gdaldem", kind, "-q", "-alg", "ZevenbergenThorne", tif, out])
        run(["gdal_translate", "-q", "-of", "AAIGrid", out, res])
        head, a = read_asc(res)
    nodata = head.get("nodata_value", -9999.0)
    ny = a.shape[0]
    rows = []
    for i in range(ny):
        for j in range(a.shape[1]):
            v = a[i, j]
            if v == nodata:
                continue
            if kind == "aspect":
                v = -90.0 - v
                while v <= -180.0:
                    v += 360.0
                while v > 180.0:
                    v -= 360.0
            rows.append("%d %d %.9g" % (ny - 1 - i, j, v))
    return "\n".join(rows)


def main(argv):
    op = argv[1]
    if op == "psd1d":
        nx, ny = int(argv[3]), int(argv[4])
        z = read_grid(argv[2], nx, ny)
        n = pow2(max(nx, ny))
        px = np.zeros(n // 2)
        py = np.zeros(n // 2)
        rows = range(0, ny, 4)
        cols = range(0, nx, 4)
        for r in rows:
            px += (np.abs(np.fft.fft(z[r, :], n)) ** 2 / n)[: n // 2]
        for c in cols:
            py += (np.abs(np.fft.fft(z[:, c], n)) ** 2 / n)[: n // 2]
        px /= len(rows)
        py /= len(cols)
        for a, b in zip(px, py):
            print("%.17g %.17g" % (a, b))
    elif op == "freq":
        n, d = int(argv[2]), float(argv[3])
        for f in np.fft.fftfreq(n, d)[1 : n // 2 + 1]:
            print("%.17g" % abs(f))
    elif op == "psd2d":
        nx, ny, p = int(argv[3]), int(argv[4]), int(argv[5])
        z = read_grid(argv[2], nx, ny)
        f = np.fft.fft2(z, (pow2(ny), pow2(nx)))
        power = np.abs(f) ** 2
        p0 = power[0, 0]
        hy, hx = pow2(ny) // 2, pow2(nx) // 2
        for ky in range(0, (hy // p) * p, p):
            print(" ".join("%.17g" % np.log10(power[ky, kx] / p0 + 1e-30) for kx in range(0, (hx // p) * p, p)))
    elif op == "hist":
        nx, ny = int(argv[3]), int(argv[4])
        lo, e, n = float(argv[5]), float(argv[6]), int(argv[7])
        z = read_grid(argv[2], nx, ny).ravel()
        counts, _ = np.histogram(z, bins=lo + e * np.arange(n + 1))
        for v in counts / counts.sum():
            print("%.17g" % v)
    elif op == "tif":
        run(["gdal_translate", "-q", "-ot", argv[4], "-a_srs", "EPSG:4326", argv[2], argv[3]])
    elif op == "locate":
        with open(argv[3]) as points:
            out = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", argv[2]], stdin=points,
                                 capture_output=True, text=True).stdout
        for line in out.split("\n")[: len(open(argv[3]).read().split("\n")) - 1]:
            print(line.strip() if line.strip() else "nan")
    elif op in ("slope", "aspect"):
        print(dem_tool(op, argv[2]))
    else:
        sys.exit("unknown operation " + op)


if __name__ == "__main__":
    main(sys.argv)
