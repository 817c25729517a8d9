/*
 * Draws small synthetic records into a recording device context and reads back the polylines,
 * lines, polygons and texts to check trace rows, labels, axes, fills and component spectra. A test
 * builds a record, changes display settings or headers, draws it, then picks records out by kind,
 * pen width or x position. Order matters: resetting the display turns normalising back on, so
 * settings are changed after the reset, and the table of drawn traces holds the rows of the latest
 * draw, so it is read after drawing. Page y falls going down, so lower rows have smaller values.
 * The second half covers the spectra and the ratio curve of three-component stations, whose
 * settings are partly written back by the draw.
 */
#include "wave/record_draw.h"

#include "platform/dc_printers.h"
#include "platform/recording_dc.h"
#include "plot/rank_table.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Neither coordinate is zero and the two have opposite signs, so code that forgets the origin or
// swaps its axes misses the expected positions.
constexpr int kX0 = 3000;
constexpr int kY0 = -1000;

// Uses EXPECT rather than ASSERT because ASSERT needs a function returning void; a failed creation
// is reported but the caller still gets the record.
std::unique_ptr<QZ_WaveData> MakeRecord(int count, int n) {
    auto rec = std::make_unique<QZ_WaveData>();
    EXPECT_EQ(rec->CreateTraces(count, n), 1);
    // The reset must come first: it sets normalize to 1 and would undo the assignment that
    // follows.
    rec->ResetDisplay();
    // Unnormalised, so that a drawn sample is the sample times the scale formula.
    rec->display.normalize = 0;
    return rec;
}

// The wiggles: polylines drawn with the record's line pen (the time axis is dotted, labels use lines).
std::vector<const DrawRecord*> Wiggles(const RecordingDC& dc, int width) {
    // The limit is strict: a curve of three points or fewer is left out, so a test that counts
    // wiggles needs at least four drawn samples. The pointers come from the device context, which
    // must outlive the result.
    std::vector<const DrawRecord*> out;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
        if (r->pen.width == width && r->points.size() > 3)
            out.push_back(r);
    return out;
}

// The labels stand in columns, so the x of the anchor tells their kind: 200 left of the origin for
// row labels, 200 right of the window for amplitude bars, 1500 right of it for notes and channel
// names.
int TextsAtX(const RecordingDC& dc, int x) {
    int n = 0;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        n += r->points[0].x == x;
    return n;
}

bool HasText(const RecordingDC& dc, const std::string& text) {
    const auto texts = dc.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Gives each draw a new rank table, so no colour range carries over. A test that needs the table
// itself or another origin calls DrawTraces directly. A null order keeps the record's own order
// and a null show hides nothing.
int Draw(QZ_WaveData& rec, RecordingDC& dc, bool surfaceMap = false, const QZ_WaveData* reference = nullptr,
         const int* order = nullptr, const std::uint8_t* show = nullptr) {
    ColorRankTable table;
    return DrawTraces(rec, dc, kX0, kY0, table, surfaceMap, reference, order, show);
}

} // namespace

TEST(RecordDrawTest, RecordWithoutTracesDrawsNothing) {
    // With no traces there are no axes or titles either: the recording must stay empty, not merely
    // lack wiggles.
    QZ_WaveData rec;
    RecordingDC dc;
    EXPECT_EQ(Draw(rec, dc), 0);
    EXPECT_TRUE(dc.Records().empty());
}

TEST(RecordDrawTest, DrawnTableFollowsTheLayout) {
    // With d = 1000, channel rows step by d, giving -2000 - 1000 i. Pairs share a row and the next
    // pair lies 2 d lower. Depth rows follow z instead of the position: z = 0.5 gives -2000 - 500
    // = -2500.
    struct Case {
        int mode;
        std::vector<int> rows; // y of the zero lines, positions 0..5
    };
    // d = 1000; the top row lies d below the origin for modes 0 and 4.
    const Case cases[] = {
        {kLayoutChannel, {-2000, -3000, -4000, -5000, -6000, -7000}},
        {kLayoutPairs, {-2000, -2000, -4000, -4000, -6000, -6000}},
        {kLayoutReceiverZ, {-2000, -4000, -2500, -3000, -2000, -7000}}, // z 0, 2, 0.5, 1, 0, 5
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(6, 200);
        // The depths are unsorted and 0 occurs twice, so rows may run upwards and two positions
        // may share one row; the table still lists the positions in order.
        const double z[6] = {0.0, 2.0, 0.5, 1.0, 0.0, 5.0};
        for (int i = 0; i < 6; ++i)
            rec->GetTrace(i)->SetReceiverXyz(0.0, 0.0, z[i]);
        rec->display.traceInterval = 1000;
        rec->display.layoutMode = c.mode;
        RecordingDC dc;
        ASSERT_EQ(Draw(*rec, dc), 6) << c.mode;
        int sum = 0, top = 0;
        rec->GetTraceOffsetRange(&sum, &top);
        for (int i = 0; i < 6; ++i) {
            const DrawnTraceEntry& e = rec->drawnTraces[static_cast<std::size_t>(i)];
            EXPECT_EQ(e.position, i);
            // Checked twice: against the record's own offset method, so the drawing and other
            // users of the layout agree, and against fixed numbers, so a shared error in both
            // cannot pass.
            EXPECT_EQ(e.y, rec->GetTraceOffsetY(i, top + kY0)) << "mode " << c.mode << " position " << i;
            EXPECT_EQ(e.y, c.rows[i]) << "mode " << c.mode << " position " << i;
        }
    }
}

TEST(RecordDrawTest, HiddenTracesLeaveAGapInTheTable) {
    auto rec = MakeRecord(5, 200);
    rec->display.traceInterval = 1000;
    // There are two ways to hide a trace: a zero size factor in its header, here for trace 2, and
    // a zero in the show array, here for trace 4.
    rec->GetTrace(2)->GetHeader().DRAW_SIZE_FACTOR = 0.0;
    const std::uint8_t show[5] = {1, 1, 1, 1, 0};
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc, false, nullptr, nullptr, show), 3);
    // The table is packed but keeps the original positions and rows: entry 2 is position 3 at
    // -2000 - 3 x 1000 = -5000, so hiding trace 2 does not move trace 3 up.
    const int expected[3][2] = {{0, -2000}, {1, -3000}, {3, -5000}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rec->drawnTraces[r].position, expected[r][0]);
        EXPECT_EQ(rec->drawnTraces[r].y, expected[r][1]);
    }
    EXPECT_EQ(Wiggles(dc, 10).size(), 3u);
}

TEST(RecordDrawTest, DisplayOrderChoosesTheTraceOfEachRow) {
    auto rec = MakeRecord(3, 200);
    rec->display.traceInterval = 1000;
    // Each trace gets its own note, channel name and height at sample 10, so that a row showing
    // the label of one trace and the samples of another is caught.
    for (int i = 0; i < 3; ++i) {
        rec->GetTrace(i)->SetNote("T" + std::to_string(i));
        SetHeaderText(rec->GetTrace(i)->GetHeader().CHANNEL_NAME, "C" + std::to_string(i));
        rec->GetTrace(i)->GetSamples()[10] = static_cast<float>(100 * (i + 1));
    }
    // order[row] is the index of the trace, not the other way round. This permutation is not its
    // own inverse, so reading it backwards would give different rows.
    const int order[3] = {2, 0, 1};
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc, false, nullptr, order), 3);
    // The window width in page units, truncated to a whole number; the columns right of the window
    // are measured from it.
    const int W = static_cast<int>(rec->display.sampleCount * rec->display.timeScale);
    std::vector<std::string> right;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        if (r->points[0].x == kX0 + W + 1500)
            right.push_back(r->text);
    EXPECT_EQ(right, (std::vector<std::string>{"T2, C2", "T0, C0", "T1, C1"}));
    // The wiggles come in row order. Sample 10 stands 300, 100 and 200 above the three zero lines,
    // as traces 2, 0 and 1 hold 100 (i + 1) there.
    const auto wiggles = Wiggles(dc, 10);
    ASSERT_EQ(wiggles.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wiggles[i]->points[10].y - rec->drawnTraces[i].y, 100 * (order[i] + 1));
}

TEST(RecordDrawTest, LabelsBarsAndTicksThinOutAboveTwelveTraces) {
    struct Case {
        int traces, interval;
        int left, right, bars, ticks;
    };
    // The label step is 600 / interval in whole numbers, at least 1, and applies only above twelve
    // traces. At an interval of 300 it is 2, so 40 traces keep 20 labels. The bars also thin out
    // above twelve, but by the number of traces alone: 13 traces have 2 bars at either interval.
    const Case cases[] = {
        {12, 1000, 12, 12, 12, 2},
        {13, 1000, 13, 13, 2, 2}, // label step 600 / 1000 -> 1
        {13, 100, 3, 3, 2, 2},    // label step 6: positions 0, 6, 12
        {40, 300, 20, 20, 4, 4},  // label step 2
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(c.traces, 200);
        for (int i = 0; i < c.traces; ++i)
            SetHeaderText(rec->GetTrace(i)->GetHeader().CHANNEL_NAME, "EW");
        rec->display.traceInterval = c.interval;
        RecordingDC dc;
        ASSERT_EQ(Draw(*rec, dc), c.traces);
        const int W = static_cast<int>(rec->display.sampleCount * rec->display.timeScale);
        EXPECT_EQ(TextsAtX(dc, kX0 - 200), c.left) << c.traces << "/" << c.interval;
        EXPECT_EQ(TextsAtX(dc, kX0 + W + 1500), c.right) << c.traces << "/" << c.interval;
        EXPECT_EQ(TextsAtX(dc, kX0 + W + 200), c.bars) << c.traces << "/" << c.interval;
        // Ticks are the lines that run from 250 left of the origin up to it; checking both ends
        // keeps other lines out of the count.
        int ticks = 0;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
            ticks += r->points[0].x == kX0 - 250 && r->points[1].x == kX0;
        EXPECT_EQ(ticks, c.ticks) << c.traces << "/" << c.interval;
    }
}

TEST(RecordDrawTest, LeftLabelsShowDepthWhenTracesHaveOne) {
    auto rec = MakeRecord(3, 200);
    // One trace with a depth is enough to switch the whole column to depths, so the traces at zero
    // show "0" rather than a channel name.
    rec->GetTrace(1)->SetReceiverXyz(0.0, 0.0, 12.5);
    RecordingDC dc;
    Draw(*rec, dc);
    std::vector<std::string> left;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        if (r->points[0].x == kX0 - 200) {
            left.push_back(r->text);
            EXPECT_EQ(r->textAlign, TextAlign::Right | TextAlign::Baseline);
        }
    EXPECT_EQ(left, (std::vector<std::string>{"0", "12.5", "0"}));
}

// The label turns a page height back into a physical value: the descaling factor multiplies it and
// the zoom divides it, so doubling the zoom would halve the 250.
TEST(RecordDrawTest, AmplitudeBarShowsHalfTheIntervalInPhysicalUnits) {
    auto rec = MakeRecord(1, 200);
    rec->display.traceInterval = 2000;
    rec->display.ampZoom = 4.0f;
    rec->GetTrace(0)->SetDescale(0.5);
    RecordingDC dc;
    Draw(*rec, dc);
    const int W = static_cast<int>(rec->display.sampleCount * rec->display.timeScale);
    std::vector<std::string> bar;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
        if (r->points[0].x == kX0 + W + 200)
            bar.push_back(r->text);
    // 1000 x 0.5 / (4 x 0.5)
    EXPECT_EQ(bar, (std::vector<std::string>{"250"}));
}

// Records open normalised: each trace fills its row about its mean whatever its units (counts x 1e-6
// riding on an offset, values of 1e8, a negative descaling factor); unnormalised and "Pickup" draw the
// samples times the scale formula, which leaves the counts a flat line.
TEST(RecordDrawTest, NormalisedTracesFillTheirRowsAboutTheirMean) {
    auto rec = MakeRecord(3, 400);
    // The factors differ widely in size and one is negative, so a row can fill its height only if
    // scaling rests on the spread of the samples and not on their units or sign.
    const double descale[3] = {1e-6, 1000.0, -0.5};
    for (int k = 0; k < 3; ++k) {
        QZ_WaveTrace& t = *rec->GetTrace(k);
        t.SetDescale(descale[k]);
        for (int i = 0; i < 400; ++i) {
            // 400 steps of 0.05 cover 20 radians, a little over three periods, so the mean of the
            // sine is about 0.03 and not zero. The larger swing, 1.03, is scaled to 1000 and the
            // smaller, 0.97, reaches about 942.
            const double wave = std::sin(i * 0.05);
            t.GetSamples()[i] = static_cast<float>(k == 0   ? 2770.0 + 160.0 * wave
                                                   : k == 1 ? 1.2e8 * wave
                                                            : wave);
        }
    }
    rec->ResetDisplay();
    // The reset has undone the value set by MakeRecord. The limits of 1000 below are half of the
    // interval of 2000, so both settings are checked before use.
    ASSERT_EQ(rec->display.normalize, 1);
    ASSERT_EQ(rec->display.traceInterval, 2000);
    // The drawn extent of each row about its zero line.
    auto extents = [&](std::vector<std::pair<int, int>>& out) {
        RecordingDC dc;
        Draw(*rec, dc);
        const auto wiggles = Wiggles(dc, 10);
        out.clear();
        for (std::size_t k = 0; k < wiggles.size(); ++k) {
            // Start values beyond any drawn offset, so the first point replaces both. They are a
            // quarter of the int range, which leaves room for the arithmetic.
            int lo = 1 << 30, hi = -(1 << 30);
            for (const Point& p : wiggles[k]->points) {
                lo = std::min(lo, p.y - rec->drawnTraces[k].y);
                hi = std::max(hi, p.y - rec->drawnTraces[k].y);
            }
            out.emplace_back(lo, hi);
        }
    };
    std::vector<std::pair<int, int>> rows;
    extents(rows);
    ASSERT_EQ(rows.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // The larger swing from the mean reaches half the interval, the other nearly as far.
        EXPECT_NEAR(std::max(-rows[k].first, rows[k].second), 1000, 2) << k;
        EXPECT_GE(rows[k].first, -1002) << k;
        EXPECT_LE(rows[k].second, 1002) << k;
        EXPECT_GT(rows[k].second - rows[k].first, 1800) << k;
    }
    // In both modes the sample is multiplied by the scale without removing the mean. The first
    // trace then peaks at 2930 x 1e-6, about 0.003, and rounds to a flat line, while the second
    // would reach 1.2e11 and has to be limited.
    for (int mode : {0, 2}) {
        rec->display.normalize = mode;
        extents(rows);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_LE(rows[0].second - rows[0].first, 1) << mode;    // 0.003 page units
        EXPECT_GE(rows[1].second - rows[1].first, 9000) << mode; // pinned to the page
        EXPECT_LE(rows[2].second - rows[2].first, 1) << mode;
    }
}

TEST(RecordDrawTest, ReferenceRecordIsDrawnOverEachTrace) {
    auto rec = MakeRecord(4, 200);
    auto ref = MakeRecord(3, 200); // one trace short: the last row has no overlay
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc, false, ref.get()), 4);
    // The overlay uses the same pen width as the traces, so both are counted: 4 traces and 3
    // overlays make 7. An overlay directly follows its trace, which puts the first one at index 1.
    const auto wiggles = Wiggles(dc, 10);
    ASSERT_EQ(wiggles.size(), 7u);
    int blue = 0;
    // Blue sits in the high byte of the colour value and red in the low one, so 0xFF0000 is blue
    // here.
    for (const DrawRecord* r : wiggles)
        blue += r->pen.color == 0xFF0000;
    EXPECT_EQ(blue, 3);
    EXPECT_EQ(wiggles[1]->pen.color, 0xFF0000u);
}

TEST(RecordDrawTest, LineColourModes) {
    struct Case {
        int mode;
        std::vector<ColorRef> colors;
    };
    // Mode 2 alternates red and blue by row; mode 16 takes successive palette entries.
    const Case cases[] = {
        {0, {0, 0, 0}},
        {2, {0x0000FF, 0xFF0000, 0x0000FF}},
        {16, {0x9F1D1D, 0xFF8C00, 0xFFD700}},
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(3, 200);
        rec->display.lineColor = static_cast<std::int16_t>(c.mode);
        RecordingDC dc;
        Draw(*rec, dc);
        const auto wiggles = Wiggles(dc, 10);
        ASSERT_EQ(wiggles.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(wiggles[i]->pen.color, c.colors[i]) << c.mode << " " << i;
    }
    // Position 11 has the same colour as row 0, as a palette of eleven entries that starts again
    // would give; position 21 then falls on entry 21 - 11 = 10.
    EXPECT_EQ(TraceLineColor(16, 11), 0x9F1D1Du);
    EXPECT_EQ(TraceLineColor(16, 21), 0xFF69B4u);
}

TEST(RecordDrawTest, ClipPercentLimitsTheWiggles) {
    auto rec = MakeRecord(1, 200);
    // Alternating samples of 1e5 go far past the limit on both sides, so clipping has to work
    // upwards and downwards.
    for (int i = 0; i < 200; ++i)
        rec->GetTrace(0)->GetSamples()[i] = i % 2 ? 1e5f : -1e5f;
    rec->display.traceInterval = 2000;
    rec->display.clipPercent = 45;
    RecordingDC dc;
    Draw(*rec, dc);
    const auto wiggles = Wiggles(dc, 10);
    ASSERT_EQ(wiggles.size(), 1u);
    int most = 0;
    for (const Point& p : wiggles[0]->points)
        most = std::max(most, std::abs(p.y - rec->drawnTraces[0].y));
    // The percentage refers to the trace interval: 45 % of 2000 is 900 on either side of the zero
    // line.
    EXPECT_EQ(most, 900);
}

TEST(RecordDrawTest, ReductionVelocityShiftsTheWindow) {
    // The shift in samples is distance / (velocity x dt), less the lead. Distance 0.2 at velocity
    // 1 gives 200 samples; 200 - 500 is negative, so the window stays at sample 0 and the curve
    // moves right by 300 samples x 4 = 1200 page units.
    struct Case {
        float velocity;
        double distance;
        int firstX;      // x of the first wiggle point relative to the origin
        int firstSample; // value of the first drawn sample
    };
    // timeScale 4: the lead is 500 samples; dt 0.001: distance 2 at 1 gives 2000 samples.
    const Case cases[] = {
        {0.0f, 2.0, 0, 0},
        {0.0005f, 2.0, 0, 0}, // below the threshold: off
        {1.0f, 2.0, 0, 1500}, // window starts 2000 - 500 samples later
        {1.0f, 0.2, 1200, 0}, // 200 < 500: drawn 300 samples to the right
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(1, 4096);
        QZ_WaveTrace& t = *rec->GetTrace(0);
        t.SetSampleInterval(0.001);
        // Below index 4000 the sample value equals its index, so the height of the first point
        // tells which sample the window starts at.
        for (int i = 0; i < 4096; ++i)
            t.GetSamples()[i] = static_cast<float>(i % 4000);
        // Halves the drawn heights: the window that starts at sample 1500 begins 750 above the
        // zero line, hence the division by 2 in the last check.
        t.GetHeader().DRAW_SIZE_FACTOR = 0.5;
        t.SetReceiverXyz(c.distance, 0.0, 0.0);
        rec->ResetDisplay();
        // The expected x values and the lead of 500 samples hold only at this scale, so a
        // different default must stop the test here.
        ASSERT_EQ(rec->display.timeScale, 4.0f);
        // The reset above has turned normalising on again, and heights would then no longer give
        // the sample index.
        rec->display.normalize = 0;
        rec->display.reduceVelocity = c.velocity;
        RecordingDC dc;
        Draw(*rec, dc);
        const auto wiggles = Wiggles(dc, 10);
        ASSERT_EQ(wiggles.size(), 1u) << c.velocity;
        EXPECT_EQ(wiggles[0]->points[0].x - kX0, c.firstX) << c.velocity;
        EXPECT_EQ(wiggles[0]->points[0].y - rec->drawnTraces[0].y, c.firstSample / 2) << c.velocity;
    }
}

TEST(RecordDrawTest, FirstTimeLabelDropsTrailingZeros) {
    struct Case {
        double delay;
        const char* label;
    };
    // Only zeros are dropped and the decimal point stays, so 12.0 becomes "12." and not "12".
    const Case cases[] = {{12.5, "12.5"}, {12.0, "12."}, {0.25, "0.25"}};
    for (const Case& c : cases) {
        auto rec = MakeRecord(2, 200);
        rec->GetTrace(0)->SetDelay(c.delay);
        rec->GetTrace(1)->SetDelay(c.delay);
        RecordingDC dc;
        Draw(*rec, dc);
        int sum = 0, top = 0;
        rec->GetTraceOffsetRange(&sum, &top);
        // The level of the time axis, one interval and 500 below the lowest offset. The label is
        // looked up by its exact point because other texts could hold the same string; if none
        // stands there, the string stays empty and the check fails.
        const int ya = sum + kY0 - 500 - rec->display.traceInterval;
        std::string first;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
            if (r->points[0] == (Point{kX0, ya - 150}))
                first = r->text;
        EXPECT_EQ(first, c.label);
    }
}

TEST(RecordDrawTest, TimeAxisTicksAndTitles) {
    auto rec = MakeRecord(2, 10000);
    FileHeader& fh = *rec->GetFileHeader();
    SetHeaderText(fh.ACQUISITION_DATE, "2024/01/02");
    SetHeaderText(fh.ACQUISITION_TIME, "10:20:30");
    SetHeaderText(fh.NOTE, "file note");
    SetHeaderText(fh.COMMENTS, "comments");
    rec->path = "record.sg2";
    // Seconds and microseconds are given separately; the title joins them with six decimals, so 42
    // becomes .000042.
    rec->SetFileTime(5, 42);
    // The record has 10000 samples but the window stops at 4096. The tick count and labels below
    // rest on this and on the scale of 4, where 10 mm are 1000 page units or 250 samples.
    ASSERT_EQ(rec->display.sampleCount, 4096);
    ASSERT_EQ(rec->display.timeScale, 4.0f);
    RecordingDC dc;
    Draw(*rec, dc);
    // Tick step 10 mm = 250 samples: ticks at 0 .. 4000, every second one labelled.
    int ticks = 0;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        ticks += r->pen.style == PenStyle::Dot && r->points[0].x == r->points[1].x && r->points[0].y == kY0;
    // 4000 / 250 = 16 steps and the tick at 0 make 17. The next would lie at 4250, past the
    // window.
    EXPECT_EQ(ticks, 17);
    EXPECT_TRUE(HasText(dc, "0."));
    EXPECT_TRUE(HasText(dc, "5")); // 500 samples x 0.01 s
    EXPECT_TRUE(HasText(dc, "40"));
    // 2.5 s belongs to the tick at sample 250, one of those without a label.
    EXPECT_FALSE(HasText(dc, "2.5"));
    EXPECT_TRUE(HasText(dc, "Time(sec)"));
    EXPECT_TRUE(HasText(dc, "2024/01/02 10:20:30 +5.000042s"));
    EXPECT_TRUE(HasText(dc, "file note"));
    EXPECT_TRUE(HasText(dc, "comments"));
    EXPECT_TRUE(HasText(dc, "record.sg2"));
}

TEST(RecordDrawTest, TimeTitleStandsHalfTheWindowRightOfTheOrigin) {
    struct Case {
        int x0;
        int titleX; // x0 + trunc(N s / 2), N s / 2 = 2.25
    };
    // The offset is truncated before the origin is added: -1000 + 2 = -998. Truncating the sum
    // -997.75 would give -997, a difference that shows only for a negative origin.
    const Case cases[] = {{3000, 3002}, {-1000, -998}};
    for (const Case& c : cases) {
        auto rec = MakeRecord(1, 3);
        SetHeaderText(rec->GetFileHeader()->TIMEUNITS, "Time(sec)");
        rec->display.timeScale = 1.5f;
        ASSERT_EQ(rec->display.sampleCount, 3);
        RecordingDC dc;
        ColorRankTable table;
        ASSERT_EQ(DrawTraces(*rec, dc, c.x0, kY0, table, false, nullptr, nullptr, nullptr), 1);
        int found = 0;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
            if (r->text == "Time(sec)") {
                ++found;
                EXPECT_EQ(r->points[0].x, c.titleX) << c.x0;
            }
        EXPECT_EQ(found, 1) << c.x0;
    }
}

TEST(RecordDrawTest, TickStepBelowOneSampleStillEnds) {
    auto rec = MakeRecord(1, 10);
    // 1000 page units / 5000 is 0.2 samples, which truncates to a step of 0, and a loop with that
    // step would not advance. A least step of one sample gives one tick for each of the 10
    // samples.
    rec->display.timeScale = 5000.0f; // 10 mm is a fifth of a sample
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc), 1);
    int ticks = 0;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        ticks += r->pen.style == PenStyle::Dot && r->points[0].x == r->points[1].x;
    EXPECT_EQ(ticks, 10);
}

TEST(RecordDrawTest, HatchCellsPerSampleOnScreenAndPerMillimetreOnPaper) {
    struct Case {
        bool printing;
        float scale;
        int cells; // per pair of neighbouring traces
    };
    // Cells wide enough that the rank fill takes none of their triangles for slivers.
    const Case cases[] = {{false, 200.0f, 999}, {true, 0.5f, 4}, {true, 200.0f, 999}};
    // On paper a cell spans 1 mm or 100 page units: at scale 0.5 that is 200 samples, so 1000
    // samples hold 4 whole cells. At scale 200 it would be half a sample and the step stays at 1,
    // giving 999 cells as on screen.
    for (const Case& c : cases) {
        auto rec = MakeRecord(3, 1000);
        rec->display.plotType = kPlotHatch;
        rec->display.timeScale = c.scale;
        rec->display.ampMin = -1.0f;
        rec->display.ampMax = 1.0f;
        RecordingDC dc(Size{}, 96, c.printing);
        ASSERT_EQ(Draw(*rec, dc), 3);
        // Three traces form two neighbouring pairs, and each cell is split into two triangles,
        // hence 2 x 2 x cells.
        EXPECT_EQ(dc.Count(RecordKind::Polygon), 2 * 2 * c.cells) << c.printing << " " << c.scale;
        EXPECT_TRUE(Wiggles(dc, 10).empty()); // no wave bit
    }
}

TEST(RecordDrawTest, HatchCellsStopAtTheEndOfAShortTrace) {
    auto rec = MakeRecord(3, 100);
    // The short trace is in the middle, so it belongs to both pairs. Its 50 samples allow 49
    // cells, and reading on to the 100 samples of its neighbours would run past its end.
    ASSERT_TRUE(rec->GetTrace(1)->Resize(50));
    rec->display.plotType = kPlotHatch | kPlotWave;
    rec->display.ampMin = -1.0f;
    rec->display.ampMax = 1.0f;
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc), 3);
    EXPECT_EQ(dc.Count(RecordKind::Polygon), 2 * 49 + 2 * 49);
    EXPECT_EQ(Wiggles(dc, 10).size(), 3u);
}

TEST(RecordDrawTest, HatchTriangleCornersAndValues) {
    auto rec = MakeRecord(2, 3);
    rec->display.traceInterval = 1000;
    rec->display.timeScale = 100.0f;
    rec->display.plotType = kPlotHatch;
    // Three samples make two cells and so four triangles, few enough to check one by its corners.
    rec->display.sampleCount = 3;
    RecordingDC dc;
    Draw(*rec, dc);
    // Cells j = 0, 1; the first triangle of cell 0: (x + s, row 0), (x, row 1), (x, row 0).
    const auto polys = dc.OfKind(RecordKind::Polygon);
    ASSERT_EQ(polys.size(), 4u);
    std::vector<Point> corners = polys[0]->points;
    // Sorted by x, then y, so the test fixes the shape of the triangle and not the corner its
    // outline starts from.
    std::sort(corners.begin(), corners.end(),
              [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    EXPECT_EQ(corners, (std::vector<Point>{{kX0, -3000}, {kX0, -2000}, {kX0 + 100, -2000}}));
}

TEST(RecordDrawTest, SingleTraceHasNoHatchButTheColourBar) {
    auto rec = MakeRecord(1, 100);
    // Hatching and contours both need a neighbouring trace, so one trace gives no triangles; the
    // colour bar has to appear all the same.
    rec->display.plotType = kPlotHatch | kPlotContour;
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc), 1);
    EXPECT_EQ(dc.Count(RecordKind::Polygon), 0);
    const int W = static_cast<int>(rec->display.sampleCount * rec->display.timeScale);
    bool frame = false;
    // A frame is a closed rectangle, stored as five points with the first repeated at the end; its
    // first corner tells it from other polylines.
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
        frame |= r->points.size() == 5 && r->points[0] == (Point{kX0 + W + 2500, kY0 - 1000});
    EXPECT_TRUE(frame);
}

TEST(RecordDrawTest, ContourPassDrawsRankLines) {
    auto rec = MakeRecord(2, 100);
    // Trace 1 rises from 0 to 0.99 along the window, so the values between the two rows cross many
    // ranks and give lines to count.
    for (int i = 0; i < 100; ++i)
        rec->GetTrace(1)->GetSamples()[i] = static_cast<float>(i) / 100.0f;
    rec->display.plotType = kPlotContour;
    rec->display.ampMin = 0.0f;
    rec->display.ampMax = 1.0f;
    rec->display.rightLabels = 0;
    RecordingDC dc;
    ColorRankTable table;
    // Called directly because the table is checked afterwards: the draw must have set its range
    // from ampMin and ampMax.
    DrawTraces(*rec, dc, kX0, kY0, table, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(dc.Count(RecordKind::Polygon), 0);
    EXPECT_FLOAT_EQ(table.Minimum(), 0.0f);
    EXPECT_FLOAT_EQ(table.Maximum(), 1.0f);
    int rankLines = 0;
    // Rank lines are the slanted ones; axes and ticks are horizontal or vertical and fail one of
    // the two conditions.
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        rankLines += r->points[0].y != r->points[1].y && r->points[0].x != r->points[1].x;
    EXPECT_GT(rankLines, 10);
}

TEST(RecordDrawTest, SurfaceMapHidesEarlierTracesWithWhiteBands) {
    auto rec = MakeRecord(3, 200);
    rec->display.traceInterval = 1000;
    rec->display.ampRange = 1000.0f;
    rec->display.ampMin = -1000.0f;
    rec->display.ampMax = 1000.0f;
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc, true), 3);
    const auto polys = dc.OfKind(RecordKind::Polygon);
    // One white band for each trace, which covers what was drawn before it where the curves
    // overlap.
    ASSERT_EQ(polys.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(polys[i]->brush, Brush::SolidBrush(kWhite));
        // The band ends 1000 below the zero line. Interval and amplitude range are both 1000 here,
        // so this check does not tell which of them sets the distance.
        EXPECT_EQ(polys[i]->points.back().y, rec->drawnTraces[i].y - 1000);
        // Shifted right by (n - i - 1) x d x 0.7.
        EXPECT_EQ(polys[i]->points[0].x, kX0 + (2 - i) * 700);
    }
    // The surface map draws its curves with a pen of width 0 instead of 10.
    const auto hairlines = Wiggles(dc, 0);
    EXPECT_EQ(hairlines.size(), 3u);
    // The amplitude axis: ticks every 500 from -1000 to 1000.
    int ticks = 0;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
        ticks += r->points[0].x == kX0 - 200 && r->points[1].x == kX0;
    EXPECT_EQ(ticks, 5);
}

// ---- Component spectra ----

namespace {

// Fills each trace with Gaussian noise of the given amplitude. amplitudes needs an entry for each
// channel, as it is indexed by channel without a check. The line ID ends in the trace index, so a
// label on the page tells which trace was chosen.
std::unique_ptr<QZ_WaveData> ComponentRecord(const std::vector<std::string>& channels, const char* lineId,
                                             const std::vector<float>& amplitudes) {
    auto rec = MakeRecord(static_cast<int>(channels.size()), 2048);
    // The fixed seed makes runs repeatable. One generator serves all traces in turn, so they hold
    // different noise and their spectra are not copies of each other.
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        QZ_WaveTrace& t = *rec->GetTrace(static_cast<int>(i));
        SetHeaderText(t.GetHeader().CHANNEL_NAME, channels[i]);
        SetHeaderText(t.GetHeader().LINE_ID, std::string(lineId) + std::to_string(i));
        for (int k = 0; k < 2048; ++k)
            t.GetSamples()[k] = amplitudes[i] * noise(gen);
    }
    rec->ResetDisplay();
    return rec;
}

// The order of the result is the order of drawing: vertical, second horizontal, first horizontal.
// A missing component leaves no entry, so the length tells how many were found.
std::vector<ColorRef> PanelColors(const RecordingDC& dc) {
    std::vector<ColorRef> out;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
        if (r->pen.width == 10)
            out.push_back(r->pen.color);
    return out;
}

} // namespace

TEST(RecordDrawTest, ComponentSpectraFallBackToTheFirstThreeTraces) {
    // The letters match no component, and in "XYZ0" the digit comes too late to be read as a
    // station number, so the choice falls back on positions 0, 1 and 2.
    auto rec = ComponentRecord({"A", "B", "C"}, "XYZ", {1.0f, 1.0f, 1.0f});
    SpectrumSettings settings;
    RecordingDC dc;
    DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
    // Vertical (trace 2) blue, second horizontal (trace 1) green, first horizontal (trace 0) red.
    EXPECT_EQ(PanelColors(dc), (std::vector<ColorRef>{0xFF0000, 0x00FF00, 0x0000FF}));
    EXPECT_TRUE(HasText(dc, "XYZ2"));
    EXPECT_TRUE(HasText(dc, "H/V"));

    auto two = ComponentRecord({"A", "B"}, "XYZ", {1.0f, 1.0f});
    RecordingDC dc2;
    DrawComponentSpectra(*two, dc2, 0, 0, 0, settings);
    EXPECT_TRUE(dc2.Records().empty());
    // Trace 7 does not exist in a record of three, so the call must return before drawing. The
    // context of the previous check is reused, since it has to be empty still.
    DrawComponentSpectra(*rec, dc2, 0, 0, 7, settings); // no such trace
    EXPECT_TRUE(dc2.Records().empty());
}

TEST(RecordDrawTest, ComponentSpectraByStationNumberAndByLetter) {
    struct Case {
        std::vector<std::string> channels;
        const char* lineId;
        std::vector<ColorRef> colors;
        std::string vertical; // LINE_ID of the trace drawn in blue
    };
    // The rules are tried in order: H and V with the station number, then X, Y and Z with it, then
    // component letters if there is no number. The last case has the letters of the third but a
    // number in its ID, so the letters are not tried and the vertical is trace 2 instead of trace
    // 1.
    const Case cases[] = {
        // "S1" + index: k = 10 from the second character of "S10"; H10 and V10 are found.
        {{"Q", "H10", "V10"}, "S1", {0xFF0000, 0x0000FF}, "S12"},
        // No H/V pair with that number: X, Y, Z with the number.
        {{"Y10", "Z10", "X10"}, "S1", {0xFF0000, 0x00FF00, 0x0000FF}, "S11"},
        // No number: component letters.
        {{"BHN", "BHZ", "BHE"}, "ABC", {0xFF0000, 0x00FF00, 0x0000FF}, "ABC1"},
        {{"UDV", "EWH", "X"}, "ABC", {0xFF0000, 0x0000FF}, "ABC0"},
        // "AB0": the number 0 from the third character; no H0/V0, no X0/Y0/Z0: positions 0, 1, 2.
        {{"BHN", "BHZ", "BHE"}, "AB", {0xFF0000, 0x00FF00, 0x0000FF}, "AB2"},
    };
    for (const Case& c : cases) {
        auto rec = ComponentRecord(c.channels, c.lineId, {1.0f, 1.0f, 1.0f});
        SpectrumSettings settings;
        RecordingDC dc;
        DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
        EXPECT_EQ(PanelColors(dc), c.colors) << c.lineId << " " << c.channels[0];
        // The vertical stands in the top row: its label is the first text.
        ASSERT_FALSE(dc.Texts().empty());
        EXPECT_EQ(dc.Texts()[0], c.vertical) << c.lineId << " " << c.channels[0];
    }
}

TEST(RecordDrawTest, HVComponentRowsFollowThePlotHeight) {
    struct Case {
        int height;
        int vertical, second, first; // zero lines: y1, y1 + hgt / 8, y1 + 2 hgt / 8
    };
    // 10004 is not a multiple of 8 and shows where whole-number division cuts. An eighth is 1250,
    // but 2 x 10004 / 8 is 2501, so the rows lie at -3752, -3752 + 1250 = -2502 and -3752 + 2501 =
    // -1251.
    const Case cases[] = {{10000, -3750, -2500, -1250}, {10004, -3752, -2502, -1251}};
    for (const Case& c : cases) {
        auto rec = ComponentRecord({"BHE", "BHN", "BHZ"}, "XYZ", {1.0f, 1.0f, 1.0f});
        SpectrumSettings settings;
        settings.plotHeight = c.height;
        RecordingDC dc;
        DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
        std::vector<int> rows;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
            if (r->pen.width == 10)
                rows.push_back(r->points.back().y); // the last point lies on the zero line
        EXPECT_EQ(rows, (std::vector<int>{c.vertical, c.second, c.first})) << c.height;
        // The frame starts at x = 500 and the labels stand 250 to the right of its far edge.
        const int labelX = 500 + settings.plotWidth + 250;
        std::vector<std::string> labels;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
            if (r->points[0].x == labelX)
                labels.push_back(r->text + "@" + std::to_string(r->points[0].y));
        EXPECT_EQ(labels, (std::vector<std::string>{"XYZ2@" + std::to_string(c.vertical),
                                                    "XYZ1@" + std::to_string(c.second),
                                                    "XYZ0@" + std::to_string(c.first)}))
            << c.height;
    }
}

TEST(RecordDrawTest, HVRatioCurveSitsAtTheAmplitudeRatio) {
    // Horizontals twice the vertical's noise: log10 of the power ratio is log10(4).
    auto rec = ComponentRecord({"BHE", "BHN", "BHZ"}, "XYZ", {2.0f, 2.0f, 1.0f});
    SpectrumSettings settings;
    RecordingDC dc;
    DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
    const DrawRecord* curve = nullptr;
    // The ratio curve is drawn with a pen of width 50, the component spectra with 10, so the width
    // alone picks it out.
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
        if (r->pen.width == 50)
            curve = r;
    ASSERT_NE(curve, nullptr);
    // Log x from 10^-3 (the float 0.01 lies just below 10^-2) to 10^3; spectrum step 0.05 Hz (dt 0.01):
    // points j = 2 .. 1000.
    ASSERT_EQ(curve->points.size(), 999u);
    const int x1 = 500, w = settings.plotWidth, hgt = settings.plotHeight;
    // The component rows take half the plot height, a gap of 1000 follows, and the ratio frame has
    // the full height: -5000 - 1000 - 10000 = -16000 at its lower edge.
    const int yb = static_cast<int>(0 - 0.5 * hgt - 1000 - hgt);
    // The last point is the highest frequency, 50 Hz. Six decades over 12000 units give 2000 each,
    // so x is 500 + 4.699 x 2000, truncated to 9897.
    EXPECT_EQ(curve->points.back().x, static_cast<int>(x1 + (std::log10(50.0) + 3.0) * w / 6.0));
    // Ratio decades run from -3 to 2, so each takes 10000 / 5 = 2000 units and the curve lies
    // 3.602 x 2000, about 7204, above the lower edge. The two horizontals must act as an average:
    // their sum would give a ratio of 8 and lie about 600 higher, outside the tolerance.
    const double expectedY = yb + (hgt / 5) * (std::log10(4.0) + 3.0);
    double mean = 0.0;
    for (const Point& p : curve->points)
        mean += p.y;
    mean /= static_cast<double>(curve->points.size());
    EXPECT_NEAR(mean, expectedY, 300.0);
    EXPECT_TRUE(HasText(dc, "Frequence, Hz"));
    // The limits in use are written back to the settings. The default maximum lies above the 50 Hz
    // the data reach and is still kept.
    EXPECT_EQ(settings.maxFrequency, 1000.0f);
    EXPECT_EQ(settings.minFrequency, 0.01f);
}

TEST(RecordDrawTest, HVFrequencyRangeIsWrittenBack) {
    struct Case {
        float maxIn, minIn, maxOut, minOut;
    };
    // dt 0.01: spectrum step 0.05 Hz, Nyquist 50 Hz.
    const Case cases[] = {
        {1000.0f, 0.01f, 1000.0f, 0.01f},
        {0.02f, 0.01f, 50.0f, 0.01f},
        {0.02f, 100.0f, 50.0f, 0.05f},
        {10.0f, 20.0f, 10.0f, 0.05f},
    };
    // A maximum below one spectrum step, such as 0.02, becomes 50 Hz; a minimum that is not below
    // the maximum, such as 20 against 10, becomes one step. A minimum below one step is kept as it
    // is.
    for (const Case& c : cases) {
        auto rec = ComponentRecord({"E", "N", "Z"}, "XYZ", {1.0f, 1.0f, 1.0f});
        SpectrumSettings settings;
        settings.maxFrequency = c.maxIn;
        settings.minFrequency = c.minIn;
        RecordingDC dc;
        DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
        EXPECT_FLOAT_EQ(settings.maxFrequency, c.maxOut) << c.maxIn << " " << c.minIn;
        EXPECT_FLOAT_EQ(settings.minFrequency, c.minOut) << c.maxIn << " " << c.minIn;
    }
}

TEST(RecordDrawTest, HVAxisTitleFollowsTheTimeUnit) {
    struct Case {
        const char* timeUnits;
        int frequencyAxis;
        const char* title;
    };
    const Case cases[] = {
        {"Time(sec)", 1, "Frequence, Hz"},   {"Time(msec)", 1, "Frequence, KHz"},
        {"Time(usec)", 1, "Frequence, MHz"}, {"Distance(m)", 1, "Wave number"},
        {"Time, sec", 1, "Frequence, Hz"},   {"Time(sec)", 0, "Wavelength (sec)"},
        {"Samples", 1, "Wave number"},
    };
    // The unit is found with or without brackets. A time unit shorter than a second raises the
    // frequency unit to match, and text without a time unit gives a wave number. The spelling of
    // the titles must equal the drawn strings exactly.
    for (const Case& c : cases) {
        auto rec = ComponentRecord({"E", "N", "Z"}, "XYZ", {1.0f, 1.0f, 1.0f});
        SetHeaderText(rec->GetFileHeader()->TIMEUNITS, c.timeUnits);
        SpectrumSettings settings;
        settings.frequencyAxis = c.frequencyAxis;
        RecordingDC dc;
        DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
        EXPECT_TRUE(HasText(dc, c.title)) << c.timeUnits;
    }
}

TEST(RecordDrawTest, HVSemiLogAndWavelengthCurvesStayInTheFrame) {
    for (int frequencyAxis : {1, 0}) {
        auto rec = ComponentRecord({"E", "N", "Z"}, "XYZ", {1.0f, 1.0f, 1.0f});
        SpectrumSettings settings;
        // The linear axis is checked for frequency and for wavelength. The latter runs the other
        // way: 20 Hz becomes 0.05 s and 0.1 Hz becomes 10 s.
        settings.logX = 0;
        settings.frequencyAxis = frequencyAxis;
        settings.maxFrequency = 20.0f;
        settings.minFrequency = 0.1f;
        RecordingDC dc;
        DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
        const DrawRecord* curve = nullptr;
        for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
            if (r->pen.width == 50)
                curve = r;
        ASSERT_NE(curve, nullptr) << frequencyAxis;
        // The limits below hold trivially for an empty curve, so it must have points first.
        EXPECT_FALSE(curve->points.empty()) << frequencyAxis;
        for (const Point& p : curve->points) {
            EXPECT_GE(p.x, 500) << frequencyAxis;
            EXPECT_LE(p.x, 500 + settings.plotWidth) << frequencyAxis;
        }
    }
}

TEST(RecordDrawTest, HVRatioAxisWithoutDecadesDrawsNoCurve) {
    auto rec = ComponentRecord({"E", "N", "Z"}, "XYZ", {1.0f, 1.0f, 1.0f});
    SpectrumSettings settings;
    // Equal limits leave no decades between them, and the height per decade would be a division by
    // zero. Only the ratio curve is dropped; the three component panels are still drawn.
    settings.ratioMaxDecade = 1;
    settings.ratioMinDecade = 1;
    RecordingDC dc;
    DrawComponentSpectra(*rec, dc, 0, 0, 0, settings);
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polyline))
        EXPECT_NE(r->pen.width, 50);
    EXPECT_EQ(PanelColors(dc).size(), 3u);
}

// Several tests above count on these values: the five ratio decades, the width of 12000 and the
// height of 10000 enter their expected coordinates.
TEST(SpectrumSettingsTest, StartValues) {
    const SpectrumSettings s;
    EXPECT_EQ(s.ratioMaxDecade, 2);
    EXPECT_EQ(s.ratioMinDecade, -3);
    EXPECT_EQ(s.maxFrequency, 1000.0f);
    EXPECT_EQ(s.minFrequency, 0.01f);
    EXPECT_EQ(s.frequencyAxis, 1);
    EXPECT_EQ(s.logX, 1);
    EXPECT_EQ(s.plotWidth, 12000);
    EXPECT_EQ(s.plotHeight, 10000);
}

TEST(RecordDrawTest, ExtremeHeaderValuesDrawWithoutOverflow) {
    auto rec = MakeRecord(3, 300);
    for (int i = 0; i < 3; ++i) {
        QZ_WaveTrace& t = *rec->GetTrace(i);
        // Distances of 1e12 and more in a layout by distance give rows far beyond the int range.
        // They must be limited before conversion, since converting a double that does not fit an
        // int is undefined in C++.
        t.SetReceiverXyz(1e12 * (i + 1), 0.0, 0.0);
        t.SetDelay(i);
        TraceHeader& h = t.GetHeader();
        h.PICKUP = 100;
        h.P_POLARITY = 1;
        h.AMPPICKUP = 1e30;
        h.CALC_ARRIVAL = 1e30;
    }
    rec->GetTrace(0)->SetSampleInterval(0.0); // the reference interval: every delay is infinitely far
    rec->display.layoutMode = kLayoutDistance;
    rec->display.plotType = kPlotWave | kPlotHatch | kPlotContour;
    // A very small velocity: 1e12 / 0.001 is a delay of about 1e15 before the division by the
    // sample interval, which is zero for trace 0.
    rec->display.reduceVelocity = 1e-3f + 1e-6f;
    rec->display.ampMin = -1.0f;
    rec->display.ampMax = 1.0f;
    // Drawn in both styles, as the surface map places its curves differently; the drawn rows have
    // to stay within the limit each time.
    for (bool surfaceMap : {false, true}) {
        RecordingDC dc;
        ASSERT_EQ(Draw(*rec, dc, surfaceMap), 3);
        for (int r = 0; r < 3; ++r) {
            EXPECT_LE(std::abs(rec->drawnTraces[r].y), kCoordinateLimit);
        }
    }
}

TEST(RecordDrawTest, WindowBeforeTheRecordStartDrawsFromSampleZero) {
    auto rec = MakeRecord(2, 300);
    rec->display.plotType = kPlotWave | kPlotHatch;
    // The first 50 places of the window have no samples. They must stay blank: 50 samples x 10
    // units put sample 0 at 500 right of the origin, and an index below zero would read outside
    // the trace.
    rec->display.firstSample = -50;
    rec->display.timeScale = 10.0f;
    rec->display.ampMin = -1.0f;
    rec->display.ampMax = 1.0f;
    RecordingDC dc;
    ASSERT_EQ(Draw(*rec, dc), 2);
    const auto wiggles = Wiggles(dc, 10);
    ASSERT_EQ(wiggles.size(), 2u);
    EXPECT_EQ(wiggles[0]->points[0].x, kX0 + 500);
    // Hatch cells start at sample 0 too: the leftmost corner lies 50 samples in.
    int leftmost = 1 << 30;
    for (const DrawRecord* r : dc.OfKind(RecordKind::Polygon))
        for (const Point& p : r->points)
            leftmost = std::min(leftmost, p.x);
    EXPECT_EQ(leftmost, kX0 + 500);
}
