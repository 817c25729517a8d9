// The QPainter surface reduces image polylines to what each pixel column can show. Records drawn with
// and without the reduction must give the same picture: wiggles, shaded lobes, clipped traces, picks and
// a reduced time window, each compared pixel by pixel.

#include "platform/qt/qpainter_dc.h"

#include "plot/rank_table.h"
#include "wave/record_draw.h"
#include "wave/wave_data.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Noise with a decaying arrival on every trace, its onset moving along the record, and one spike.
std::unique_ptr<QZ_WaveData> MakeRecord(int traces, int samples) {
    auto r = std::make_unique<QZ_WaveData>();
    EXPECT_EQ(r->CreateTraces(traces, samples), 1);
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int i = 0; i < traces; ++i) {
        float* x = r->GetTrace(i)->GetSamples();
        const int onset = samples / 8 + i * samples / (2 * traces);
        for (int k = 0; k < samples; ++k) {
            float v = noise(gen);
            if (k > onset)
                v += 30.0f * std::exp(-(k - onset) / (samples / 12.0f)) * std::sin(0.03f * (k - onset));
            x[k] = v;
        }
        x[samples / 2 + i] = 120.0f;
        r->GetTrace(i)->SetPickP(onset, 3.0f);
    }
    r->ResetDisplay();
    // The samples at their own scale (about a pixel of noise, the spikes a few pixels).
    r->display.normalize = 0;
    return r;
}

QImage Draw(QZ_WaveData& rec, bool reduce, int lineWeight) {
    QImage img(1200, 700, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainterDC dc(&img);
        dc.SetMapMode(MapMode::HiMetric);
        dc.SetPolylineReduction(reduce);
        rec.display.lineWeight = static_cast<std::int16_t>(lineWeight);
        ColorRankTable table;
        DrawTraces(rec, dc, 1000, -500, table, false, nullptr, nullptr, nullptr);
    }
    return img;
}

struct Difference {
    long drawn = 0;   // pixels not white in the full drawing
    long differ = 0;  // pixels that differ between the two
    bool far = false; // a drawn pixel without its colour within one pixel in the other picture
};

Difference Compare(const QImage& full, const QImage& reduced) {
    Difference d;
    auto near = [](const QImage& img, int x, int y, QRgb c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < img.width() && v < img.height() && img.pixel(u, v) == c)
                    return true;
            }
        return false;
    };
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const QRgb a = full.pixel(x, y);
            const QRgb b = reduced.pixel(x, y);
            d.drawn += a != qRgb(255, 255, 255);
            if (a == b)
                continue;
            ++d.differ;
            // A drawn pixel may move by one pixel, never further.
            const QRgb white = qRgb(255, 255, 255);
            if ((a != white && !near(reduced, x, y, a)) || (b != white && !near(full, x, y, b)))
                d.far = true;
        }
    return d;
}

} // namespace

TEST(PolylineReduction, RecordsDrawTheSamePicture) {
    struct Case {
        const char* name;
        int samples;
        int shade;
        int clip;
        float reduceVelocity;
        int lineWeight;
    };
    const Case cases[] = {
        {"wiggles", 20000, 0, 0, 0.0f, 0},
        {"shaded", 20000, 1, 0, 0.0f, 0},
        {"clipped", 20000, 0, 40, 0.0f, 0},
        {"reduced window", 20000, 0, 0, 3.0f, 0},
        {"few samples per column", 900, 0, 0, 0.0f, 0},
        {"wide pen (not reduced)", 20000, 0, 0, 0.0f, 30},
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(12, c.samples);
        rec->display.shade = static_cast<std::int16_t>(c.shade);
        rec->display.clipPercent = c.clip;
        rec->display.reduceVelocity = c.reduceVelocity;
        for (int i = 0; i < rec->GetTraceCount(); ++i) {
            TraceHeader& h = rec->GetTrace(i)->GetHeader();
            h.SAMPLE_INTERVAL = 1e-5;
            h.RECEIVER_LOCATION[0] = 0.05 * i; // km from the source at the origin
        }
        const QImage full = Draw(*rec, false, c.lineWeight);
        const QImage reduced = Draw(*rec, true, c.lineWeight);
        const Difference d = Compare(full, reduced);
        std::cout << c.name << ": " << d.differ << " of " << d.drawn << " drawn pixels differ\n";
        EXPECT_GT(d.drawn, 10000) << c.name;
        EXPECT_LE(d.differ * 1000, d.drawn) << c.name << ": " << d.differ << " of " << d.drawn;
        EXPECT_FALSE(d.far) << c.name;
    }
}

// Printing keeps every point: a printer-like surface on an image draws the same with the switch either way
// (the reduction is never applied), and a dashed pen is never reduced. A dense wiggle of steep steps,
// about 100 points per column, keeps every drawn pixel within one pixel.
TEST(PolylineReduction, PrintingAndStyledPensKeepEveryPoint) {
    std::vector<Point> zigzag;
    for (int i = 0; i < 4000; ++i)
        zigzag.push_back({i, static_cast<int>(1200 * std::sin(i * 0.37) * std::cos(i * 0.011))});
    auto draw = [&](bool printing, PenStyle style, bool reduce) {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainterDC dc(&img, 96, printing);
            dc.SetPolylineReduction(reduce);
            dc.SetMapMode(MapMode::HiMetric);
            dc.SetWindowOrg(0, 1300);
            dc.SelectPen(Pen{style, 0, kBlack});
            dc.Polyline(zigzag);
        }
        return img;
    };
    EXPECT_EQ(draw(true, PenStyle::Solid, true), draw(true, PenStyle::Solid, false));
    EXPECT_EQ(draw(false, PenStyle::Dash, true), draw(false, PenStyle::Dash, false));
    const Difference d = Compare(draw(false, PenStyle::Solid, false), draw(false, PenStyle::Solid, true));
    EXPECT_FALSE(d.far);
    // Where the path crosses a row's centre in a shallow step, Qt lights nothing, the reduced steep step
    // lights that row: a few pixels per thousand here, never further than one pixel.
    EXPECT_LE(d.differ * 200, d.drawn) << d.differ << " of " << d.drawn;
}

// Long polylines on an image are written into its bits: pixel for pixel what Qt draws of every point, on
// random walks of every scale and density, turning back, along the image's edges and on whole and half
// pixels, in logical units that fall between pixels.
TEST(PolylineReduction, ImagePolylinesLightExactlyQtsPixels) {
    struct Case {
        const char* name;
        double step;  // x step a point, pixels
        double noise; // y step spread, pixels
        bool back;    // x steps of either sign
        int points;
        int x0, y0; // pixels
    };
    const Case cases[] = {
        {"flat noise, 6 a column", 1.0 / 6, 0.05, false, 3000, 20, 100},
        {"noise of a pixel, 6 a column", 1.0 / 6, 0.4, false, 3000, 20, 100},
        {"steep wiggle", 1.0 / 6, 6.0, false, 3000, 20, 150},
        {"dense", 1.0 / 40, 0.3, false, 20000, 20, 100},
        {"sparse", 3.5, 4.0, false, 150, 5, 100},
        {"turning back", 0.7, 0.7, true, 3000, 300, 100},
        {"along the edges", 1.0 / 3, 3.0, false, 1500, -1, 1},
        {"level", 1.0 / 6, 0.0, false, 3000, 20, 100},
        {"steep, a few columns", 0.01, 3.0, false, 3000, 50, 100},
    };
    std::mt19937 gen(3);
    for (const Case& c : cases) {
        std::normal_distribution<double> dy(0.0, c.noise);
        std::uniform_real_distribution<double> dx(-c.step, c.step);
        std::vector<Point> pts;
        double x = c.x0, y = c.y0;
        for (int i = 0; i < c.points; ++i) {
            // Logical units of 0.01 mm: about 0.038 pixels each at 96 dpi.
            pts.push_back({static_cast<int>(std::lround(x * 2540.0 / 96.0)),
                           static_cast<int>(std::lround(-y * 2540.0 / 96.0))});
            x += c.back ? dx(gen) : c.step;
            y = std::clamp(y + dy(gen), c.y0 < 5 ? -1.0 : 0.0, 199.0);
            if (i % 500 == 0 && c.y0 < 5)
                y = i % 1000 == 0 ? 0.0 : 201.0;
        }
        pts.push_back({pts.back().x, 0});
        pts.push_back({pts.back().x + 2540 / 96 * 3, -2540 / 2}); // whole and half pixels
        auto draw = [&](bool reduce) {
            QImage img(600, 200, QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                QPainterDC dc(&img);
                dc.SetPolylineReduction(reduce);
                dc.SetMapMode(MapMode::HiMetric);
                dc.SelectPen(Pen{PenStyle::Solid, 0, Rgb(20, 40, 200)});
                dc.Polyline(pts);
            }
            return img;
        };
        const QImage qt = draw(false);
        const QImage direct = draw(true);
        long differ = 0, drawn = 0;
        for (int v = 0; v < qt.height(); ++v)
            for (int u = 0; u < qt.width(); ++u) {
                drawn += qt.pixel(u, v) != qRgb(255, 255, 255);
                differ += qt.pixel(u, v) != direct.pixel(u, v);
            }
        EXPECT_GT(drawn, 200) << c.name;
        EXPECT_EQ(differ, 0) << c.name << ": " << differ << " of " << drawn << " pixels differ";
    }
}
