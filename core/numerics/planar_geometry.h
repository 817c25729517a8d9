#pragma once
// Planar geometry toolkit: predicates, intersections and polygon operations on points in the plane.
// Polygons are point lists in order, closed implicitly (the last vertex joins the first). All
// tolerances are absolute.

#include "core/vector3d.h"

#include <utility>
#include <vector>

QZ_Vector2D& operator-=(QZ_Vector2D& a, const QZ_Vector2D& b);
QZ_Vector2D& operator+=(QZ_Vector2D& a, const QZ_Vector2D& b);
QZ_Vector2D operator/(const QZ_Vector2D& a, double d);
// The factor is rounded to single precision before multiplying.
QZ_Vector2D operator*(float f, const QZ_Vector2D& a);

struct Circle2D {
    QZ_Vector2D centre{0.0, 0.0};
    double radius = 0.0;

    Circle2D() = default;
    Circle2D(const QZ_Vector2D& c, float r) : centre(c), radius(r) {}
};

struct Segment2D {
    QZ_Vector2D a, b;
};

// Circle through three points; collinear points give no finite circle.
Circle2D CircleThroughPoints(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c);
// 1 when c lies left of a->b, -1 right, 2 behind a, -2 beyond b, 0 on the segment.
int Orient2D(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c);
// True when d lies inside or on the circle through the counter-clockwise a, b, c.
bool InCircle(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c, const QZ_Vector2D& d);
int IsRightTurn(double x1, double y1, double x2, double y2, double x3, double y3);
int IsLeftTurn(double x1, double y1, double x2, double y2, double x3, double y3);
// 1 when (px, py) lies inside or on the triangle, else 0.
int PointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double px, double py);
// Lexicographic, x first, exact.
bool PointLess(const QZ_Vector2D& a, const QZ_Vector2D& b);
bool PointGreater(const QZ_Vector2D& a, const QZ_Vector2D& b);
void SortPoints(std::vector<QZ_Vector2D>& points, int lo, int hi);
void SortPoints(std::vector<QZ_Vector2D>& points);

bool LinesMeet(const Segment2D& p, const Segment2D& q);
bool SegmentCrossesLine(const Segment2D& p, const Segment2D& q);
bool PointOnLine(const Segment2D& s, const QZ_Vector2D& o);
bool SegmentsIntersect(const Segment2D& p, const Segment2D& q);
bool PointInDiametralCircle(const Segment2D& s, const QZ_Vector2D& o);
// 1 with the crossing point, -1 parallel, 0 collinear (the point is q.a).
int LineIntersection(const Segment2D& p, const Segment2D& q, QZ_Vector2D& out);
// Segments p-q and r-s; the point on p-q's line is written whenever the lines are not parallel.
bool SegmentIntersection(const QZ_Vector2D& p, const QZ_Vector2D& q, const QZ_Vector2D& r,
                         const QZ_Vector2D& s, QZ_Vector2D& out);
// Segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4); out (when given) receives the crossing.
int SegmentIntersectionXY(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4, std::pair<double, double>* out = nullptr);
int SegmentIntersectionV(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c,
                         const QZ_Vector2D& d, QZ_Vector2D& out);
// 1 when r lies on p-q within 0.01 segment lengths across it.
int PointNearSegment(const QZ_Vector2D& p, const QZ_Vector2D& q, const QZ_Vector2D& r);

// Twice the signed area, positive counter-clockwise.
double PolygonArea2(const std::vector<QZ_Vector2D>& polygon);
void PolygonCentroid(const std::vector<QZ_Vector2D>& polygon, QZ_Vector2D& out);
// Winding angle test: 1 inside, 0 on the boundary, -1 outside; fewer than three vertices: 1.
// The vertex-list form (model polygons) and the pair-list form (grid code) use different bands.
int PointInPolygon(const std::vector<QZ_Vector2D>& polygon, double x, double y);
int PointInPolygon(const std::vector<std::pair<double, double>>& polygon, double x, double y);
// Convex counter-clockwise polygon: 0 outside, 1 on the boundary, 2 inside.
int PointInConvexPolygon(const std::vector<QZ_Vector2D>& polygon, const QZ_Vector2D& x);
// 1 when no two non-adjacent edges intersect.
int IsSimplePolygon(const std::pair<double, double>* vertices, int count);
// Intersection of two convex counter-clockwise polygons.
std::vector<QZ_Vector2D> ConvexIntersect(const std::vector<QZ_Vector2D>& p,
                                         const std::vector<QZ_Vector2D>& q);
// The closest two points of at least two.
Segment2D ClosestPair(std::vector<QZ_Vector2D> points);
