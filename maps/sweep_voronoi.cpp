/*
 * Builds the edges by moving a vertical sweep line towards larger x. The beach line is a linked
 * list of arcs from root_ upwards in y, and neighbouring arcs share the edge that their breakpoint
 * draws. Compute takes sites and circle events from two queues in order of x: a site adds an arc,
 * an event removes one and starts an edge at the circle's centre. Edges still open are then
 * finished and clipped. Add all sites before Compute, which empties the queue and enlarges the
 * box.
 */
#include "maps/sweep_voronoi.h"

#include "core/numerics/planar_geometry.h"
#include "core/vector3d.h"

#include <cmath>

void VoronoiSegment::Finish(const VoronoiPoint& p) {
    if (done)
        return;
    end = p;
    done = true;
}

SweepVoronoi::SweepVoronoi() = default;
SweepVoronoi::~SweepVoronoi() = default;

// The caller must link the neighbours back to the new arc. arcs_ owns it even after it leaves the
// beach line, so its fields stay readable.
BeachArc* SweepVoronoi::NewArc(const VoronoiPoint& site, BeachArc* prev, BeachArc* next) {
    arcs_.push_back(std::make_unique<BeachArc>());
    BeachArc* a = arcs_.back().get();
    a->site = site;
    a->prev = prev;
    a->next = next;
    return a;
}

VoronoiSegment* SweepVoronoi::NewSegment(const VoronoiPoint& start) {
    segments_.push_back(std::make_unique<VoronoiSegment>());
    segments_.back()->start = start;
    return segments_.back().get();
}

int SweepVoronoi::AddSite(double x, double y) {
    sites_.push({x, y});
    remaining = static_cast<std::int32_t>(sites_.size());
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
    return 1;
}

int SweepVoronoi::Compute() {
    // The 0.01 keeps a margin when all sites share an x or y; a width of 10 gives 0.01001. The box
    // must grow before the sweep, as InsertArc starts edges at x0.
    const double dx = (x1 - x0 + 0.01) / 1000, dy = (y1 - y0 + 0.01) / 1000;
    x0 -= dx;
    x1 += dx;
    y0 -= dy;
    y1 += dy;
    while (!sites_.empty()) {
        // At equal x the event goes first, so the vanishing arc is gone before the site looks for
        // the arc it hits.
        if (!events_.empty() && events_.top()->x <= sites_.top().x)
            ProcessEvent();
        else
            ProcessSite();
    }
    while (!events_.empty())
        ProcessEvent();
    FinishEdges();
    ClipEdges();
    return 1;
}

void SweepVoronoi::ProcessSite() {
    const VoronoiPoint p = sites_.top();
    sites_.pop();
    remaining = static_cast<std::int32_t>(sites_.size());
    InsertArc(p);
}

void SweepVoronoi::InsertArc(const VoronoiPoint& p) {
    if (!root_) {
        root_ = NewArc(p, nullptr, nullptr);
        return;
    }
    for (BeachArc* i = root_; i; i = i->next) {
        VoronoiPoint z;
        if (!ArcHit(p, i, &z))
            continue;
        VoronoiPoint z2;
        if (i->next && ArcHit(p, i->next, &z2)) {
            // p lies level with the breakpoint of i and its successor: their edge ends there and the
            // new arc goes between them, starting one edge with each (no arc leaves the beach line).
            BeachArc* next = i->next;
            BeachArc* arc = NewArc(p, i, next);
            i->next = arc;
            next->prev = arc;
            if (i->s1)
                i->s1->Finish(z);
            arc->s0 = i->s1 = NewSegment(z);
            arc->s1 = next->s0 = NewSegment(z);
            CheckCircleEvent(arc, p.x);
            CheckCircleEvent(i, p.x);
            CheckCircleEvent(next, p.x);
            return;
        }
        // The hit arc is split: i keeps the lower part, and copy takes the upper part with the
        // edge at its upper breakpoint.
        BeachArc* copy = NewArc(i->site, i, i->next);
        if (i->next)
            i->next->prev = copy;
        i->next = copy;
        copy->s1 = i->s1;
        BeachArc* arc = NewArc(p, i, copy);
        i->next = arc;
        copy->prev = arc;
        // Both halves start at z and run apart. They must be created in direct succession, left
        // first, for ClipEdges to join them.
        VoronoiSegment* left = NewSegment(z);
        VoronoiSegment* right = NewSegment(z);
        left->partner = right;
        arc->s0 = i->s1 = left;
        arc->s1 = copy->s0 = right;
        CheckCircleEvent(arc, p.x);
        CheckCircleEvent(i, p.x);
        CheckCircleEvent(copy, p.x);
        return;
    }
    // No arc was hit, as when the sites so far share one x. The new arc goes on top: sites (0, 0)
    // and (0, 4) start their edge on the left side at y = 2.
    BeachArc* last = root_;
    while (last->next)
        last = last->next;
    BeachArc* arc = NewArc(p, last, nullptr);
    last->next = arc;
    VoronoiSegment* s = NewSegment({x0, (p.y + last->site.y) / 2});
    last->s1 = arc->s0 = s;
}

void SweepVoronoi::CheckCircleEvent(BeachArc* i, double xs) {
    // The priority queue cannot drop an element from its middle, so the event is marked and
    // ProcessEvent skips it.
    if (i->event && i->event->x != xs)
        i->event->valid = false;
    i->event = nullptr;
    if (!i->prev || !i->next)
        return;
    double x = 0;
    VoronoiPoint centre;
    if (CircleRightmost(i->prev->site, i->site, i->next->site, &x, &centre) && x > xs) {
        eventStore_.push_back(std::make_unique<CircleEvent>());
        CircleEvent* e = eventStore_.back().get();
        e->x = x;
        e->centre = centre;
        e->arc = i;
        i->event = e;
        events_.push(e);
    }
}

bool SweepVoronoi::CircleRightmost(const VoronoiPoint& a, const VoronoiPoint& b, const VoronoiPoint& c,
                                   double* x, VoronoiPoint* centre) {
    // A left turn from a over b to c means that the breakpoints around b move apart, so no circle
    // closes its arc.
    if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) > 0)
        return false;
    const double A = b.x - a.x, B = b.y - a.y, C = c.x - a.x, D = c.y - a.y;
    const double E = A * (a.x + b.x) + B * (a.y + b.y), F = C * (a.x + c.x) + D * (a.y + c.y);
    const double G = 2 * (A * (c.y - b.y) - B * (c.x - b.x));
    if (G == 0)
        return false;
    // For a (1, -1), b (0, 0), c (1, 1), E is -2, F 0 and G -4: the centre is (1, 0), the radius 1
    // and *x 2.
    centre->x = (D * E - B * F) / G;
    centre->y = (A * F - C * E) / G;
    *x = centre->x + std::sqrt((a.x - centre->x) * (a.x - centre->x) + (a.y - centre->y) * (a.y - centre->y));
    return true;
}

void SweepVoronoi::ProcessEvent() {
    CircleEvent* e = events_.top();
    events_.pop();
    if (!e->valid)
        return;
    VoronoiSegment* s = NewSegment(e->centre);
    BeachArc* a = e->arc;
    // The removed arc keeps its own links and edges, which the steps below still read. Its
    // neighbours now meet and share the new edge.
    if (a->prev) {
        a->prev->next = a->next;
        a->prev->s1 = s;
    }
    if (a->next) {
        a->next->prev = a->prev;
        a->next->s0 = s;
    }
    if (a == root_)
        root_ = a->next;
    if (a->s0)
        a->s0->Finish(e->centre);
    if (a->s1)
        a->s1->Finish(e->centre);
    if (a->prev)
        CheckCircleEvent(a->prev, e->x);
    if (a->next)
        CheckCircleEvent(a->next, e->x);
}

bool SweepVoronoi::ArcHit(const VoronoiPoint& p, const BeachArc* i, VoronoiPoint* out) {
    if (i->site.x == p.x)
        return false;
    double a = 0, b = 0;
    if (i->prev)
        a = Breakpoint(i->prev->site, i->site, p.x).y;
    if (i->next)
        b = Breakpoint(i->site, i->next->site, p.x).y;
    if ((!i->prev || a <= p.y) && (!i->next || p.y <= b)) {
        // The point of the arc at p's height: site (0, 0) and p (2, 1) give x = (0 + 1 - 4) / -4 =
        // 0.75, which is 1.25 from both.
        out->y = p.y;
        out->x = (i->site.x * i->site.x + (i->site.y - out->y) * (i->site.y - out->y) - p.x * p.x) /
                 (2 * i->site.x - 2 * p.x);
        return true;
    }
    return false;
}

VoronoiPoint SweepVoronoi::Breakpoint(const VoronoiPoint& p0, const VoronoiPoint& p1, double l) {
    VoronoiPoint res;
    VoronoiPoint p = p0;
    if (p0.x == p1.x) {
        res.y = (p0.y + p1.y) / 2;
    } else if (p1.x == l) {
        // The arc of a site on the sweep line is only a ray at the site's y, so x comes from the
        // other site's parabola.
        res.y = p1.y;
    } else if (p0.x == l) {
        res.y = p0.y;
        p = p1;
    } else {
        const double z0 = 2 * (p0.x - l), z1 = 2 * (p1.x - l);
        const double a = 1 / z0 - 1 / z1;
        const double b = -2 * (p0.y / z0 - p1.y / z1);
        const double c = (p0.y * p0.y + p0.x * p0.x - l * l) / z0 - (p1.y * p1.y + p1.x * p1.x - l * l) / z1;
        // Sites (0, 0) and (1, 1) with l = 2 give a = 0.25, b = -1, c = 0 and y = 0. Swapped, they
        // give the other crossing, y = 4, so p0 must be the lower arc's site.
        res.y = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
    }
    res.x = (p.x * p.x + (p.y - res.y) * (p.y - res.y) - l * l) / (2 * p.x - 2 * l);
    return res;
}

void SweepVoronoi::FinishEdges() {
    // Breakpoints left on the beach line may have open edges; each ends where its breakpoint
    // stands with the sweep line at 2 * L, which is 60 for a box from 0 to 10 both ways.
    const double L = x1 + (x1 - x0) + (y1 - y0);
    for (BeachArc* i = root_; i && i->next; i = i->next)
        if (i->s1)
            i->s1->Finish(Breakpoint(i->site, i->next->site, 2 * L));
}

void SweepVoronoi::ClipEdges() {
    std::vector<std::unique_ptr<VoronoiSegment>> kept;
    const QZ_Vector2D corners[4] = {QZ_Vector2D(x0, y0), QZ_Vector2D(x1, y0), QZ_Vector2D(x1, y1),
                                    QZ_Vector2D(x0, y1)};
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        std::unique_ptr<VoronoiSegment> s = std::move(segments_[k]);
        if (s->partner) {
            // The partner is the next element: one edge grown from its start in two directions.
            s->start = s->partner->end;
            s->partner = nullptr;
            ++k;
        }
        QZ_Vector2D a(s->start.x, s->start.y), b(s->end.x, s->end.y);
        if ((a.x < x0 && b.x < x0) || (a.x > x1 && b.x > x1) || (a.y < y0 && b.y < y0) ||
            (a.y > y1 && b.y > y1))
            continue;
        // At each side the end lying outside is cut; a segment merely touching a side (as the
        // edges started on the left side do) keeps both ends.
        QZ_Vector2D z;
        if (SegmentIntersection(a, b, corners[0], corners[3], z)) { // left
            if (a.x < x0)
                a = z;
            else if (b.x < x0)
                b = z;
        }
        if (SegmentIntersection(a, b, corners[1], corners[2], z)) { // right
            if (a.x > x1)
                a = z;
            else if (b.x > x1)
                b = z;
        }
        if (SegmentIntersection(a, b, corners[0], corners[1], z)) { // bottom
            if (b.y < y0)
                b = z;
            else if (a.y < y0)
                a = z;
        }
        if (SegmentIntersection(a, b, corners[3], corners[2], z)) { // top
            if (b.y > y1)
                b = z;
            else if (a.y > y1)
                a = z;
        }
        s->start = {a.x, a.y};
        s->end = {b.x, b.y};
        kept.push_back(std::move(s));
    }
    // Joined partners are destroyed here, as dropped edges were above, so the arcs' s0 and s1 must
    // not be followed afterwards.
    segments_ = std::move(kept);
}
