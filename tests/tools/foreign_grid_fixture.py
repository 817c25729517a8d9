#!/usr/bin/env python3
"""Fixtures and reference values of tests/maps/dem_foreign_test.cpp, written into one folder.

Usage: /usr/bin/python3 foreign_grid_fixture.py FOLDER   (gdal-bin, proj-bin, python3-numpy)

Every grid starts as a synthetic ESRI ASCII grid and is made by gdal_translate:
  deg.asc            -of AAIGrid of src.asc (13 x 11 cells, 139 E 35 N, 0.25 degrees, two NODATA cells)
  nonodata.asc       -of AAIGrid of src0.asc: the same cells with 0 for NODATA and no NODATA line
  m.asc              -of AAIGrid of src_m.asc (12 x 100 cells of 50 m from x 1000, y -2000)
  N35E139.hgt, S01W078.hgt   -of SRTMHGT of 1201 x 1201 sources over their degree squares
  flt_le.flt, flt_be.flt     raw float32 cells of -of EHdr, as written and byte-reversed, behind the
                     ten float-grid header lines (flt_le.hdr, flt_be.HDR: the upper-case sidecar)
  gt_be.dem, gt_le.dem       raw int16 cells of -of EHdr behind GTOPO30 header lines
  grid_short.grd     the 24-byte raw-value header, then the int16 cells with rows south to north
  pds.img, pds.lbl   big-endian int16 lines, northern first, and a PDS label
The float grid, GTOPO30, raw-value and PDS fixtures take src.asc's cells with NODATA as -9999.

refs.txt, one record a line:
  probe NAME COL ROW VALUE   gdallocationinfo -valonly of the fixture's source (ROW from the north)
  crop C0 R0 W H V...        gdal_translate -srcwin of src.asc, rows from the north, row by row
  mbox WEST SOUTH EAST NORTH m.asc's corners: cs2cs inverse of the corner positions, which count from
                             cs2cs's position of (135 E, 36 N) in +proj=tmerc +lon_0=135 +k=0.9996
                             +x_0=500 +ellps=WGS84 (the zone-53 projection of the reader)
"""
import os
import subprocess
import sys

import numpy as np

NC, NR = 13, 11
WEST, SOUTH, CELL = 139.0, 35.0, 0.25
NODATA = -9999


def run(argv, stdin=None):
    return subprocess.run(argv, input=stdin, capture_output=True, text=True, check=True).stdout


def write_asc(path, cells, xll, yll, cell, nodata=None):
    rows, cols = cells.shape
    with open(path, "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {xll}\nyllcorner {yll}\ncellsize {cell}\n")
        if nodata is not None:
            f.write(f"NODATA_value {nodata}\n")
        np.savetxt(f, cells, fmt="%d")


def source_cells():
    # Row 0 is the northern row, as the file holds it.
    r, c = np.mgrid[0:NR, 0:NC]
    cells = (c * 37 + r * 101) % 2000 - 500
    cells[2, 3] = NODATA
    cells[7, 10] = NODATA
    return cells


def probes(path, points):
    text = "".join(f"{c} {r}\n" for c, r in points)
    values = run(["gdallocationinfo", "-valonly", path], text).split()
    return [(c, r, float(v)) for (c, r), v in zip(points, values)]


def raw_cells(folder, src, ot, stem):
    out = os.path.join(folder, stem + ".bil")
    run(["gdal_translate", "-q", "-of", "EHdr", "-ot", ot, src, out])
    hdr = open(os.path.join(folder, stem + ".hdr")).read().upper()
    dtype = np.dtype("<f4" if ot == "Float32" else "<i2")
    if "BYTEORDER      M" in hdr or "BYTEORDER M" in hdr:
        dtype = dtype.newbyteorder(">")
    cells = np.fromfile(out, dtype=dtype).reshape(NR, NC)
    for ext in (".bil", ".hdr", ".prj", ".stx", ".bil.aux.xml"):
        p = os.path.join(folder, stem + ext)
        if os.path.exists(p):
            os.remove(p)
    return cells


def main(folder):
    refs = []
    src = os.path.join(folder, "src.asc")
    cells = source_cells()
    write_asc(src, cells, WEST, SOUTH, CELL, NODATA)
    run(["gdal_translate", "-q", "-of", "AAIGrid", src, os.path.join(folder, "deg.asc")])
    points = [(0, 0), (12, 0), (0, 10), (12, 10), (3, 2), (10, 7), (5, 5), (7, 1)]
    for c, r, v in probes(src, points):
        refs.append(f"probe src {c} {r} {v}")

    # Without a NODATA line (and with zeros among the cells).
    src0 = os.path.join(folder, "src0.asc")
    write_asc(src0, np.where(cells == NODATA, 0, cells), WEST, SOUTH, CELL)
    run(["gdal_translate", "-q", "-of", "AAIGrid", src0, os.path.join(folder, "nonodata.asc")])
    for c, r, v in probes(src0, points):
        refs.append(f"probe src0 {c} {r} {v}")

    for c0, r0, w, h in [(0, 0, NC, NR), (2, 3, 5, 4), (8, 6, 5, 5)]:
        out = os.path.join(folder, "crop.asc")
        run(["gdal_translate", "-q", "-of", "AAIGrid", "-srcwin", str(c0), str(r0), str(w), str(h), src, out])
        lines = open(out).read().split("\n")
        values = " ".join(" ".join(l.split()) for l in lines[6:] if l.strip())
        refs.append(f"crop {c0} {r0} {w} {h} {values}")

    # Metres: 12 x 100 cells of 50 m.
    rm, cm = np.mgrid[0:100, 0:12]
    src_m = os.path.join(folder, "src_m.asc")
    write_asc(src_m, cm * 3 + rm, 1000, -2000, 50, NODATA)
    run(["gdal_translate", "-q", "-of", "AAIGrid", src_m, os.path.join(folder, "m.asc")])
    tm = "+proj=tmerc +lon_0=135 +k=0.9996 +x_0=500 +ellps=WGS84 +units=m"
    px, py = map(float, run(["cs2cs", "-f", "%.6f", "+proj=lonlat", "+ellps=WGS84", "+to", tm], "135 36\n").split()[:2])
    corners = f"{1000 + px} {-2000 + py}\n{1000 + 11 * 50 + px} {-2000 + 99 * 50 + py}\n"
    lonlat = run(["cs2cs", "-f", "%.9f", tm, "+to", "+proj=lonlat", "+ellps=WGS84"], corners).split()
    refs.append(f"mbox {lonlat[0]} {lonlat[1]} {lonlat[3]} {lonlat[4]}")

    # SRTM tiles: cell centres on the degree lines.
    r1, c1 = np.mgrid[0:1201, 0:1201]
    for name, lon, lat in [("N35E139", 139, 35), ("S01W078", -78, -1)]:
        s = os.path.join(folder, name + "_src.asc")
        tile = (c1 * 7 + r1 * 3) % 4000 - 100
        tile[600, 600] = -32768
        write_asc(s, tile, lon - 0.5 / 1200, lat - 0.5 / 1200, 1.0 / 1200)
        run(["gdal_translate", "-q", "-of", "SRTMHGT", "-ot", "Int16", "-a_srs", "EPSG:4326", s,
             os.path.join(folder, name + ".hgt")])
        for c, r, v in probes(s, [(0, 0), (1200, 0), (0, 1200), (1200, 1200), (600, 600), (17, 1100)]):
            refs.append(f"probe {name} {c} {r} {v}")
        os.remove(s)

    # Float grid and GTOPO30 tile: EHdr raw cells behind the header lines the readers take.
    floats = raw_cells(folder, src, "Float32", "f32")
    shorts = raw_cells(folder, src, "Int16", "i16")
    for stem, hdr_name, order, data in [("flt_le", "flt_le.hdr", "<", floats), ("flt_be", "flt_be.HDR", ">", floats)]:
        data.astype(order + "f4").tofile(os.path.join(folder, stem + ".flt"))
        with open(os.path.join(folder, hdr_name), "w") as f:
            f.write(f"ncols {NC}\nnrows {NR}\nxllcenter {WEST + CELL / 2}\nyllcenter {SOUTH + CELL / 2}\n"
                    f"cellsize {CELL}\nNODATA_value {NODATA}\n"
                    f"byteorder {'LSBFIRST' if order == '<' else 'MSBFIRST'}\n"
                    f"nbits 32\nMIN_VALUE -500\nMAX_VALUE 1499\n")
    for stem, order in [("gt_be", ">"), ("gt_le", "<")]:
        shorts.astype(order + "i2").tofile(os.path.join(folder, stem + ".dem"))
        with open(os.path.join(folder, stem + ".hdr"), "w") as f:
            f.write(f"BYTEORDER      {'M' if order == '>' else 'I'}\nLAYOUT       BIL\nNROWS         {NR}\n"
                    f"NCOLS         {NC}\nNBANDS        1\nNBITS         16\nBANDROWBYTES         {2 * NC}\n"
                    f"TOTALROWBYTES        {2 * NC}\nBANDGAPBYTES         0\nNODATA        {NODATA}\n"
                    f"ULXMAP        {WEST + CELL / 2}\nULYMAP        {SOUTH + NR * CELL - CELL / 2}\n"
                    f"XDIM          {CELL}\nYDIM          {CELL}\n")
    east, north = WEST + NC * CELL, SOUTH + NR * CELL
    with open(os.path.join(folder, "grid_short.grd"), "wb") as f:
        f.write(np.array([NC, NR], "<i4").tobytes() + np.array([WEST, east, SOUTH, north], "<f4").tobytes())
        f.write(shorts[::-1].astype("<i2").tobytes())
    shorts.astype(">i2").tofile(os.path.join(folder, "pds.img"))
    with open(os.path.join(folder, "pds.lbl"), "w") as f:
        f.write(f"/* synthetic label */\nLINE_LAST_PIXEL = {NR}\nSAMPLE_LAST_PIXEL = {NC}\n"
                f"MINIMUM_LATITUDE = {SOUTH}\nMAXIMUM_LATITUDE = {north}\n"
                f"WESTERNMOST_LONGITUDE = {WEST}\nEASTERNMOST_LONGITUDE = {east}\nEND\n")

    with open(os.path.join(folder, "refs.txt"), "w") as f:
        f.write("\n".join(refs) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
