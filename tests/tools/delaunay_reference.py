#!/usr/bin/python3
"""Reference triangles and clipped Voronoi cell areas for the triangulation tests
(scipy.spatial.Delaunay and Voronoi, shapely for the clipping)."""
import numpy as np
from scipy.spatial import Delaunay, Voronoi
from shapely.geometry import Polygon

rng = np.random.default_rng(4)
pts = np.round(rng.uniform(0, 1, (24, 2)), 4)
print("points", ", ".join("{%.4f, %.4f}" % (x, y) for x, y in pts))
tri = Delaunay(pts)
tris = sorted(tuple(sorted(t)) for t in tri.simplices.tolist())
print("triangles", len(tris), ", ".join("{%d, %d, %d}" % t for t in tris))



def clipped_cell_areas(pts):
    """The Voronoi cells of pts clipped to the cells' box and clip quadrilateral, and the clip's area."""
    xmin, xmax = pts[:, 0].min(), pts[:, 0].max()
    ymin, ymax = pts[:, 1].min(), pts[:, 1].max()
    dx, dy = (xmax - xmin + 0.01) / 1000, (ymax - ymin + 0.01) / 1000
    xmin, xmax, ymin, ymax = xmin - dx, xmax + dx, ymin - dy, ymax + dy
    clip = Polygon([(xmin + 1e-5, ymin + 1e-5), (xmax, ymin), (xmax + 1e-5, ymax + 1e-5), (xmin, ymax)])
    # far mirror sites close every region of the real sites
    far = np.array([[-100, -100], [100, -100], [100, 100], [-100, 100], [0.5, -100], [0.5, 100], [-100, 0.5],
                    [100, 0.5]])
    vor = Voronoi(np.vstack([pts, far]))
    areas = []
    for i in range(len(pts)):
        region = vor.regions[vor.point_region[i]]
        assert -1 not in region
        areas.append(Polygon(vor.vertices[region]).intersection(clip).area)
    return areas, clip.area


areas, box = clipped_cell_areas(pts)
print("cell areas", ", ".join("%.12g" % a for a in areas))
print("box area", box)

# Points near the top of the box below the hull edge between their neighbours: the triangles above
# them have circles reaching the enclosing points (five points left of a uniform set of 115 in the unit
# square, rounded to four places).
near_top = np.array([[0.6171, 0.9866], [0.1655, 0.9899], [0.958, 0.9865], [0.2669, 0.9888], [0.8549, 0.5529]])
areas, box = clipped_cell_areas(near_top)
print("near-top cell areas", ", ".join("%.12g" % a for a in areas))
print("near-top box area", box)

# A square grid: cocircular fours everywhere.
grid = np.array([[0.5 * i, 0.5 * j] for i in range(4) for j in range(4)])
areas, box = clipped_cell_areas(grid)
print("grid cell areas", ", ".join("%.12g" % a for a in areas))
print("grid box area", box)
