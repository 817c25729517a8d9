#!/usr/bin/env python3
"""SAC set fixtures built from an outside SAC file (sac/NL.HGN.00.BHZ.le.SAC, written by mseed2sac).

A set is an int32 count followed by SAC records (632-byte header, npts float32 samples), little-endian.
The entries are the outside file's own header and samples; the N and E entries are that record with
another component name and derived samples. The rotation reference is computed here with numpy.

    python3 tests/tools/sacs_fixture.py tests/data/sac/NL.HGN.00.BHZ.le.SAC tests/data/sacs
"""
import os
import sys

import numpy as np


def entry(raw, kcmpnm, samples):
    header = bytearray(raw[:632])
    header[600:608] = kcmpnm.ljust(8).encode()
    return bytes(header) + np.asarray(samples, '<f4').tobytes()


def main(source, out):
    raw = open(source, 'rb').read()
    npts = int(np.frombuffer(raw[316:320], '<i4')[0])
    z = np.frombuffer(raw[632:632 + 4 * npts], '<f4').astype(np.float64)
    n = np.roll(z, 7) * 0.5
    e = -np.roll(z, 13) * 0.25
    zne = [entry(raw, 'BHZ', z), entry(raw, 'BHN', n), entry(raw, 'BHE', e)]
    with open(os.path.join(out, 'hgn_zne.sacs'), 'wb') as f:
        f.write(np.int32(3).astype('<i4').tobytes() + b''.join(zne))
    # A small set of two stations' entries from the outside file test.sac (ObsPy), for the sweeps.
    small = open(os.path.join(os.path.dirname(source), 'test.sac'), 'rb').read()
    count = int(np.frombuffer(small[316:320], '<i4')[0])
    other = bytearray(small[:632 + 4 * count])
    other[440:448] = b'STB     '
    with open(os.path.join(out, 'sta_two.sacs'), 'wb') as f:
        f.write(np.int32(2).astype('<i4').tobytes() + small[:632 + 4 * count] + bytes(other))
    az = float(np.frombuffer(raw[51 * 4:52 * 4], '<f4')[0])
    angle = np.radians(90.0 - az)
    c, s = np.cos(angle), np.sin(angle)
    first, second = z.astype(np.float32).astype(np.float64), n.astype(np.float32).astype(np.float64)
    rotated = np.stack([c * first + s * second, s * first - c * second]).astype('<f4')
    np.save(os.path.join(out, 'hgn_rotated.npy'), rotated)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
