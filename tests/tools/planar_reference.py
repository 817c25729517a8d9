#!/usr/bin/python3
"""Reference numbers for the planar geometry tests (shapely)."""
from shapely.geometry import Polygon, Point, LineString

concave = [(0, 0), (4, 0), (4, 3), (2, 1.5), (0, 3)]
poly = Polygon(concave)
print("concave area2", 2 * poly.area, "centroid", poly.centroid.x, poly.centroid.y)
for p in [(1, 1), (1, 2.25), (3, 0), (2, 2.5), (5, 1)]:
    pt = Point(p)
    print("point", p, "inside" if poly.contains(pt) else ("edge" if poly.touches(pt) else "outside"))

pent = [(1, 1), (6, 2), (7, 5), (3, 7), (0, 4)]
print("pentagon area2", 2 * Polygon(pent).area, "centroid", Polygon(pent).centroid.coords[0])

def show(name, a, b):
    r = Polygon(a).intersection(Polygon(b))
    print(name, r.area, list(r.exterior.coords) if not r.is_empty else [])

sq = lambda x, y, s: [(x, y), (x + s, y), (x + s, y + s), (x, y + s)]
show("overlap", sq(0, 0, 2), sq(1, 0.5, 2))
show("disjoint", sq(0, 0, 1), sq(3, 3, 1))
show("nested", sq(0, 0, 4), sq(1, 1, 1))
show("tri-square", [(0, -1), (3, 1.5), (-1, 2)], sq(0, 0, 2))

for s, t in [(((0, 0), (4, 4)), ((0, 4), (4, 0))), (((0, 0), (3, 1)), ((1, -2), (2, 5))),
             (((0, 0), (1, 0)), ((2, -1), (2, 1)))]:
    r = LineString(s).intersection(LineString(t))
    print("segments", s, t, r.wkt)
