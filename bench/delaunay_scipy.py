#!/usr/bin/python3
"""The scipy.spatial.Delaunay run that bench_delaunay times against QZ_Geometry::Triangulate.

    /usr/bin/python3 bench/delaunay_scipy.py points.bin

points.bin: n x 2 little-endian doubles. Prints "seconds <t>" and "triangles <count>".
"""
import sys
import time

import numpy as np
from scipy.spatial import Delaunay

pts = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 2)
start = time.perf_counter()
tri = Delaunay(pts)
seconds = time.perf_counter() - start
print("seconds", seconds)
print("triangles", len(tri.simplices))
