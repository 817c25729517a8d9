#include "maps/delaunay.h"

#include "core/numerics/planar_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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
        if (list.empty())
            list.reserve(8); // the usual degree, allocated in insertion order
        const auto it = std::lower_bound(list.begin(), list.end(), std::pair<int, int>(b, -1));
        if (it != list.end() && it->first == b) {
            it->second = c;
        } else {
            list.insert(it, {b, c});
        }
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

// The position along a Hilbert curve over a 2^16 x 2^16 grid.
std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y) {
    std::uint64_t d = 0;
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        d += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 65535 - x; // only the lower bits matter from here on
                y = 65535 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// The points in Hilbert order, so that each walk starting at the point inserted before takes a few
// steps; a point equal to one of lower index is left out, as insertion in input order would do.
std::vector<int> InsertionOrder(const std::vector<GeometryPoint>& points, int n, double xmin, double xmax,
                                double ymin, double ymax) {
    std::vector<int> byPosition(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        byPosition[static_cast<std::size_t>(i)] = i;
    const auto at = [&](int i) -> const QZ_Vector2D& { return points[static_cast<std::size_t>(i)].position; };
    std::sort(byPosition.begin(), byPosition.end(), [&](int a, int b) {
        const QZ_Vector2D &p = at(a), &q = at(b);
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : a < b;
    });
    std::vector<char> repeated(static_cast<std::size_t>(n), 0);
    for (std::size_t k = 1; k < byPosition.size(); ++k) {
        const QZ_Vector2D &p = at(byPosition[k - 1]), &q = at(byPosition[k]);
        if (p.x == q.x && p.y == q.y)
            repeated[static_cast<std::size_t>(byPosition[k])] = 1;
    }
    const double sx = 65535.0 / std::max(xmax - xmin, 1e-300), sy = 65535.0 / std::max(ymax - ymin, 1e-300);
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (repeated[static_cast<std::size_t>(i)])
            continue;
        const double gx = std::clamp((at(i).x - xmin) * sx, 0.0, 65535.0);
        const double gy = std::clamp((at(i).y - ymin) * sy, 0.0, 65535.0);
        keyed.emplace_back(HilbertKey(static_cast<std::uint32_t>(gx), static_cast<std::uint32_t>(gy)), i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto& [key, i] : keyed)
        order.push_back(i);
    return order;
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
    const auto dropEnclosing = [&] { points.resize(static_cast<std::size_t>(n)); };

    // The triangulation works on insertion ranks, so that neighbours lie near in memory; id maps a
    // rank back to the point's index.
    std::vector<int> id = InsertionOrder(points, n, xmin, xmax, ymin, ymax);
    const int m = static_cast<int>(id.size());
    for (int e = 0; e < 3; ++e)
        id.push_back(n + e);
    std::vector<QZ_Vector2D> Q(id.size());
    for (std::size_t r = 0; r < id.size(); ++r)
        Q[r] = points[static_cast<std::size_t>(id[r])].position;
    const auto P = [&](int r) -> const QZ_Vector2D& { return Q[static_cast<std::size_t>(r)]; };
    DirectedEdges E(static_cast<std::size_t>(m) + 3);
    E.Triangle(m, m + 1, m + 2);

    std::vector<std::pair<int, int>> stack;
    for (int X = 0; X < m; ++X) {
        // The walk keeps X left of (or on) a->b and starts beside the point inserted before.
        int a = m, b = m + 1, c = -1;
        if (X > 0) {
            a = X - 1, b = E.From(X - 1).front().first;
            if (Orient2D(P(a), P(b), P(X)) != 1)
                std::swap(a, b);
        }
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

    // Back to point indices. Each triangle is keyed once, from its smallest vertex i as (k, i, j), and
    // each edge listed from the first triangle in key order holding it; the containers are filled in
    // key order, so every insertion lands at the end.
    const auto keyOf = [](int a, int b, int c) {
        const int low = std::min({a, b, c});
        return low == a ? std::array<int, 3>{c, a, b}
                        : low == b ? std::array<int, 3>{a, b, c} : std::array<int, 3>{b, c, a};
    };
    const auto triangle = [&](int i, int j, int k, int ri, int rj, int rk) {
        GeometryTriangle t;
        t.index[0] = i, t.index[1] = j, t.index[2] = k;
        t.p[0] = P(ri), t.p[1] = P(rj), t.p[2] = P(rk);
        return t;
    };
    const QZ_Vector2D c0((xmin + xmax) / 2, (ymin + ymax) / 2);
    double result = 100000;
    std::vector<std::pair<GeometryTriangle, float>> keyed;
    keyed.reserve(2 * static_cast<std::size_t>(m));
    std::vector<std::pair<std::pair<int, int>, double>> kept;
    kept.reserve(3 * static_cast<std::size_t>(m));
    struct Neighbour {
        int j, k, rj, rk;
    };
    std::vector<Neighbour> around;
    for (int r = 0; r < m; ++r) {
        const int i = id[static_cast<std::size_t>(r)];
        around.clear();
        for (const auto& [rj, rk] : E.From(r))
            if (rj < m && rk < m)
                around.push_back({id[static_cast<std::size_t>(rj)], id[static_cast<std::size_t>(rk)], rj, rk});
        std::sort(around.begin(), around.end(), [](const Neighbour& u, const Neighbour& v) { return u.j < v.j; });
        const double direction = (P(r) - c0).AngleDeg();
        auto& fan = fans[static_cast<std::size_t>(i)];
        for (const auto& [j, k, rj, rk] : around) {
            const QZ_Vector2D centroid = (P(r) + P(rj) + P(rk)) / 3.0;
            double key = (centroid - P(r)).AngleDeg() - direction;
            if (key < 0)
                key += 360;
            fan.emplace(key, triangle(i, j, k, r, rj, rk));
            result = std::min(result, AngleAt(P(rj), P(r), P(rk)));
            if (i > j || i > k)
                continue;
            const std::array<int, 3> t{k, i, j};
            keyed.emplace_back(triangle(k, i, j, rk, r, rj), SmallestAngle(P(rk), P(r), P(rj)));
            const int ranks[3] = {rk, r, rj};
            for (int e = 0; e < 3; ++e) {
                const int ra = ranks[e], rb = ranks[(e + 1) % 3];
                const int across = E.Get(rb, ra);
                const int a = t[static_cast<std::size_t>(e)], b = t[static_cast<std::size_t>((e + 1) % 3)];
                if (across < 0 || across >= m || t < keyOf(b, a, id[static_cast<std::size_t>(across)]))
                    kept.push_back({{a, b}, (P(rb) - P(ra)).Length()});
            }
        }
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& u, const auto& v) { return TriangleLess()(u.first, v.first); });
    for (const auto& [t, angle] : keyed)
        triangles.emplace_hint(triangles.end(), t, angle);
    std::sort(kept.begin(), kept.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
    for (const auto& [e, length] : kept)
        edges.emplace_hint(edges.end(), e, length);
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
