/*
 * Answers questions about points, segments, circles and polygons in the plane, largely from the
 * signs of cross products. Some segment routines compare cross products with kEps directly, while
 * SegmentIntersectionXY and SegmentIntersectionV solve a 2x2 system through SolveSegments. The
 * larger operations build on these pieces: IsSimplePolygon tests pairs of edges, ConvexIntersect
 * walks two outlines with SegmentIntersection and falls back on PointInConvexPolygon, and
 * ClosestPair sweeps over points ordered by SortPoints. No state is kept between calls; results
 * come back by value or through output arguments.
 */
#include "core/numerics/planar_geometry.h"

#include "core/spline.h"

#include <cmath>

namespace {

// Compared with raw cross products, which grow with the lengths involved: two unit vectors count
// as parallel up to about 1e-8 radians, two vectors of length 1000 up to about 1e-14.
constexpr double kEps = 1e-8;

double Cross(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    return a.x * b.y - a.y * b.x;
}

double Dot(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    return a.x * b.x + a.y * b.y;
}

// s (b - a) + t (c - d) = c - a; 0 when singular or outside either segment.
int SolveSegments(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                  double* px, double* py) {
    const double m[4] = {bx - ax, cx - dx, by - ay, cy - dy};
    const double r[2] = {cx - ax, cy - ay};
    double st[2] = {0, 0};
    if (!Solve2x2(m, r, st))
        return 0;
    // Both ends count, so segments that just touch are reported. The output is written after this
    // check and keeps its old value on failure.
    if (st[0] < 0 || st[0] > 1 || st[1] < 0 || st[1] > 1)
        return 0;
    *px = ax + st[0] * (bx - ax);
    *py = ay + st[0] * (by - ay);
    return 1;
}

// A point on an edge makes that edge's angle difference +-pi, and which of the two atan2 gives
// depends on the edge's direction: such points are found first.
template <class Get> bool OnBoundary(int n, double x, double y, Get get) {
    for (int i = 0; i < n; ++i) {
        const auto [xi, yi] = get(i);
        const auto [xj, yj] = get((i + 1) % n);
        const double ex = xj - xi, ey = yj - yi, px = x - xi, py = y - yi;
        const double len2 = ex * ex + ey * ey;
        const double dot = ex * px + ey * py;
        // The cross product is the distance from the edge's line times the edge length, so the
        // tolerance is 1e-9 edge lengths: for length 10, len2 is 100 and the distance may be 1e-8.
        // The dot product keeps the match between the two ends.
        if (std::fabs(ex * py - ey * px) <= 1e-9 * len2 && dot >= 0 && dot <= len2)
            return true;
        if (px == 0 && py == 0)
            return true;
    }
    return false;
}

template <class Get> double WindingSum(int n, double x, double y, Get get) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const auto [xi, yi] = get(i);
        const auto [xj, yj] = get((i + 1) % n);
        double d = std::atan2(xj - x, yj - y) - std::atan2(xi - x, yi - y);
        // Brings a step across the cut of atan2 back to the short way round: from 3.0 to -3.0 the
        // raw difference is -6.0 and becomes 0.2832. Around the closed polygon the raw differences
        // cancel, so the sum is 6.2832 times the net number of these corrections.
        if (d < -3.1416)
            d += 6.2832;
        else if (d > 3.1416)
            d -= 6.2832;
        sum += d;
    }
    return std::fabs(sum);
}

} // namespace

QZ_Vector2D& operator-=(QZ_Vector2D& a, const QZ_Vector2D& b) {
    a.x -= b.x;
    a.y -= b.y;
    return a;
}

QZ_Vector2D& operator+=(QZ_Vector2D& a, const QZ_Vector2D& b) {
    a.x += b.x;
    a.y += b.y;
    return a;
}

QZ_Vector2D operator/(const QZ_Vector2D& a, double d) {
    return QZ_Vector2D(a.x / d, a.y / d);
}

QZ_Vector2D operator*(float f, const QZ_Vector2D& a) {
    const double g = f;
    return QZ_Vector2D(g * a.x, g * a.y);
}

Circle2D CircleThroughPoints(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c) {
    // Equal squared distances from the centre to a, b and c give two linear equations; u is their
    // determinant, and v and w are the right sides. For (0, 0), (2, 0) and (0, 2), u is 8 and v
    // and w are 4, so the centre is (1, 1).
    const double u = 2.0 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    const double v = b.x * b.x - a.x * a.x + b.y * b.y - a.y * a.y;
    const double w = c.x * c.x - a.x * a.x + c.y * c.y - a.y * a.y;
    Circle2D circle;
    circle.centre =
        QZ_Vector2D(((c.y - a.y) * v + (a.y - b.y) * w) / u, ((a.x - c.x) * v + (b.x - a.x) * w) / u);
    // Set as a member because the two-argument constructor would round the radius to float.
    circle.radius = (a - circle.centre).Length();
    return circle;
}

int Orient2D(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c) {
    const QZ_Vector2D bb = b - a, cc = c - a;
    const double cr = Cross(bb, cc);
    if (cr > 0)
        return 1;
    if (cr < 0)
        return -1;
    // From here on c is on the line through a and b. For a = (0, 0) and b = (2, 0), c = (-1, 0)
    // has dot product -2 and gives 2, while c = (3, 0) has squared length 9 against 4 and gives
    // -2.
    if (Dot(bb, cc) < 0)
        return 2;
    if (cc.LengthSquared() > bb.LengthSquared())
        return -2;
    return 0;
}

bool InCircle(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c, const QZ_Vector2D& d) {
    // With d moved to the origin, the in-circle determinant becomes three products of a squared
    // length and a cross product. Clockwise a, b, c would flip its sign. For (1, 0), (0, 1), (-1,
    // 0) and d = (0, 0) the products are 1, 0 and 1.
    const QZ_Vector2D A = a - d, B = b - d, C = c - d;
    const double t1 = A.LengthSquared() * Cross(B, C);
    const double t2 = B.LengthSquared() * Cross(C, A);
    const double t3 = C.LengthSquared() * Cross(A, B);
    return t1 + t2 + t3 >= 0;
}

int IsRightTurn(double x1, double y1, double x2, double y2, double x3, double y3) {
    return (y2 - y1) * (x3 - x2) > (x2 - x1) * (y3 - y2) ? 1 : 0;
}

int IsLeftTurn(double x1, double y1, double x2, double y2, double x3, double y3) {
    return (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1) > 0 ? 1 : 0;
}

int PointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double px, double py) {
    const double xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
    for (int e = 0; e < 3; ++e) {
        const int i = e, j = (e + 1) % 3, k = (e + 2) % 3;
        const double ex = xs[j] - xs[i], ey = ys[j] - ys[i];
        // Side of edge i-j on which the third corner lies; sp is the same for the point. Comparing
        // the two signs makes the test work for either corner order, and a point on the edge's
        // line is not rejected.
        const double sk = ex * (ys[k] - ys[i]) - ey * (xs[k] - xs[i]);
        const double sp = ex * (py - ys[i]) - ey * (px - xs[i]);
        const double a = sk > 0 ? 1 : (sk < 0 ? -1 : 0);
        const double b = sp > 0 ? 1 : (sp < 0 ? -1 : 0);
        if (a * b < 0)
            return 0;
    }
    return 1;
}

bool PointLess(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    // Exact comparison keeps the order transitive, which the scans in SortPoints rely on; a
    // tolerance would break that.
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

bool PointGreater(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    return PointLess(b, a);
}

void SortPoints(std::vector<QZ_Vector2D>& p, int lo, int hi) {
    while (lo < hi) {
        // Copied, since the swaps below may move the pivot element to another index.
        const QZ_Vector2D pivot = p[static_cast<std::size_t>((lo + hi) / 2)];
        int i = lo, j = hi;
        while (i <= j) {
            // Stopping at points equal to the pivot keeps both scans inside lo..hi and splits runs
            // of duplicates evenly. Once the indices have crossed, lo..j holds nothing greater
            // than the pivot and i..hi nothing smaller.
            while (PointLess(p[static_cast<std::size_t>(i)], pivot))
                ++i;
            while (PointGreater(p[static_cast<std::size_t>(j)], pivot))
                --j;
            if (i <= j) {
                std::swap(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side, loop on the larger one.
        if (j - lo < hi - i) {
            // This call covers at most half of the range, so the recursion depth stays near log2
            // of the point count even with unlucky pivots.
            SortPoints(p, lo, j);
            lo = i;
        } else {
            SortPoints(p, i, hi);
            hi = j;
        }
    }
}

void SortPoints(std::vector<QZ_Vector2D>& points) {
    if (points.size() > 1)
        SortPoints(points, 0, static_cast<int>(points.size()) - 1);
}

bool LinesMeet(const Segment2D& p, const Segment2D& q) {
    const QZ_Vector2D d = p.b - p.a;
    if (std::fabs(Cross(d, q.b - q.a)) > kEps)
        return true;
    return std::fabs(Cross(d, q.a - p.a)) < kEps;
}

bool SegmentCrossesLine(const Segment2D& p, const Segment2D& q) {
    const QZ_Vector2D d = p.b - p.a;
    // p supplies the infinite line and q the segment. Opposite signs put q's ends on opposite
    // sides, and the margin also admits an end that touches the line.
    return Cross(d, q.a - p.a) * Cross(d, q.b - p.a) < kEps;
}

bool PointOnLine(const Segment2D& s, const QZ_Vector2D& o) {
    return std::fabs(Cross(s.a - o, s.b - o)) < kEps;
}

bool SegmentsIntersect(const Segment2D& p, const Segment2D& q) {
    // Two ends of q on the same side of p, or beyond the same end of it on one line, give a
    // positive product. Collinear ends beyond opposite ends give 2 * -2 = -4 and pass. The second
    // test catches a q that straddles p's line but misses p.
    if (Orient2D(p.a, p.b, q.a) * Orient2D(p.a, p.b, q.b) > 0)
        return false;
    if (Orient2D(q.a, q.b, p.a) * Orient2D(q.a, q.b, p.b) > 0)
        return false;
    return true;
}

bool PointInDiametralCircle(const Segment2D& s, const QZ_Vector2D& o) {
    // Equals twice the dot product of s.a - o and s.b - o, which is negative where the segment is
    // seen at more than a right angle. For (0, 0)-(2, 0) and o = (1, 0.5) it is 1.25 + 1.25 - 4 =
    // -1.5.
    return (s.a - o).LengthSquared() + (s.b - o).LengthSquared() - (s.b - s.a).LengthSquared() < kEps;
}

int LineIntersection(const Segment2D& p, const Segment2D& q, QZ_Vector2D& out) {
    const QZ_Vector2D d = p.b - p.a;
    const double x = Cross(d, q.b - q.a);
    const double y = Cross(d, p.b - q.a);
    // Tested before the parallel case, which would otherwise swallow coinciding lines.
    if (std::fabs(x) < kEps && std::fabs(y) < kEps) {
        out = q.a;
        return 0;
    }
    if (std::fabs(x) < kEps)
        return -1;
    // Position along q, not limited to 0..1 and rounded to single precision. For p = (0, 0)-(2, 0)
    // and q = (1, -1)-(1, 3), x is 8 and y is 2, so t is 0.25 and the point (1, 0).
    const double t = static_cast<float>(y / x);
    out = q.a + (q.b - q.a) * t;
    return 1;
}

bool SegmentIntersection(const QZ_Vector2D& p, const QZ_Vector2D& q, const QZ_Vector2D& r,
                         const QZ_Vector2D& s, QZ_Vector2D& out) {
    const double h = Cross(q - p, s - r);
    if (std::fabs(h) < kEps)
        return false;
    const double t = Cross(r - p, s - r) / h;
    // The rounding to float affects the point alone; the range tests below use t in double
    // precision.
    out = p + (q - p) * static_cast<double>(static_cast<float>(t));
    const double u = -Cross(p - r, q - p) / h;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

int SegmentIntersectionXY(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4, std::pair<double, double>* out) {
    // The second segment runs from (x3, y3) to (x4, y4): c = its start, d = its end.
    double px = 0, py = 0;
    if (!SolveSegments(x1, y1, x2, y2, x3, y3, x4, y4, &px, &py))
        return 0;
    if (out)
        *out = {px, py};
    return 1;
}

int SegmentIntersectionV(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c,
                         const QZ_Vector2D& d, QZ_Vector2D& out) {
    double px = 0, py = 0;
    if (!SolveSegments(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &px, &py))
        return 0;
    out = QZ_Vector2D(px, py);
    return 1;
}

int PointNearSegment(const QZ_Vector2D& p, const QZ_Vector2D& q, const QZ_Vector2D& r) {
    const QZ_Vector2D d = q - p;
    // The columns are d and d turned left by 90 degrees, so st[0] is the position along p-q and
    // st[1] the offset across it, both in units of its length. A segment of length 10 accepts an
    // offset up to 0.1.
    const double m[4] = {d.x, -d.y, d.y, d.x};
    const double rhs[2] = {r.x - p.x, r.y - p.y};
    double st[2] = {0, 0};
    if (!Solve2x2(m, rhs, st))
        return 0;
    return st[0] >= 0 && st[0] <= 1 && std::fabs(st[1]) <= 0.01 ? 1 : 0;
}

double PolygonArea2(const std::vector<QZ_Vector2D>& p) {
    const std::size_t n = p.size();
    if (n == 0)
        return 0;
    double sum = Cross(p[n - 1], p[0]);
    for (std::size_t i = 0; i + 1 < n; ++i)
        sum += Cross(p[i], p[i + 1]);
    return sum;
}

void PolygonCentroid(const std::vector<QZ_Vector2D>& p, QZ_Vector2D& out) {
    const std::size_t n = p.size();
    double a = 0, cx = 0, cy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QZ_Vector2D& u = p[i];
        const QZ_Vector2D& v = p[(i + 1) % n];
        // Twice the signed area of the triangle origin, u, v, which weights that triangle's
        // centroid (u + v) / 3. The sign cancels in the last division, so either vertex order
        // works, but the area must not be zero. The unit square gives a = 1, cx = 3 and x = 0.5.
        const double f = u.x * v.y - u.y * v.x;
        a += f;
        cx += (u.x + v.x) * f;
        cy += (u.y + v.y) * f;
    }
    a /= 2;
    out = QZ_Vector2D(cx / 6 / a, cy / 6 / a);
}

namespace {

// 0 on the boundary or for a sum inside (edgeLo, edgeHi), 1 for a sum above inside, else -1.
template <class Get>
int WindingTest(int n, double x, double y, Get get, double edgeLo, double edgeHi, double inside) {
    if (n < 3)
        return 1;
    if (OnBoundary(n, x, y, get))
        return 0;
    const double s = WindingSum(n, x, y, get);
    if (s > edgeLo && s < edgeHi)
        return 0;
    return s > inside ? 1 : -1;
}

} // namespace

int PointInPolygon(const std::vector<QZ_Vector2D>& p, double x, double y) {
    const auto get = [&](int i) {
        return std::pair<double, double>(p[static_cast<std::size_t>(i)].x, p[static_cast<std::size_t>(i)].y);
    };
    return WindingTest(static_cast<int>(p.size()), x, y, get, 3.0416, 3.2416, 6.1832);
}

int PointInPolygon(const std::vector<std::pair<double, double>>& p, double x, double y) {
    const auto get = [&](int i) { return p[static_cast<std::size_t>(i)]; };
    return WindingTest(static_cast<int>(p.size()), x, y, get, 3.14158, 3.1416, 6.28316);
}

int PointInConvexPolygon(const std::vector<QZ_Vector2D>& p, const QZ_Vector2D& x) {
    const int n = static_cast<int>(p.size());
    if (n < 3)
        return 0;
    auto at = [&](int i) -> const QZ_Vector2D& { return p[static_cast<std::size_t>(i)]; };
    const QZ_Vector2D c = (at(0) + at(n / 3) + at(2 * n / 3)) / 3.0;
    const QZ_Vector2D xc = x - c;
    int lo = 0, hi = n;
    while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        const QZ_Vector2D l = at(lo) - c, m = at(mid) - c;
        // The wedge lo..mid is narrower than 180 degrees here, so x is in it when left of l and
        // right of m. In the other branch that test would fail, and the remaining wedge is tested
        // instead.
        if (Cross(l, m) > 0) {
            if (Cross(l, xc) > 0 && Cross(m, xc) < 0)
                hi = mid;
            else
                lo = mid;
        } else {
            if (Cross(l, xc) < 0 && Cross(m, xc) > 0)
                lo = mid;
            else
                hi = mid;
        }
    }
    // hi can still be n, which stands for vertex 0.
    hi %= n;
    const double k = Cross(at(lo) - x, at(hi) - x);
    if (k < 0)
        return 0;
    return k > 0 ? 2 : 1;
}

int IsSimplePolygon(const std::pair<double, double>* v, int n) {
    for (int i = 0; i < n; ++i) {
        const auto& a = v[i];
        const auto& b = v[(i + 1) % n];
        // Skips edge i and its two neighbours, which share a vertex with it and would be reported
        // as touching.
        for (int jj = i + 2; jj <= i + n - 2; ++jj) {
            const auto& c = v[jj % n];
            const auto& d = v[(jj + 1) % n];
            if (SegmentIntersectionXY(a.first, a.second, b.first, b.second, c.first, c.second, d.first,
                                      d.second))
                return 0;
        }
    }
    return 1;
}

std::vector<QZ_Vector2D> ConvexIntersect(const std::vector<QZ_Vector2D>& P,
                                         const std::vector<QZ_Vector2D>& Q) {
    enum class In { Unknown, P, Q };
    const int n = static_cast<int>(P.size()), m = static_cast<int>(Q.size());
    std::vector<QZ_Vector2D> out;
    if (n < 3 || m < 3)
        return out;
    auto p = [&](int i) -> const QZ_Vector2D& { return P[static_cast<std::size_t>(i)]; };
    auto q = [&](int i) -> const QZ_Vector2D& { return Q[static_cast<std::size_t>(i)]; };
    int a = 0, b = 0, aa = 0, ba = 0;
    In flag = In::Unknown;
    bool everSet = false, firstHit = true;
    do {
        const int a1 = (a + n - 1) % n, b1 = (b + m - 1) % m;
        const QZ_Vector2D A = p(a) - p(a1), B = q(b) - q(b1);
        const double cr = Cross(A, B);
        // Positive when p(a) lies left of Q's current edge, the inner side; bHA tells the same of
        // q(b) and P's edge.
        const double aHB = Cross(q(b1) - p(a), q(b) - p(a));
        const double bHA = Cross(p(a1) - q(b), p(a) - q(b));
        QZ_Vector2D hit;
        if (SegmentIntersection(p(a1), p(a), q(b1), q(b), hit)) {
            // The counts restart at the first crossing only: polygons that merely touch leave the flag
            // unknown, and restarting at every touch never ended the walk.
            if (flag == In::Unknown && firstHit) {
                aa = ba = 0;
                firstHit = false;
            }
            out.push_back(hit);
            // From this crossing on, the outline whose head is on the inner side bounds the
            // intersection, and its vertices are emitted as the walk passes them.
            if (aHB > 0)
                flag = In::P;
            else if (bHA > 0)
                flag = In::Q;
            everSet = everSet || flag != In::Unknown;
        }
        if (cr != 0 || aHB != 0 || bHA != 0) {
            if ((cr >= 0 && bHA > 0) || (cr < 0 && aHB <= 0)) {
                if (flag == In::P)
                    out.push_back(p(a));
                a = (a + 1) % n;
                ++aa;
            } else {
                if (flag == In::Q)
                    out.push_back(q(b));
                b = (b + 1) % m;
                ++ba;
            }
        } else if (flag != In::P) {
            a = (a + 1) % n;
            ++aa;
        } else {
            b = (b + 1) % m;
            ++ba;
        }
    } while ((aa < n || ba < m) && aa < 2 * n && ba < 2 * m);
    if (everSet)
        return out;
    // No crossing has set the flag, so containment is judged from one vertex: P is the result if
    // p(0) is in or on Q, then Q if q(0) is in or on P, else nothing.
    if (PointInConvexPolygon(Q, p(0)) != 0)
        return P;
    if (PointInConvexPolygon(P, q(0)) != 0)
        return Q;
    return {};
}

Segment2D ClosestPair(std::vector<QZ_Vector2D> pts) {
    Segment2D result;
    const std::size_t n = pts.size();
    if (n < 2) {
        if (n == 1)
            result.a = result.b = pts[0];
        return result;
    }
    SortPoints(pts);
    std::size_t bi = 1, bj = 0;
    double best = (pts[0] - pts[1]).LengthSquared();
    std::vector<std::size_t> candidates{0, 1};
    for (std::size_t i = 2; i < n; ++i) {
        for (std::size_t k = 0; k < candidates.size();) {
            const std::size_t c = candidates[k];
            const double d2 = (pts[c] - pts[i]).LengthSquared();
            if (d2 < best) {
                best = d2;
                bi = i;
                bj = c;
            }
            // Squared gap against squared distance: the points are sorted by x, so a candidate this far
            // behind can pair with no later point either.
            const double gap = pts[i].x - pts[c].x;
            if (gap > 0 && gap * gap > best) {
                // The last candidate fills the hole and k stays put so that it is examined next;
                // the list needs no order.
                candidates[k] = candidates.back();
                candidates.pop_back();
            } else {
                ++k;
            }
        }
        // Added after the scan, so a point is not paired with itself.
        candidates.push_back(i);
    }
    result.a = pts[bi];
    result.b = pts[bj];
    return result;
}
