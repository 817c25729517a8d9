#!/usr/bin/env python3
"""Writes <file>.ref.txt beside binary SAC files, read with numpy from the published layout alone (no
project code): one line "TRACE NET.STA.LOC.CHA start=<UTC, 6 decimals> delta=<%.9g> samples=<n>
sum=<%.17g>" (start = reference time + b; sum of the samples in double, in file order), then the
samples (%.9g), one per line.

Usage: /usr/bin/python3 tests/tools/sac_reference.py tests/data/sac/test.sac ...
"""
import datetime
import sys

import numpy as np


def text(header, offset, width):
    raw = header[offset:offset + width].split(b"\0")[0]
    return raw.decode("latin-1").rstrip()


def reference(path):
    data = open(path, "rb").read()
    header = data[:632]
    # The version word (nvhdr, integer 7) is a small number in the file's own byte order.
    order = "<" if 0 < int(np.frombuffer(header, "<i4", 1, 304)[0]) < 20 else ">"
    floats = np.frombuffer(header, order + "f4", 70, 0)
    ints = np.frombuffer(header, order + "i4", 40, 280)
    npts = int(ints[9])
    samples = np.frombuffer(data, order + "f4", npts, 632).astype(np.float64)
    year, jday, hour, minute, second, msec = (int(v) for v in ints[:6])
    start = datetime.datetime(year, 1, 1) + datetime.timedelta(
        days=jday - 1, hours=hour, minutes=minute, seconds=second, milliseconds=msec)
    start += datetime.timedelta(seconds=float(floats[5]))
    total = 0.0
    for v in samples:
        total += float(v)
    name = ".".join(text(header, o, 8) for o in (600 + 8, 440, 440 + 24, 600))
    lines = ["TRACE %s start=%s delta=%.9g samples=%d sum=%.17g" % (
        name, start.strftime("%Y-%m-%dT%H:%M:%S.%f"), float(floats[0]), npts, total)]
    lines += ["%.9g" % v for v in samples]
    return "\n".join(lines) + "\n"


for p in sys.argv[1:]:
    with open(p + ".ref.txt", "w") as out:
        out.write(reference(p))
