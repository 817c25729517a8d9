/*
 * Draws waveform traces into a recording device context and checks the stored polylines, polygons
 * and lines instead of pixels. A typical test builds a trace, writes samples and header fields,
 * makes one drawing call with an origin, a half-open sample window and two scales, then picks the
 * resulting records out by kind and pen colour. Picks, arrival marks and shading share the one
 * record list with the curve, so colour and position in the list tell them apart. Tests share no
 * state; where one draws twice it clears the recorder, takes a new one, or relies on the first
 * call having drawn nothing.
 */
#include "wave/trace_draw.h"

#include "platform/dc_printers.h"
#include "platform/recording_dc.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value; a wrong
// length is reported and the test goes on.
std::unique_ptr<QZ_WaveTrace> MakeTrace(int n) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    EXPECT_EQ(t->GetSampleCount(), n);
    return t;
}

// Vertical lines drawn in a colour, as (x, upper y, lower y).
struct Mark {
    // The top is the first endpoint as drawn, not the larger y, so the checks also fix the
    // direction of the stroke. Heights grow upwards here: an upper end is positive.
    int x, top, bottom, width;
};
// Equal x on both ends keeps the vertical marks and drops the horizontal amplitude stroke, which
// has the same colour as the P pick. Arrow heads are polylines and never get into this list.
std::vector<Mark> VerticalLines(const RecordingDC& dc, ColorRef color) {
    std::vector<Mark> out;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        if (r->pen.color == color && r->points[0].x == r->points[1].x)
            out.push_back(Mark{r->points[0].x, r->points[0].y, r->points[1].y, r->pen.width});
    return out;
}

} // namespace

TEST(TraceDrawTest, PointStepKeepsSegmentsNearTenThousandPoints) {
    struct Case {
        int samples;
        int points;
    };
    // The counts follow from a step of samples / 10000 in whole numbers, but at least 1: 25000
    // gives step 2 and 12500 points, 30000 gives step 3 and 10000 points, while 10001 still gives
    // step 1 and keeps every sample.
    const Case cases[] = {{25000, 12500}, {10000, 10000}, {10001, 10001}, {30000, 10000}, {100, 100}};
    for (const Case& c : cases) {
        auto t = MakeTrace(c.samples);
        RecordingDC dc;
        DrawSegment(*t, dc, 0, 0, 0, c.samples, 0.1f, 1.0f, 0, 10, kBlack, 0);
        const auto lines = dc.OfKind(RecordKind::Polyline);
        ASSERT_EQ(lines.size(), 1u) << c.samples;
        EXPECT_EQ(static_cast<int>(lines[0]->points.size()), c.points) << c.samples;
    }
}

TEST(TraceDrawTest, PolylineStartsAtTheFirstSampleAndEndsOnTheZeroLine) {
    auto t = MakeTrace(10);
    for (int i = 0; i < 10; ++i)
        t->GetSamples()[i] = static_cast<float>(i * 10);
    RecordingDC dc;
    const Pen before = dc.GetPen();
    // Sample i holds 10 i and the window starts at 2, so point k lies at x = 1000 + 2.5 k and y =
    // -2000 + 3 x 10 (k + 2). For k = 4 that is 1010 and -2000 + 180.
    DrawSegment(*t, dc, 1000, -2000, 2, 8, 2.5f, 3.0f, 0, 25, Rgb(10, 20, 30), 0);
    const auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<Point>& p = lines[0]->points;
    ASSERT_EQ(p.size(), 6u); // samples 2..7; the origin point is not part of the line
    EXPECT_EQ(p[0], (Point{1000, -2000 + 60}));
    EXPECT_EQ(p[1], (Point{1002, -2000 + 90})); // 1000 + 2.5 truncated
    EXPECT_EQ(p[4], (Point{1010, -2000 + 180}));
    // Sample 7 holds 70 and would lie at -2000 + 210; its x is kept (1000 + 12.5, truncated) but
    // its height is replaced by the zero line.
    EXPECT_EQ(p[5], (Point{1012, -2000})); // the last point goes back to the zero line
    EXPECT_EQ(lines[0]->pen, (Pen{PenStyle::Solid, 25, Rgb(10, 20, 30)}));
    // The pen chosen for the curve must not stay selected, or the caller's next drawing would
    // change colour and width.
    EXPECT_EQ(dc.GetPen(), before);
}

TEST(TraceDrawTest, WindowIsCutToTheTrace) {
    auto t = MakeTrace(100);
    RecordingDC dc;
    // The end 5000 is cut to the 100 samples there are, which leaves 50 to 99.
    DrawSegment(*t, dc, 0, 0, 50, 5000, 1.0f, 1.0f, 0, 0, kBlack, 0);
    ASSERT_EQ(dc.Count(RecordKind::Polyline), 1);
    EXPECT_EQ(dc.OfKind(RecordKind::Polyline)[0]->points.size(), 50u);

    dc.Clear();
    // With a pick in the header and fill 1 in the calls, an empty window has to suppress shading
    // and marks as well as the curve.
    t->GetHeader().PICKUP = 60;
    DrawSegment(*t, dc, 0, 0, 100, 200, 1.0f, 1.0f, 1, 0, kBlack, 0); // first >= last after the cut
    DrawSegment(*t, dc, 0, 0, 40, 40, 1.0f, 1.0f, 1, 0, kBlack, 0);
    EXPECT_TRUE(dc.Records().empty());
}

TEST(TraceDrawTest, WindowBeforeTheTraceDrawsOnlyExistingSamples) {
    auto t = MakeTrace(100);
    t->GetSamples()[0] = 7.0f;
    RecordingDC dc;
    // The window start -10 still fixes the horizontal scale: sample 0 lands at (0 + 10) x 2 = 20,
    // not at the origin. Samples 0 to 19 remain, hence 20 points.
    DrawSegment(*t, dc, 0, 0, -10, 20, 2.0f, 1.0f, 0, 0, kBlack, 0);
    const auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->points.size(), 20u);
    EXPECT_EQ(lines[0]->points[0], (Point{20, 7})); // sample 0 where the window puts it
}

TEST(TraceDrawTest, LargeSamplesStopAtTheLimitOrTheClipLevel) {
    auto t = MakeTrace(4);
    t->GetSamples()[1] = 1e6f;
    t->GetSamples()[2] = -1e6f;
    struct Case {
        int clip;
        int up, down;
    };
    // Clip 0 means no clip level, yet the fixed limit of 5000 still holds. Clip 300 cuts lower,
    // and clip 9000 lies above the limit and so changes nothing.
    const Case cases[] = {{0, 5000, -5000}, {300, 300, -300}, {9000, 5000, -5000}};
    for (const Case& c : cases) {
        RecordingDC dc;
        DrawSegment(*t, dc, 0, 100, 0, 4, 1.0f, 1.0f, 0, 0, kBlack, c.clip);
        const auto& p = dc.OfKind(RecordKind::Polyline)[0]->points;
        // The limit applies to the deflection before the origin is added, so the page coordinate
        // is 100 + 5000 and not 5000.
        EXPECT_EQ(p[1].y, 100 + c.up) << c.clip;
        EXPECT_EQ(p[2].y, 100 + c.down) << c.clip;
    }
}

// Every point of an unclipped segment is its sample's place in single precision, pinned: inside the
// pins, at origins and scales that take a row across them, and with samples that are no number.
TEST(TraceDrawTest, UnclippedPointsAreEachSamplesPinnedPlace) {
    auto t = MakeTrace(200);
    float* v = t->GetSamples();
    for (int i = 0; i < 200; ++i)
        v[i] = 37.0f * std::sin(0.3f * i) * static_cast<float>(i);
    // These four are the samples that break simple arithmetic: not a number, both infinities, and
    // a value that is finite here but overflows a float once it is scaled by 2 or -3.
    v[5] = NAN;
    v[6] = INFINITY;
    v[7] = -INFINITY;
    v[8] = 3e38f;
    struct Case {
        int x0, y0;
        float xScale, yScale, level;
    };
    // An origin 300 short of the limit with 3 units per sample reaches the pin near sample 100;
    // the backwards row, 100 inside the other limit at -1.5 per sample, reaches it near sample 67.
    // Both rows therefore have points on either side of the pin.
    const Case cases[] = {
        {1000, -2000, 2.5f, 0.7f, 0.0f},
        {kCoordinateLimit - 300, 0, 3.0f, 1.0f, 4.0f},   // the row runs into the x pin
        {-kCoordinateLimit + 100, 0, -1.5f, 1.0f, 0.0f}, // backwards, beyond the pin
        {0, kCoordinateLimit - 2000, 1.0f, 2.0f, 0.0f},  // the page of y0 reaches the y pin
        {0, -kCoordinateLimit + 10, 1.0f, -3.0f, -1.0f},
        {5, 5, 1e30f, 1.0f, 0.0f}, // beyond every pin after a few samples
        {5, 5, NAN, 1.0f, 0.0f},
    };
    // The sum is formed and rounded in single precision first and only then widened, since
    // widening earlier would give other last digits and, near a whole number, another truncated
    // coordinate.
    const auto pinned = [](float f) { return TruncateCoordinate(static_cast<double>(f)); };
    for (const Case& c : cases) {
        RecordingDC dc;
        DrawSegment(*t, dc, c.x0, c.y0, 0, 200, c.xScale, c.yScale, 0, 0, kBlack, 0, c.level);
        const auto lines = dc.OfKind(RecordKind::Polyline);
        ASSERT_EQ(lines.size(), 1u);
        const std::vector<Point>& p = lines[0]->points;
        ASSERT_EQ(p.size(), 200u);
        // Stops one short of the 200 points, because the last point goes to the zero line and not
        // to its sample's place.
        for (int k = 0; k < 199; ++k) {
            float y = c.yScale * (v[k] - c.level);
            // The comparison y == y fails only for NaN. It has to come before the clamp: fmax
            // drops a NaN in favour of the other argument and would turn it into -5000 instead of
            // 0.
            y = y == y ? std::fmin(std::fmax(y, -5000.0f), 5000.0f) : 0.0f;
            const Point want{pinned(static_cast<float>(c.x0) + c.xScale * static_cast<float>(k)),
                             pinned(static_cast<float>(c.y0) + y)};
            ASSERT_EQ(p[k], want) << c.x0 << " " << c.y0 << " " << c.xScale << ": sample " << k;
        }
    }
}

TEST(TraceDrawTest, ShadingFillsOneLobeUnderTheCurve) {
    auto t = MakeTrace(5);
    const float v[5] = {0.0f, 50.0f, -50.0f, 80.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        t->GetSamples()[i] = v[i];
    struct Case {
        int fill;
        std::vector<int> ys; // polygon y without the origin
    };
    // A positive fill keeps the samples above zero and flattens the others to the zero line, and
    // -1 does the reverse. Fill 5 gives the same polygon as 1, so above zero only the sign counts
    // here.
    const Case cases[] = {{1, {0, 50, 0, 80, 0}}, {5, {0, 50, 0, 80, 0}}, {-1, {0, 0, -50, 0, 0}}};
    for (const Case& c : cases) {
        RecordingDC dc;
        DrawSegment(*t, dc, 0, 0, 0, 5, 10.0f, 1.0f, c.fill, 10, kBlack, 0);
        ASSERT_EQ(dc.Records().size(), 2u);
        const DrawRecord& poly = dc.Records()[0]; // the fill lies under the curve
        ASSERT_EQ(poly.kind, RecordKind::Polygon);
        // A null pen keeps the outline from widening the filled area beyond the curve.
        EXPECT_EQ(poly.pen.style, PenStyle::Null);
        EXPECT_EQ(poly.brush, Brush::SolidBrush(kBlack));
        ASSERT_EQ(poly.points.size(), 6u);
        EXPECT_EQ(poly.points[0], (Point{0, 0}));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(poly.points[i + 1].y, c.ys[i]) << "fill " << c.fill << " point " << i;
        EXPECT_EQ(dc.Records()[1].kind, RecordKind::Polyline);
        // Holds for fill -1 too, where the polygon has 0 at this sample: flattening works on the
        // polygon's points and leaves the curve's own alone.
        EXPECT_EQ(dc.Records()[1].points[1].y, 50); // the curve itself is whole
    }
}

TEST(TraceDrawTest, NegativeFillBelowMinusOneIsAnOpaqueBand) {
    auto t = MakeTrace(4);
    t->GetSamples()[1] = 30.0f;
    RecordingDC dc;
    // The fill value doubles as the depth of the band: its lower edge lies at 1000 - 2 = 998. The
    // brush is white although the curve is drawn in black.
    DrawSegment(*t, dc, 100, 1000, 0, 4, 10.0f, 1.0f, -2, 0, kBlack, 0);
    const auto polys = dc.OfKind(RecordKind::Polygon);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->brush, Brush::SolidBrush(kWhite));
    EXPECT_EQ(polys[0]->pen.style, PenStyle::Null);
    const auto& p = polys[0]->points;
    ASSERT_EQ(p.size(), 7u); // origin, 4 samples, 2 corners
    EXPECT_EQ(p[2], (Point{110, 1030}));
    // After the last sample at x = 100 + 3 x 10 the outline drops to the lower edge and runs back
    // to the left end, so the polygon closes along the band instead of cutting across the curve.
    EXPECT_EQ(p[5], (Point{130, 998}));
    EXPECT_EQ(p[6], (Point{100, 998}));
    EXPECT_EQ(dc.OfKind(RecordKind::Polyline)[0]->points.size(), 4u);
}

TEST(TraceDrawTest, PickHeightFollowsTheSignalToNoiseRatio) {
    struct Case {
        double sn;
        int half;
    };
    // Half the height is 100 times the ratio, held between 10 and 500: 2.5 gives 250, 30 would
    // give 3000 and is cut to 500, and 0.02 would give 2 and is raised to 10.
    const Case cases[] = {{0.02, 10}, {30.0, 500}, {2.5, 250}, {0.0, 10}};
    for (const Case& c : cases) {
        auto t = MakeTrace(1000);
        t->GetHeader().PICKUP = 400;
        t->GetHeader().NSRATIO = c.sn;
        RecordingDC dc;
        DrawSegment(*t, dc, 1000, 0, 100, 900, 2.0f, 1.0f, 0, 10, kBlack, 0);
        const auto marks = VerticalLines(dc, kPickPColor);
        ASSERT_EQ(marks.size(), 1u) << c.sn;
        // The pick is counted from the window start: 1000 + (400 - 100) x 2.
        EXPECT_EQ(marks[0].x, 1600);
        EXPECT_EQ(marks[0].top, c.half);
        EXPECT_EQ(marks[0].bottom, -c.half);
        // The mark is 25 wider than the segment's own pen of 10.
        EXPECT_EQ(marks[0].width, 35);
    }
}

TEST(TraceDrawTest, PolarityDrawsArrowHeadAndAmplitude) {
    struct Case {
        int polarity;
        int heads;          // arrow polylines
        int headTipY;       // y of the arrow's middle point
        bool amplitudeMark; // horizontal stroke
    };
    // The sign sets the direction of the arrow and any non-zero value draws one, but the amplitude
    // stroke appears only for 1 and -1.
    const Case cases[] = {
        {0, 0, 0, false}, {1, 1, 200, true}, {-1, 1, -200, true}, {2, 1, 200, false}, {-3, 1, -200, false}};
    for (const Case& c : cases) {
        auto t = MakeTrace(1000);
        TraceHeader& h = t->GetHeader();
        h.PICKUP = 100;
        h.PICKUP_S = 300;
        h.SAMPLE_INTERVAL = 0.01;
        // A ratio of 2 makes the pick line reach 200, and the tip of the arrow sits on that end of
        // the line.
        h.NSRATIO = 2.0;
        h.SN_S = 0.0;
        h.P_POLARITY = static_cast<std::int16_t>(c.polarity);
        h.AMPPICKUP = 40.0;
        RecordingDC dc;
        DrawSegment(*t, dc, 0, 0, 0, 1000, 1.0f, 2.0f, 0, 0, kBlack, 0);
        const auto polylines = dc.OfKind(RecordKind::Polyline);
        // The curve is recorded first, so the arrow head, if there is one, is polyline 1.
        ASSERT_EQ(static_cast<int>(polylines.size()), 1 + c.heads) << c.polarity;
        if (c.heads) {
            const auto& head = polylines[1]->points;
            ASSERT_EQ(head.size(), 3u);
            EXPECT_EQ(head[1], (Point{100, c.headTipY}));
            // The head starts 75 left of the pick and 120 short of the tip; a downward arrow
            // mirrors this about the zero line.
            EXPECT_EQ(head[0], (Point{25, c.headTipY > 0 ? 80 : -80}));
            EXPECT_EQ(polylines[1]->pen.color, kPickPColor);
        }
        int strokes = 0;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
            if (r->pen.color == kPickPColor && r->points[0].y == r->points[1].y) {
                ++strokes;
                // y = 2 x 40; 0.4 x 200 samples x 0.01 s gives less than 2 s: 2 s = 200 samples.
                EXPECT_EQ(r->points[0], (Point{100, 80}));
                EXPECT_EQ(r->points[1], (Point{300, 80}));
            }
        EXPECT_EQ(strokes, c.amplitudeMark ? 1 : 0) << c.polarity;
    }
}

TEST(TraceDrawTest, AmplitudeStrokeStopsAtTheSegmentEnd) {
    auto t = MakeTrace(1000);
    TraceHeader& h = t->GetHeader();
    h.PICKUP = 100;
    h.SAMPLE_INTERVAL = 0.01;
    h.P_POLARITY = -1;
    h.AMPPICKUP = 1e7;
    RecordingDC dc;
    // The pick at 100 lands at x = 50. The stroke would run 200 samples, to sample 300, but the
    // window ends at 200, so it stops at x = 150. Its height of 1e7 is cut to 5000 and stays
    // positive although the polarity is negative.
    DrawSegment(*t, dc, 0, 0, 50, 200, 1.0f, 1.0f, 0, 0, kBlack, 0);
    bool found = false;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        if (r->points[0].y == r->points[1].y) {
            found = true;
            EXPECT_EQ(r->points[0], (Point{50, 5000}));
            EXPECT_EQ(r->points[1], (Point{150, 5000}));
        }
    EXPECT_TRUE(found);
}

TEST(TraceDrawTest, PicksOutsideTheSegmentAreNotDrawn) {
    auto t = MakeTrace(1000);
    TraceHeader& h = t->GetHeader();
    h.P_POLARITY = 1;
    h.S_POLARITY = 1;
    // Both window ends are exclusive for picks. With P at 100 only S (101) is drawn, with P at 299
    // only P is drawn as S falls on 300, and with P at 300 neither is.
    for (int pick : {100, 300, 299}) {
        h.PICKUP = pick;
        h.PICKUP_S = pick + 1;
        RecordingDC dc;
        DrawSegment(*t, dc, 0, 0, 100, 300, 1.0f, 1.0f, 0, 0, kBlack, 0);
        const bool pInside = pick > 100 && pick<300, sInside = pick + 1> 100 && pick + 1 < 300;
        EXPECT_EQ(VerticalLines(dc, kPickPColor).size(), pInside ? 1u : 0u) << pick;
        EXPECT_EQ(VerticalLines(dc, kPickSColor).size(), sInside ? 1u : 0u) << pick;
    }
}

TEST(TraceDrawTest, SPickUsesItsOwnRatioColourAndPolarity) {
    auto t = MakeTrace(1000);
    TraceHeader& h = t->GetHeader();
    h.PICKUP_S = 500;
    h.SN_S = 4.0;
    h.S_POLARITY = -1;
    RecordingDC dc;
    DrawSegment(*t, dc, 0, 0, 0, 1000, 1.0f, 1.0f, 0, 10, kBlack, 0);
    const auto marks = VerticalLines(dc, kPickSColor);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].x, 500);
    EXPECT_EQ(marks[0].top, 400);
    EXPECT_EQ(marks[0].width, 35);
    const auto polylines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[1]->points[1], (Point{500, -400}));
    EXPECT_TRUE(VerticalLines(dc, kPickPColor).empty()); // no P pick (PICKUP 0 lies on the window start)
}

TEST(TraceDrawTest, SacTimesAndCalculatedArrivalAreMarked) {
    auto t = MakeTrace(1000);
    // The trace begins at 1.0 s, so t3 = 3.0 s is sample (3.0 - 1.0) / 0.01 = 200. The calculated
    // arrival is counted from the first sample without that shift: 6.0 / 0.01 = 600.
    SacHeader sac = InitSacHeader(0.01f, 1000, 1.0f);
    sac.t3 = 3.0f; // sample 200
    sac.t4 = 5.0f; // sample 400
    t->SetSacHeader(sac);
    TraceHeader& h = t->GetHeader();
    h.SAMPLE_INTERVAL = 0.01;
    h.CALC_ARRIVAL = 6.0; // sample 600
    RecordingDC dc;
    DrawSegment(*t, dc, 0, 0, 0, 1000, 1.0f, 1.0f, 0, 0, kBlack, 0);
    auto t3 = VerticalLines(dc, kSacT3Color);
    auto t4 = VerticalLines(dc, kSacT4Color);
    auto arrival = VerticalLines(dc, kCalcArrivalColor);
    ASSERT_EQ(t3.size(), 1u);
    ASSERT_EQ(t4.size(), 1u);
    ASSERT_EQ(arrival.size(), 1u);
    EXPECT_EQ(t3[0].x, 200);
    EXPECT_EQ(t3[0].top, 500);
    EXPECT_EQ(t3[0].width, 50);
    EXPECT_EQ(t4[0].x, 400);
    EXPECT_EQ(arrival[0].x, 600);
    EXPECT_EQ(arrival[0].top, 100);
    EXPECT_EQ(arrival[0].width, 25);

    // A stacked trace gets a taller arrival mark, 250 instead of 100.
    h.STACK = 1;
    sac.t3 = kSacUndefinedFloat; // undefined: before the trace, not drawn
    t->SetSacHeader(sac);
    // A second recorder keeps the t3 mark of the first drawing out of the check that none is drawn
    // now.
    RecordingDC dc2;
    DrawSegment(*t, dc2, 0, 0, 0, 1000, 1.0f, 1.0f, 0, 0, kBlack, 0);
    EXPECT_TRUE(VerticalLines(dc2, kSacT3Color).empty());
    ASSERT_EQ(VerticalLines(dc2, kCalcArrivalColor).size(), 1u);
    EXPECT_EQ(VerticalLines(dc2, kCalcArrivalColor)[0].top, 250);
}

TEST(TraceDrawTest, DrawIsABlackHairlineWithoutClipping) {
    auto t = MakeTrace(10);
    t->GetSamples()[3] = 1e6f;
    RecordingDC dc;
    // A pen unlike both the default and the one Draw uses, so that the last check can tell a
    // restored pen from a reset one.
    dc.SelectPen(Pen{PenStyle::Dash, 40, Rgb(1, 2, 3)});
    Draw(*t, dc, 0, 0, 0, 10, 1.0f, 1.0f, 0);
    const auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->pen, (Pen{PenStyle::Solid, 0, kBlack}));
    EXPECT_EQ(lines[0]->points[3].y, 5000);
    EXPECT_EQ(dc.GetPen(), (Pen{PenStyle::Dash, 40, Rgb(1, 2, 3)}));
}

TEST(TraceDrawTest, FittedTraceFillsHalfTheHeight) {
    auto t = MakeTrace(4);
    const float v[4] = {0.0f, 2.0f, -4.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        t->GetSamples()[i] = v[i];
    t->GetHeader().MAX = 2.0;
    t->GetHeader().MIN = -4.0;
    RecordingDC dc;
    DrawFitted(*t, dc, 100, 0, 1000, 1000);
    const auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    // The largest magnitude, 4, is scaled to half the height, so one unit is 125 around the centre
    // line at -500: 2 gives -250 and -4 gives -1000. Columns are 1000 / 4 apart. Unlike
    // DrawSegment, the last point keeps its own height: -500 + 125 = -375.
    const std::vector<Point> expected = {{100, -500}, {350, -250}, {600, -1000}, {850, -375}};
    EXPECT_EQ(lines[0]->points, expected);
    EXPECT_EQ(lines[0]->pen, (Pen{PenStyle::Solid, 0, kBlack}));
}

TEST(TraceDrawTest, AllFittedDrawsOneRowPerTrace) {
    QZ_WaveData empty;
    RecordingDC dc;
    EXPECT_EQ(DrawAllFitted(empty, dc, 0, 0, 1000, 3000), 0);
    EXPECT_TRUE(dc.Records().empty());

    QZ_WaveData rec;
    ASSERT_EQ(rec.CreateTraces(3, 16), 1);
    EXPECT_EQ(DrawAllFitted(rec, dc, 0, 0, 1000, 3000), 3);
    const auto lines = dc.OfKind(RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]->points.size(), 16u);
        // Each of the three rows is 3000 / 3 = 1000 high, and the untouched samples lie on the
        // centre line of their row, 500 below its top.
        EXPECT_EQ(lines[i]->points[0].y, -i * 1000 - 500);
    }
}
