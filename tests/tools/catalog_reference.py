#!/usr/bin/python3
"""Catalogue fixtures and their reference values.

    /usr/bin/python3 tests/tools/catalog_reference.py

Writes the layout fixtures under tests/data/catalog/ (text lines placed column by column, the binary
".equ" file with struct in little-endian order) and prints the dates that the tests expect, worked out
with Python's datetime: second normalisation, time-zone and time-correction shifts, relative layouts.
The printed numbers are pasted into tests/seismicity/catalog_test.cpp.
"""
import math
import os
import struct
from datetime import datetime, timedelta

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "catalog")


def put(columns):
    """A line from (first column, text) pieces; the gaps are blanks."""
    line = []
    for col, text in columns:
        if len(line) < col:
            line.extend(" " * (col - len(line)))
        for i, ch in enumerate(text):
            if col + i < len(line):
                line[col + i] = ch
            else:
                line.append(ch)
    return "".join(line)


def write(name, lines):
    with open(os.path.join(OUT, name), "w", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


def show(title, dt):
    print(f"{title}: {dt.year} {dt.month} {dt.day} {dt.hour} {dt.minute} {dt.second + dt.microsecond / 1e6:.6f}")


os.makedirs(OUT, exist_ok=True)

# ---- layouts chosen by the first line
write("pde.txt", ["PDE listing", "PDE   2001 02 03 0405 06.70 35.500 139.250 10.0 4.5"])
write("usgs.txt", ["U.  S.  G E O L O G I C A L   S U R V E Y", "      2001 02 03 0405 06.70 35.500 139.250 10.0 4.5"])
write("iso.txt", ["time,latitude,longitude,depth,mag,magType", "2001-02-03T04:05:06.700Z,35.5,139.25,10,4.5,mb"])
write("slash.txt", ["#YYY/MM/DD HH:mm:SS.ss ET MAG", "2001/02/03 04:05:06.70 ET 4.5  35.500 139.250 10.0"])
write("anss.txt", ["ANSS composite", "2001/02/03 04:05:06.70  35.5000  139.2500  10.00  4.50 ML"])
write("zmap.txt", ["ZMAP columns", "139.25 35.5 2001 2 3 4.5 10.0 4 5"])
write("mseis.txt", ["M.SEIS lo=140.0 la=36.0 X=100 Y=200 Z=50",
                    "1\t2001/02/03\t04:05.5\t7\t1000\t2000\t-300\t0\t1.5\t0\t0\t0"])
write("mseis_h.txt", ["M.SEIS lo=140.0 la=36.0 X=100 Y=200 H=50",
                      "1\t2001/02/03\t04:05.5\t7\t1000\t2000\t-300\t0\t1.5\t0\t0\t0"])
# ---- layouts chosen by the name
write("CSI_list.txt", ["CSI list", "2001/02/03,04:05:06.70,35.5,139.25,10.0,4.5",
                       "2001/02/03 05:05:06.70 35.6 139.35 11.0 4.6"])
write("Hi-net_list.txt", ["2001-02-03 04:05:06.70 0.10 35.5000 1.2 139.2500 1.5 10.0 2.0 4.5"])
write("SCSN_list.txt", [put([(0, "2001 02 03 04 05 06.70 35"), (27, "30.00"), (33, "-117 15.00 L 3.20 12.5")])])
write("SCEC_DC_list.txt", [put([(0, "2001/02/03 04:05:06.70"), (28, "4.50"), (36, "35.500 -117.250 12.5")])])
write("grow_list.txt", ["2001 2 3 4 5 6.7 1 35.5 139.25 10.0 4.5 0 0 0 3 0 0 0.1 0.2 0.3 0.4 0.5",
                        "2001 2 3 5 5 6.7 35.6 139.35 11.0 4.6 rr: 0.5 0.6 0.7 ls=2"])
write("run_AE_.txt", ["AE run", "X=10 Y=20 Z=5", "START_TIME: 2001/02/03 04:05:06",
                      "50.0\t1.0\t2.0\t0.5\t-1.5\t200"])
write("demo_PS0_.txt", ["PSDATA01 demo", "title", "START_TIME: 2001/02/03 00:00:00", "SAMPLES 1",
                        "1.25 35.5 139.25 10.0 4.5"])
write("sample.loc", ["1 35.5 139.25 10.0 0 0 0 0.1 0.2 0.3 2001 2 3 4 5 6.7 4.5",
                     "2 35.6 139.35 11.0 0.1 0.2 0.3 2001 2 3 5 5 6.7 4.6",
                     "3 35.7 139.45 12.0 0 0 0 0.1 0.2"])
write("omoDD.loc", ["1 35.5 139.25 10.0 2001 2 3 4 5 6.7 4.5"])
write("omoDD_la_loD.loc", ["1 139.25 35.5 10.0 2001 2 3 4 5 6.7 4.5"])

# ---- the general layout, one line of each shape
fixed = lambda mag: put([(0, "J2001020304050670"), (21, " 35"), (24, "3000"), (32, " 139"), (36, "1500"),
                         (44, " 1000"), (52, mag)])
general = [
    "catalogue of the general layout",
    fixed("45"),
    fixed("A5"),
    fixed(" 9"),
    fixed("  ") + "x",
    "2001\t2\t3\t4\t5\t6.7\t35.5\t139.25\t10.0\t4.5\t0.1\t0.2\t0.3",
    "2001 2 3 4 5 6.7 35.5 139.25 10.0",
    "2001 02 03 04 05 06.7 35.5 139.25 10.0 4.5 1 2 3 4 5 0.1 0.2 0.3 ev.sacs",
    "2001 02 03 04 05 06.7 35.5 ev.sacs",
    put([(0, "20010203040506"), (15, "35.500"), (21, "139.250"), (28, " 4.5"), (32, " 10.0")]),
    "20010203 0405 06.7 35 30.00 139 15.00 10.0 M4.5",
    "20010203 0405 06.7 35 30.00 139 15.00 M4.5",
    "2001-02-03T04:05:06.789Z 35.5 139.25 10.0 4.5",
    "2001-02-03T04:05:06.789Z 35.5",
    put([(0, "2001/02/03 04:05:06.70"), (22, " 35.5S"), (28, " 139.25W"), (36, " 10.0  4.5")]),
    "2001/02/03 04:05:06.70 35.5 139.25 10.0 M=4.5",
    put([(0, "2001/02/03 04:05:06.70 35.5 139.25 10.0 x"), (44, "4.5")]),
    "2001/02/03 04:05:06.70 35.5 139.25 10.0 9.5",
    "2001\t2\t3\t4\t5\t6.7\t35.5\t139.25\t10.0\t4.5 Err: 0.1, 0.2, 0.3 Omg=2.5 Cls=4",
    "C 2001 2 3 4 5 6.7 35.5 139.25 10.0 4.5",
    "2001 12 31 23 59 60.0 35.5 190.0 10.0 4.5",
]
write("general.txt", general)
write("ddmm.txt", ["DD.MM angles", "2001/02/03 04:05:06.70 35.30 139.15 10.0 4.5"])

# ---- the binary catalogue
header = bytes(range(192))
records = [
    (2001, 2, 3, 4, 5, 450, 6.5, 10.0, 35.5, 139.25),
    (2001, 2, 3, 5, 6, -120, 7.25, 20.0, -33.25, 190.5),
    (2002, 12, 31, 23, 59, 75, 59.5, 0.5, 45.0, 5.0),
]
with open(os.path.join(OUT, "binary.equ"), "wb") as f:
    f.write(header)
    for r in records:
        f.write(struct.pack("<hBBBBhffdd", *r))
    f.write(b"\x01\x02\x03")  # a cut record at the end

# ---- dates
print("== second 60.0 carries")
show("2001-12-31 23:59:60.0", datetime(2001, 12, 31, 23, 59, 0) + timedelta(seconds=60.0))
print("== AE: start + 50 x 0.01 day")
show("AE", datetime(2001, 2, 3, 4, 5, 6) + timedelta(days=0.5))
print("== PS0: start + 1.25 day")
show("PS0", datetime(2001, 2, 3) + timedelta(days=1.25))
print("== time zone 13 h (out of range): local 2001-02-03 04:05:06.7 to UTC")
show("zone 13", datetime(2001, 2, 3, 4, 5, 6, 700000) - timedelta(hours=13))
print("== time zone 9 h and correction 0.5 h")
show("zone 9 + 0.5", datetime(2001, 2, 3, 4, 5, 6, 700000) - timedelta(hours=9) + timedelta(hours=0.5))

print("== M.SEIS, AE places")
print("mseis lat", repr(36.0 + (1000 + 200) * 8.998e-6), "lon",
      repr(140.0 + (2000 + 100) * 8.998e-6 / math.cos(math.radians(36.0))))
print("ae lat", repr(36.063201 + (2.0 * 1000 + 20) * 8.998e-6), "lon",
      repr(140.134156 + (1.0 * 1000 + 10) * 8.998e-6 / math.cos(math.radians(36.063201))))
print("== correction required: errorEast 1.5, errorNorth 1.2 at 35.5, 139.25")
lat, lon = 35.5, 139.25
print("shifted lon", repr(lon - 2 * 1.5 * 0.008998237050038488 / math.cos(math.radians(lat))),
      "lat", repr(lat - 2 * 1.2 * 0.008998237050038488))
