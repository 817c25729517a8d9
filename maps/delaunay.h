#pragma once
// Delaunay triangulation and Voronoi cells of a planar point set. QZ_Geometry triangulates by
// incremental insertion with edge flips inside three added enclosing points, then derives the fan of
// triangles around every point (ordered by direction), the unique triangles and edges, the Voronoi
// cell of every point clipped to the points' box and the unique cell edges. TriangulateBowyerWatson
// builds the same triangulation by Bowyer-Watson insertion.
//
// Use: fill points, call Triangulate, then BuildCells and BuildCellEdges, read the containers.

#include "core/vector3d.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

struct GeometryPoint {
    QZ_Vector2D position;
    double value1 = 0, value2 = 0; // carried for the caller
    std::int32_t tag = 0;          // -1 on the enclosing points while they exist
    std::int16_t marker = 0;       // -1 on hull points after BuildCells

    GeometryPoint() = default;
    GeometryPoint(const QZ_Vector2D& p, double v1, double v2, double mark, std::int32_t t)
        : position(p), value1(v1), value2(v2), tag(t), marker(static_cast<std::int16_t>(mark)) {}
};

struct GeometryTriangle {
    QZ_Vector2D p[3];
    std::int32_t index[3] = {-1, -1, -1};

    GeometryTriangle() = default;
    GeometryTriangle(const std::vector<GeometryPoint>& points, int a, int b, int c);
};

// By the three indices, lexicographically.
struct TriangleLess {
    bool operator()(const GeometryTriangle& a, const GeometryTriangle& b) const;
};
bool TriangleEquals(const GeometryTriangle& a, const GeometryTriangle& b);

struct CellEdge {
    QZ_Vector2D a, b;
    int firstCell = -1;
    mutable int secondCell = -1; // the cell that listed the edge reversed
};

// Within 1e-6 in both coordinates.
bool PointNear(const QZ_Vector2D& a, const QZ_Vector2D& b);
bool CellEdgeEquals(const CellEdge& e, const CellEdge& f);
struct CellEdgeLess {
    bool operator()(const CellEdge& e, const CellEdge& f) const;
};

class QZ_Geometry {
public:
    QZ_Geometry();
    virtual ~QZ_Geometry();

    // The smallest interior angle (radians) of the triangles not touching an enclosing point; 100000
    // without any; 0 when point location fails. Points equal to one already inserted are left out of
    // the triangulation (no fan).
    double Triangulate();
    // The number of points; a Voronoi cell per point clipped to the box, hull markers set.
    int BuildCells();
    // The number of unique cell edges.
    int BuildCellEdges();

    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::vector<GeometryPoint> points;
    // Per point: key the direction in degrees [0, 360) relative to the point's direction from the box
    // centre, value the triangle.
    std::vector<std::map<double, GeometryTriangle>> fans;
    std::vector<std::vector<QZ_Vector2D>> cells;
    std::map<GeometryTriangle, float, TriangleLess> triangles; // with the smallest angle, radians
    std::set<CellEdge, CellEdgeLess> cellEdges;
    std::map<std::pair<int, int>, double> edges;
};

// Bowyer-Watson triangulation of the points inside the box (xmax, xmin, ymax, ymin); out is filled and
// returned.
std::set<GeometryTriangle, TriangleLess>&
TriangulateBowyerWatson(std::set<GeometryTriangle, TriangleLess>& out, std::vector<GeometryPoint> points,
                        const float box[4]);
// A triangle already present in the working set (also rotated) is cancelled, else added alive.
void AddOrCancelTriangle(std::vector<std::pair<GeometryTriangle, bool>>& working, const GeometryTriangle& t);
