#pragma once
// Voronoi diagram of a set of sites by Fortune's sweep along x, its edges clipped to the sites' box
// (enlarged by a thousandth of its size and 0.01).

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

struct VoronoiPoint {
    double x = 0, y = 0;
};

struct VoronoiSegment {
    VoronoiPoint start, end;
    bool done = false;                 // the end has been set
    VoronoiSegment* partner = nullptr; // the other half of an edge started in two directions

    // The first end given counts; later ones are ignored.
    void Finish(const VoronoiPoint& p);
};

struct CircleEvent;

struct BeachArc {
    VoronoiPoint site;
    BeachArc* prev = nullptr;
    BeachArc* next = nullptr;
    CircleEvent* event = nullptr;
    VoronoiSegment* s0 = nullptr; // at the left (lower) breakpoint
    VoronoiSegment* s1 = nullptr; // at the right (upper) breakpoint
};

struct CircleEvent {
    double x = 0; // sweep position at which it fires
    VoronoiPoint centre;
    BeachArc* arc = nullptr;
    bool valid = true;
};

class SweepVoronoi {
public:
    SweepVoronoi();
    ~SweepVoronoi();
    SweepVoronoi(const SweepVoronoi&) = delete;
    SweepVoronoi& operator=(const SweepVoronoi&) = delete;

    int AddSite(double x, double y);
    // Sweeps all sites; afterwards segments holds the clipped edges. 1.
    int Compute();

    const std::vector<std::unique_ptr<VoronoiSegment>>& Segments() const { return segments_; }

    std::int32_t remaining = 0;
    double x0 = 1e12, x1 = -1e12, y0 = 1e12, y1 = -1e12;

    void ProcessSite();
    void ProcessEvent();
    void InsertArc(const VoronoiPoint& p);
    void CheckCircleEvent(BeachArc* arc, double xs);
    static bool CircleRightmost(const VoronoiPoint& a, const VoronoiPoint& b, const VoronoiPoint& c,
                                double* x, VoronoiPoint* centre);
    static bool ArcHit(const VoronoiPoint& p, const BeachArc* arc, VoronoiPoint* out);
    static VoronoiPoint Breakpoint(const VoronoiPoint& p0, const VoronoiPoint& p1, double l);
    void FinishEdges();
    void ClipEdges();

private:
    struct SiteLater {
        // Equal x: lower y first, as an arc appended without a hit goes above the last one.
        bool operator()(const VoronoiPoint& a, const VoronoiPoint& b) const {
            return a.x > b.x || (a.x == b.x && a.y > b.y);
        }
    };
    struct EventLater {
        bool operator()(const CircleEvent* a, const CircleEvent* b) const { return a->x > b->x; }
    };

    BeachArc* NewArc(const VoronoiPoint& site, BeachArc* prev, BeachArc* next);
    VoronoiSegment* NewSegment(const VoronoiPoint& start);

    std::vector<std::unique_ptr<VoronoiSegment>> segments_;
    std::vector<std::unique_ptr<BeachArc>>
        arcs_; // every arc made; root and its successors are the beach line
    std::vector<std::unique_ptr<CircleEvent>> eventStore_;
    BeachArc* root_ = nullptr;
    std::priority_queue<VoronoiPoint, std::vector<VoronoiPoint>, SiteLater> sites_;
    std::priority_queue<CircleEvent*, std::vector<CircleEvent*>, EventLater> events_;
};
