#!/usr/bin/python3
"""Reference edges for the sweep Voronoi tests: scipy.spatial.Voronoi ridges (the bisector for two
sites) clipped with shapely to the sites' box enlarged by a thousandth and 0.01."""
import numpy as np
from scipy.spatial import Voronoi
from shapely.geometry import LineString, box

def clip_box(pts):
    pts = np.asarray(pts, float)
    x0, y0 = pts.min(axis=0)
    x1, y1 = pts.max(axis=0)
    dx, dy = (x1 - x0 + 0.01) / 1000, (y1 - y0 + 0.01) / 1000
    return box(x0 - dx, y0 - dy, x1 + dx, y1 + dy)

def ridges(pts):
    pts = np.asarray(pts, float)
    far = 1e4
    if len(pts) == 2:
        m = pts.mean(axis=0)
        t = pts[1] - pts[0]
        n = np.array([-t[1], t[0]]) / np.hypot(*t)
        yield m - far * n, m + far * n
        return
    vor = Voronoi(pts)
    centre = pts.mean(axis=0)
    for (p, q), (a, b) in zip(vor.ridge_points, vor.ridge_vertices):
        if a >= 0 and b >= 0:
            yield vor.vertices[a], vor.vertices[b]
            continue
        v = vor.vertices[b if a < 0 else a]
        t = pts[q] - pts[p]
        n = np.array([-t[1], t[0]]) / np.hypot(*t)
        mid = (pts[p] + pts[q]) / 2
        if np.dot(mid - centre, n) < 0:
            n = -n
        yield v, v + far * n

cases = {
    "three": [(0.0, 0.0), (1.0, 0.2), (0.3, 1.0)],
    "two": [(0.0, 0.0), (1.0, 0.5)],
    "equal_x": [(0.5, 0.0), (0.5, 1.0), (1.5, 0.4)],
    "level": [(0.0, 0.0), (0.0, 2.0), (1.0, 1.0), (2.0, 1.5)],
}
for name, pts in cases.items():
    b = clip_box(pts)
    print(name)
    for s, e in ridges(pts):
        c = LineString([tuple(s), tuple(e)]).intersection(b)
        if not c.is_empty:
            (ax, ay), (bx, by) = c.coords
            print("    {%.12g, %.12g, %.12g, %.12g}," % (ax, ay, bx, by))
