#!/usr/bin/env python3
"""Reference numbers of tests/maps/geo_proj_test.cpp and dem_test.cpp (map box, SetProjection).

Forward points come from PROJ's cs2cs (transverse Mercator +k=0.9996 +x_0=500 on WGS 84 and on
Bessel for the Tokyo datum, and +proj=laea +R=6367445). The projections under test round longitude
and latitude to float and turn degrees into radians with 0.0174532928 instead of pi/180, so every
input is first rounded to float and then stretched by 0.0174532928 / (pi/180) about the central
meridian (the origin for the Lambert projection): PROJ then sees the same radians, and what is left
is the truncation of the series (well below a millimetre inside a zone).

Inverse points start from plane coordinates whose scaled values are rounded to float as the projection
rounds them, and PROJ's inverse is turned into the projection's degrees.

Box extents walk the box edges exactly as the map box does (steps of 0.005 of the width, each point
rounded to float) and project the points with pyproj, relative to the projected box centre.

Run with Debian's python3 (python3-pyproj, proj-bin): /usr/bin/python3 tests/tools/geo_proj_reference.py
"""
import math
import struct
import subprocess

import pyproj

RATIO = 0.0174532928 / (math.pi / 180.0)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def zone_centre(lon):
    r = int(math.trunc(lon)) % 6 if lon >= 0 else -((-int(math.trunc(lon))) % 6)
    return lon + 3 - r


def tmerc_cases():
    # (label, ellipsoid, zone argument, constructor longitude, points)
    sets = [
        ("WGS 84", "+ellps=WGS84", -2, 139.7, [(139.7, 35.5), (141.7, 36.0), (143.2, 44.1), (138.9, -33.2)]),
        ("WGS 84", "+ellps=WGS84", -1, 135.25, [(135.25, 0.0), (134.0, 34.7), (136.9, 36.6)]),
        ("WGS 84", "+ellps=WGS84", 54, 140.0, [(141.0, 36.0), (140.0, 36.0), (143.5, 44.0), (138.2, 33.1)]),
        ("Tokyo", "+ellps=bessel", 53, 135.0, [(135.5, 35.0), (133.0, 34.0), (137.9, 36.2)]),
    ]
    print("// system, zone, constructor lon, lon, lat, x, y  (cs2cs +proj=tmerc +k=0.9996 +x_0=500)")
    for system, ellps, zone, lon, points in sets:
        cm = zone_centre(lon) if zone == -2 else lon if zone == -1 else 6 * zone - 183
        fed = [(cm + (f32(p[0]) - cm) * RATIO, f32(p[1]) * RATIO) for p in points]
        # cs2cs gets geographic input on the same ellipsoid as the projection.
        proj = "+proj=tmerc +lat_0=0 +lon_0=%.10f +k=0.9996 +x_0=500 +y_0=0 %s" % (cm, ellps)
        text = "".join("%.12f %.12f\n" % p for p in fed)
        out = subprocess.run(["cs2cs", "+proj=lonlat", ellps, "+to"] + proj.split() + ["-f", "%.4f"],
                             input=text, capture_output=True, text=True, check=True).stdout
        for p, line in zip(points, out.splitlines()):
            x, y = (float(v) for v in line.split()[:2])
            print('    {"%s", %d, %.2f, %.2f, %.2f, %.4f, %.4f},' % (system, zone, lon, p[0], p[1], x, y))


def tmerc_inverse_cases():
    """Plane points back to longitude and latitude. The projection divides by the scale and rounds to
    float before inverting, so PROJ is fed those rounded values times the scale; its degrees are then
    turned into the projection's own by the ratio of 57.29578 to 180 / pi about the central meridian."""
    k0 = 0.9996
    sets = [
        ("WGS 84", "+ellps=WGS84", 54, 141.0,
         [(500.0, 0.0), (150000.0, 4000000.0), (-250000.0, 3500000.0), (300000.0, -4500000.0),
          (100000.0, 7800000.0), (-600000.0, 5000000.0), (20000.0, 9900000.0)]),
        ("Tokyo", "+ellps=bessel", 53, 135.0, [(200000.0, 3900000.0), (-120000.0, 4300000.0)]),
    ]
    back = 57.29578 / (180.0 / math.pi)
    print("// system, zone, x, y, lon, lat  (cs2cs +proj=tmerc +k=0.9996 +x_0=500 inverse)")
    for system, ellps, zone, cm, points in sets:
        fed = [(500.0 + k0 * f32((x - 500.0) / k0), k0 * f32(y / k0)) for x, y in points]
        proj = "+proj=tmerc +lat_0=0 +lon_0=%.10f +k=0.9996 +x_0=500 +y_0=0 %s" % (cm, ellps)
        text = "".join("%.6f %.6f\n" % p for p in fed)
        out = subprocess.run(["cs2cs"] + proj.split() + ["+to", "+proj=lonlat", ellps, "-f", "%.12f"],
                             input=text, capture_output=True, text=True, check=True).stdout
        for (x, y), line in zip(points, out.splitlines()):
            lon, lat = (float(v) for v in line.split()[:2])
            print('    {"%s", %d, %.1f, %.1f, %.10f, %.10f},' %
                  (system, zone, x, y, cm + (lon - cm) * back, lat * back))


def laea_cases():
    lon0, lat0 = 140.0, 36.0
    points = [(141.0, 37.0), (139.2, 35.1), (150.0, 50.0), (100.0, 10.0), (140.0, 20.0)]
    # The origin latitude's sine and cosine use the same factor.
    lat0s = lat0 * RATIO
    fed = [(lon0 + (f32(p[0]) - lon0) * RATIO, f32(p[1]) * RATIO) for p in points]
    proj = "+proj=laea +lat_0=%.12f +lon_0=%.1f +R=6367445" % (lat0s, lon0)
    text = "".join("%.12f %.12f\n" % p for p in fed)
    out = subprocess.run(["cs2cs", "+proj=lonlat", "+R=6367445", "+to"] + proj.split() + ["-f", "%.4f"],
                         input=text, capture_output=True, text=True, check=True).stdout
    print("// lon, lat, x, y  (cs2cs +proj=laea +R=6367445, origin 140 36)")
    for p, line in zip(points, out.splitlines()):
        x, y = (float(v) for v in line.split()[:2])
        print("    {%.2f, %.2f, %.4f, %.4f}," % (p[0], p[1], x, y))


def walk_extent(tm, west, east, south, north, cx, cy):
    """The map box's edge walk; every point rounded to float and stretched; relative to (cx, cy)."""
    step = 0.005 * (east - west)
    xlo, xhi, ylo, yhi = 1e10, -1e10, 1e10, -1e10
    lat = north
    while lat > south:
        xlo = min(xlo, tm(west, lat)[0] - cx)
        xhi = max(xhi, tm(east, lat)[0] - cx)
        lat -= step
    lon = west
    while lon < east:
        yhi = max(yhi, tm(lon, north)[1] - cy)
        ylo = min(ylo, tm(lon, south)[1] - cy)
        lon += step
    return xhi - xlo, yhi - ylo, xlo, ylo


def box_cases():
    print("// zone -2 WGS 84 map boxes: west, east, south, north, x span, y span, x min, y min (pyproj)")
    boxes = [(139.0, 141.0, 35.0, 37.0), (100.0, 140.0, -10.0, 40.0), (-0.5, 0.5, 51.0, 52.0),
             (138.0, 139.0, 35.0, 36.0)]
    for west, east, south, north in boxes:
        clon, clat = (west + east) / 2, (south + north) / 2
        cm = zone_centre(clon)
        t = pyproj.Transformer.from_crs(
            "+proj=lonlat +ellps=WGS84",
            "+proj=tmerc +lat_0=0 +lon_0=%.10f +k=0.9996 +x_0=500 +y_0=0 +ellps=WGS84" % cm, always_xy=True)

        def tm(lon, lat):
            return t.transform(cm + (f32(lon) - cm) * RATIO, f32(lat) * RATIO)

        cx, cy = tm(clon, clat)
        xs, ys, x0, y0 = walk_extent(tm, west, east, south, north, cx, cy)
        print("    {%.1f, %.1f, %.1f, %.1f, %.4f, %.4f, %.4f, %.4f}," % (west, east, south, north, xs, ys, x0, y0))


if __name__ == "__main__":
    tmerc_cases()
    tmerc_inverse_cases()
    laea_cases()
    box_cases()
