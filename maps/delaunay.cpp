#include "maps/delaunay.h"

#include "maps/planar_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The directed edges a->b of the triangulation, each with the third vertex c of its counter-clockwise
// triangle a->b->c, held per start vertex and sorted by b. Degrees are small, so lookups stay cheap
// and memory grows with the edge count rather than with the square of the point count.
class DirectedEdges {
public:
    explicit DirectedEdges(std::size_t vertices) : out_(vertices) {}

    int Get(int a, int b) const {
        const auto& list = out_[static_cast<std::size_t>(a)];
        const auto it = std::lower_bound(list.begin(), list.end(), std::pair<int, int>(b, -1));
        return it != list.end() && it->first == b ? it->second : -1;
    }
    void Set(int a, int b, int c) {
        auto& list = out_[static_cast<std::size_t>(a)];
        const auto it = std::lower_bound(list.begin(), list.end(), std::pair<int, int>(b, -1));
        if (it != list.end() && it->first == b)
            it->second = c;
        else
            list.insert(it, {b, c});
    }
    void Remove(int a, int b) {
        auto& list = out_[static_cast<std::size_t>(a)];
        const auto it = std::lower_bound(list.begin(), list.end(), std::pair<int, int>(b, -1));
        if (it != list.end() && it->first == b)
            list.erase(it);
    }
    void Triangle(int a, int b, int c) {
        Set(a, b, c);
        Set(b, c, a);
        Set(c, a, b);
    }
    // (neighbour, third vertex) in ascending neighbour order.
    const std::vector<std::pair<int, int>>& From(int a) const { return out_[static_cast<std::size_t>(a)]; }

private:
    std::vector<std::vector<std::pair<int, int>>> out_;
};

double AngleAt(const QZ_Vector2D& at, const QZ_Vector2D& u, const QZ_Vector2D& v) {
    const QZ_Vector2D a = u - at, b = v - at;
    return std::acos(a.Dot(b) / (a.Length() * b.Length()));
}

float SmallestAngle(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c) {
    return static_cast<float>(std::min({AngleAt(a, b, c), AngleAt(b, c, a), AngleAt(c, a, b)}));
}

QZ_Vector2D Unit(const QZ_Vector2D& v) {
    const double l = v.Length();
    return l > 0 ? QZ_Vector2D(v.x / l, v.y / l) : QZ_Vector2D(0, 0);
}

// The part of a convex counter-clockwise polygon at least as near to a as to b.
std::vector<QZ_Vector2D> NearerHalf(const std::vector<QZ_Vector2D>& poly, const QZ_Vector2D& a,
                                    const QZ_Vector2D& b) {
    const QZ_Vector2D d = b - a, m = (a + b) * 0.5;
    std::vector<QZ_Vector2D> out;
    const std::size_t n = poly.size();
    for (std::size_t k = 0; k < n; ++k) {
        const QZ_Vector2D& p = poly[k];
        const QZ_Vector2D& q = poly[(k + 1) % n];
        const double sp = (p - m).Dot(d), sq = (q - m).Dot(d);
        if (sp <= 0)
            out.push_back(p);
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0))
            out.push_back(p + (q - p) * (sp / (sp - sq)));
    }
    return out;
}

// The Voronoi cell of point i inside the clip polygon: the clip cut by the bisectors to the point's
// Delaunay neighbours. It is the polygon of the circumcentres around the point, clipped, without
// building that polygon: near the hull the circumcentres lie far out or on top of each other
// (cocircular points), and a fan that lost its outer triangles to the enclosing points has a gap that
// no closing of the polygon gets right.
std::vector<QZ_Vector2D> CellOfPoint(const std::vector<QZ_Vector2D>& clip,
                                     const std::vector<GeometryPoint>& points, int i,
                                     std::vector<int> neighbours) {
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    const QZ_Vector2D& pi = points[static_cast<std::size_t>(i)].position;
    std::vector<QZ_Vector2D> cell = clip;
    for (const int j : neighbours) {
        if (j == i)
            continue;
        cell = NearerHalf(cell, pi, points[static_cast<std::size_t>(j)].position);
        if (cell.size() < 3)
            return {};
    }
    return cell;
}

} // namespace

GeometryTriangle::GeometryTriangle(const std::vector<GeometryPoint>& points, int a, int b, int c) {
    const int idx[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        index[k] = idx[k];
        p[k] = points[static_cast<std::size_t>(idx[k])].position;
    }
}

bool TriangleLess::operator()(const GeometryTriangle& a, const GeometryTriangle& b) const {
    return std::lexicographical_compare(a.index, a.index + 3, b.index, b.index + 3);
}

bool TriangleEquals(const GeometryTriangle& a, const GeometryTriangle& b) {
    return std::equal(a.index, a.index + 3, b.index);
}

bool PointNear(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6;
}

bool CellEdgeEquals(const CellEdge& e, const CellEdge& f) {
    return PointNear(e.a, f.a) && PointNear(e.b, f.b);
}

bool CellEdgeLess::operator()(const CellEdge& e, const CellEdge& f) const {
    if (CellEdgeEquals(e, f))
        return false;
    if (PointNear(e.a, f.a))
        return PointLess(e.b, f.b);
    return PointLess(e.a, f.a);
}

QZ_Geometry::QZ_Geometry() = default;
QZ_Geometry::~QZ_Geometry() = default;

double QZ_Geometry::Triangulate() {
    const int n = static_cast<int>(points.size());
    fans.assign(static_cast<std::size_t>(n), {});
    triangles.clear();
    cellEdges.clear();
    edges.clear();

    xmin = ymin = 1e10;
    xmax = ymax = -1e10;
    for (const GeometryPoint& p : points) {
        xmin = std::min(xmin, p.position.x);
        xmax = std::max(xmax, p.position.x);
        ymin = std::min(ymin, p.position.y);
        ymax = std::max(ymax, p.position.y);
    }
    const double dx = (xmax - xmin + 0.01) / 1000, dy = (ymax - ymin + 0.01) / 1000;
    xmin -= dx;
    xmax += dx;
    ymin -= dy;
    ymax += dy;
    const double W = std::max(xmax - xmin, 10.0), H = std::max(ymax - ymin, 10.0);

    // The apex sits above the box centre, so that sets far from x = 0 lie inside too.
    points.emplace_back(QZ_Vector2D(xmin - 10 * W, ymin - 2 * H), 0, 0, 0, -1);
    points.emplace_back(QZ_Vector2D(xmax + 10 * W, ymin - 2 * H), 0, 0, 0, -1);
    points.emplace_back(QZ_Vector2D((xmin + xmax) / 2, ymax + 10 * H), 0, 0, 0, -1);
    DirectedEdges E(static_cast<std::size_t>(n) + 3);
    E.Triangle(n, n + 1, n + 2);
    auto P = [&](int i) -> const QZ_Vector2D& { return points[static_cast<std::size_t>(i)].position; };
    const auto dropEnclosing = [&] { points.resize(static_cast<std::size_t>(n)); };

    std::vector<std::pair<int, int>> stack;
    for (int X = 0; X < n; ++X) {
        int a = n, b = n + 1, c = -1;
        for (long steps = 0;; ++steps) {
            if (steps > 1000000) {
                dropEnclosing();
                return 0;
            }
            c = E.Get(a, b);
            if (Orient2D(P(a), P(c), P(X)) == 1)
                b = c;
            else if (Orient2D(P(b), P(c), P(X)) == -1)
                a = c;
            else
                break;
        }
        if ((P(X).x == P(a).x && P(X).y == P(a).y) || (P(X).x == P(b).x && P(X).y == P(b).y) ||
            (P(X).x == P(c).x && P(X).y == P(c).y))
            continue; // a duplicate point would make flat triangles
        stack.clear();
        const int oab = Orient2D(P(a), P(b), P(X)), obc = Orient2D(P(b), P(c), P(X)),
                  oca = Orient2D(P(c), P(a), P(X));
        if (oab == 1 && obc == 1 && oca == 1) {
            E.Triangle(a, b, X);
            E.Triangle(b, c, X);
            E.Triangle(c, a, X);
            stack = {{a, b}, {b, c}, {c, a}};
        } else {
            // X lies on the first edge failing the test: split the two triangles beside it.
            int u = a, v = b, w = c;
            if (oab == 1 && obc != 1) {
                u = b, v = c, w = a;
            } else if (oab == 1 && obc == 1) {
                u = c, v = a, w = b;
            }
            const int d = E.Get(v, u);
            E.Remove(u, v);
            E.Remove(v, u);
            E.Triangle(u, d, X);
            E.Triangle(d, v, X);
            E.Triangle(v, w, X);
            E.Triangle(w, u, X);
            stack = {{u, d}, {d, v}, {v, w}, {w, u}};
        }
        while (!stack.empty()) {
            const auto [J, K] = stack.back();
            stack.pop_back();
            const int M = E.Get(J, K), L = E.Get(K, J);
            if (M < 0 || L < 0)
                continue;
            if (InCircle(P(J), P(K), P(M), P(L))) {
                E.Remove(J, K);
                E.Remove(K, J);
                E.Triangle(J, L, X);
                E.Triangle(L, K, X);
                stack.emplace_back(J, L);
                stack.emplace_back(L, K);
            }
        }
    }

    const QZ_Vector2D c0((xmin + xmax) / 2, (ymin + ymax) / 2);
    double result = 100000;
    for (int i = 0; i < n; ++i) {
        const double r = (P(i) - c0).AngleDeg();
        for (const auto& [j, k] : E.From(i)) {
            if (j >= n || k >= n)
                continue;
            const GeometryTriangle T(points, i, j, k);
            const QZ_Vector2D centroid = (P(i) + P(j) + P(k)) / 3.0;
            double key = (centroid - P(i)).AngleDeg() - r;
            if (key < 0)
                key += 360;
            fans[static_cast<std::size_t>(i)].emplace(key, T);
            if (!triangles.count(T) && !triangles.count(GeometryTriangle(points, j, k, i)) &&
                !triangles.count(GeometryTriangle(points, k, i, j)))
                triangles.emplace(GeometryTriangle(points, k, i, j), SmallestAngle(P(k), P(i), P(j)));
            result = std::min(result, AngleAt(P(j), P(i), P(k)));
        }
    }
    for (const auto& [t, angle] : triangles) {
        for (int e = 0; e < 3; ++e) {
            const int a = t.index[e], b = t.index[(e + 1) % 3];
            if (!edges.count({a, b}) && !edges.count({b, a}))
                edges.emplace(std::pair<int, int>(a, b), (P(b) - P(a)).Length());
        }
    }
    dropEnclosing();
    return result;
}

int QZ_Geometry::BuildCells() {
    const int n = static_cast<int>(points.size());
    cells.assign(static_cast<std::size_t>(n), {});
    const std::vector<QZ_Vector2D> clip{QZ_Vector2D(xmin + 1e-5, ymin + 1e-5), QZ_Vector2D(xmax, ymin),
                                        QZ_Vector2D(xmax + 1e-5, ymax + 1e-5), QZ_Vector2D(xmin, ymax)};
    for (int i = 0; i < n && i < static_cast<int>(fans.size()); ++i) {
        const auto& fan = fans[static_cast<std::size_t>(i)];
        if (fan.empty())
            continue;
        const QZ_Vector2D& pi = points[static_cast<std::size_t>(i)].position;
        double sum = 0;
        std::vector<int> neighbours;
        for (const auto& [key, t] : fan) {
            sum += std::acos(Unit(t.p[1] - pi).Dot(Unit(t.p[2] - pi)));
            neighbours.push_back(t.index[1]);
            neighbours.push_back(t.index[2]);
        }
        // An open fan: the point is on the hull, or lost its outer triangles to circles reaching an
        // enclosing point.
        if (sum < 6.2831)
            points[static_cast<std::size_t>(i)].marker = -1;
        cells[static_cast<std::size_t>(i)] = CellOfPoint(clip, points, i, neighbours);
    }
    return n;
}

int QZ_Geometry::BuildCellEdges() {
    cellEdges.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& cell = cells[i];
        for (std::size_t k = 0; k < cell.size(); ++k) {
            const QZ_Vector2D& p = cell[k];
            const QZ_Vector2D& q = cell[(k + 1) % cell.size()];
            if ((q - p).Length() < 1e-8)
                continue;
            CellEdge e;
            e.a = p;
            e.b = q;
            if (cellEdges.count(e))
                continue;
            CellEdge r;
            r.a = q;
            r.b = p;
            const auto it = cellEdges.find(r);
            if (it != cellEdges.end()) {
                it->secondCell = static_cast<int>(i);
                continue;
            }
            e.firstCell = static_cast<int>(i);
            e.secondCell = -1;
            cellEdges.insert(e);
        }
    }
    return static_cast<int>(cellEdges.size());
}

void AddOrCancelTriangle(std::vector<std::pair<GeometryTriangle, bool>>& working, const GeometryTriangle& t) {
    const int* i = t.index;
    for (auto& [w, alive] : working) {
        const int* j = w.index;
        for (int r = 0; r < 3; ++r) {
            if (j[0] == i[r] && j[1] == i[(r + 1) % 3] && j[2] == i[(r + 2) % 3]) {
                alive = false;
                return;
            }
        }
    }
    working.emplace_back(t, true);
}

std::set<GeometryTriangle, TriangleLess>&
TriangulateBowyerWatson(std::set<GeometryTriangle, TriangleLess>& out, std::vector<GeometryPoint> points,
                        const float box[4]) {
    const double bxmax = box[0], bxmin = box[1], bymax = box[2], bymin = box[3];
    out.clear();
    const int n = static_cast<int>(points.size());
    const double W = std::max(bxmax - bxmin, 10.0), H = std::max(bymax - bymin, 10.0);
    // The apex above the box centre, as in QZ_Geometry::Triangulate.
    points.emplace_back(QZ_Vector2D(bxmin - 10 * W, bymin - 2 * H), 0, 0, 0, -1);
    points.emplace_back(QZ_Vector2D(bxmax + 12 * W, bymin - H), 0, 0, 0, -1);
    points.emplace_back(QZ_Vector2D((bxmin + bxmax) / 2, bymax + 10 * H), 0, 0, 0, -1);
    out.insert(GeometryTriangle(points, n, n + 1, n + 2));
    std::vector<std::pair<GeometryTriangle, bool>> working;
    for (int X = n - 1; X >= 0; --X) {
        working.clear();
        const QZ_Vector2D& px = points[static_cast<std::size_t>(X)].position;
        for (auto it = out.begin(); it != out.end();) {
            if (!InCircle(it->p[0], it->p[1], it->p[2], px)) {
                ++it;
                continue;
            }
            for (int e = 0; e < 3; ++e) {
                int a = it->index[e], b = it->index[(e + 1) % 3];
                if (Orient2D(points[static_cast<std::size_t>(a)].position,
                             points[static_cast<std::size_t>(b)].position, px) != 1)
                    std::swap(a, b);
                AddOrCancelTriangle(working, GeometryTriangle(points, a, b, X));
            }
            it = out.erase(it);
        }
        for (const auto& [t, alive] : working)
            if (alive)
                out.insert(t);
    }
    for (auto it = out.begin(); it != out.end();) {
        if (it->index[0] >= n || it->index[1] >= n || it->index[2] >= n)
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}
