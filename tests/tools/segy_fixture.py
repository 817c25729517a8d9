#!/usr/bin/python3
"""Writes the small SEG-Y fixtures of tests/data/segy with segyio (python3-segyio).

Each file holds 3 traces of 40 samples, sample j of trace i being (i + 1) * 100 + (j % 7) * 0.5 - 8
(integers for the integer codes: the value truncated), every value exact in each encoding.
Trace headers: interval 2000 us, year 2021, day 365, 23:59:59, source and receiver coordinates.

segyio 1.8 swaps 2-byte samples of little-endian files as 4-byte words, so the little-endian file
is written with IBM floats only.

usage: segy_fixture.py FOLDER
"""
import sys

import numpy as np
import segyio

CODES = {"ibm": 1, "int32": 2, "int16": 3, "ieee": 5}


def values(i, integer):
    v = np.array([(i + 1) * 100 + (j % 7) * 0.5 - 8 for j in range(40)], dtype=np.float32)
    return np.trunc(v) if integer else v


def write(path, code, endian):
    spec = segyio.spec()
    spec.format = code
    spec.samples = list(range(40))
    spec.tracecount = 3
    spec.endian = endian
    with segyio.create(path, spec) as f:
        f.bin.update({segyio.BinField.Interval: 2000, segyio.BinField.Samples: 40})
        for i in range(3):
            f.header[i] = {
                segyio.TraceField.TRACE_SAMPLE_COUNT: 40,
                segyio.TraceField.TRACE_SAMPLE_INTERVAL: 2000,
                segyio.TraceField.YearDataRecorded: 2021,
                segyio.TraceField.DayOfYear: 365,
                segyio.TraceField.HourOfDay: 23,
                segyio.TraceField.MinuteOfHour: 59,
                segyio.TraceField.SecondOfMinute: 59,
                segyio.TraceField.TimeBaseCode: 2,
                segyio.TraceField.ReceiverGroupElevation: 120 + i,
                segyio.TraceField.SourceSurfaceElevation: 300,
                segyio.TraceField.SourceDepth: 20,
                segyio.TraceField.SourceX: 1000,
                segyio.TraceField.SourceY: 2000,
                segyio.TraceField.GroupX: 1100 + 10 * i,
                segyio.TraceField.GroupY: 2100,
            }
            v = values(i, code in (2, 3))
            f.trace[i] = v.astype({2: np.int32, 3: np.int16}.get(code, np.float32))


def main():
    folder = sys.argv[1]
    for name, code in CODES.items():
        write(f"{folder}/{name}.sgy", code, "big")
    write(f"{folder}/ibm_little.sgy", 1, "little")


if __name__ == "__main__":
    main()
