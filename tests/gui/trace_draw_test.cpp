// Trace drawing rendered through the QPainter surface: pixels of a wiggle, a shaded area and a hatch
// band, and a picture of a synthetic record (trace_drawing.png in the working directory, the build's
// test folder; KELMU_PICTURE_DIR chooses another) for a person to look at.

#include "platform/qt/qpainter_dc.h"

#include "core/math_constants.h"
#include "plot/rank_table.h"
#include "wave/record_draw.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

using namespace platform;

namespace {

QImage WhiteImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The point must lie inside the image; Near checks that itself before it calls this.
ColorRef At(const QImage& img, Point device) {
    const QRgb v = img.pixel(device.x, device.y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

// Whether any pixel within r device pixels of p has the colour.
bool Near(const QImage& img, Point device, ColorRef color, int r = 1) {
    // Searches a square of 2r + 1 pixels a side, nine pixels for r = 1, because a thin line may
    // land one pixel beside the rounded position. Pixels outside the image are skipped, so a point
    // at the edge is allowed.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int x = device.x + dx, y = device.y + dy;
            if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && At(img, Point{x, y}) == color)
                return true;
        }
    return false;
}

// Samples 50 to 99 form a plateau of 1000. The others keep what the constructor gave them, and the
// wiggle test relies on that being zero.
std::unique_ptr<QZ_WaveTrace> StepTrace() {
    auto t = std::make_unique<QZ_WaveTrace>(150);
    for (int i = 50; i < 100; ++i)
        t->GetSamples()[i] = 1000.0f;
    return t;
}

// Starts at zero and rises, so the crest is a quarter period in and the trough three quarters:
// samples 25 and 75 for a period of 100.
std::unique_ptr<QZ_WaveTrace> SineTrace(int n, double period, float amplitude) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    for (int i = 0; i < n; ++i)
        t->GetSamples()[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * i / period));
    return t;
}

} // namespace

TEST(TraceDrawPixels, WiggleFollowsTheSamples) {
    QImage img = WhiteImage(400, 300);
    Point top, inside, zero, before;
    {
        QPainterDC dc(&img);
        dc.SetMapMode(MapMode::HiMetric);
        auto t = StepTrace();
        const int x0 = 1000, y0 = -6000;
        // One sample takes 50 units along x and one amplitude unit takes one unit along y. Sample
        // 75 of the plateau is therefore at (4750, -5000), from a baseline at -6000.
        DrawSegment(*t, dc, x0, y0, 0, 150, 50.0f, 1.0f, 0, 0, kBlack, 0);
        top = dc.LPtoDP(Point{x0 + 75 * 50, y0 + 1000});
        // Half way between baseline and plateau: it must stay white, because the segment is drawn
        // with a fill of 0.
        inside = dc.LPtoDP(Point{x0 + 75 * 50, y0 + 500});
        zero = dc.LPtoDP(Point{x0 + 25 * 50, y0});
        before = dc.LPtoDP(Point{x0 - 500, y0});
    }
    EXPECT_TRUE(Near(img, top, kBlack));
    EXPECT_EQ(At(img, inside), kWhite);
    EXPECT_TRUE(Near(img, zero, kBlack));
    EXPECT_EQ(At(img, before), kWhite);
}

TEST(TraceDrawPixels, ShadingFillsOnlyTheChosenLobes) {
    struct Case {
        int fill;
        ColorRef positive, negative;
    };
    // A fill of 1 shades the lobes above the baseline, -1 those below it, and 0 neither.
    const Case cases[] = {{1, kBlack, kWhite}, {-1, kWhite, kBlack}, {0, kWhite, kWhite}};
    for (const Case& c : cases) {
        QImage img = WhiteImage(500, 300);
        Point positive, negative;
        {
            QPainterDC dc(&img);
            dc.SetMapMode(MapMode::HiMetric);
            auto t = SineTrace(200, 100.0, 2000.0f);
            const int x0 = 500, y0 = -4000;
            DrawSegment(*t, dc, x0, y0, 0, 200, 60.0f, 1.0f, c.fill, 0, kBlack, 0);
            // Half way up the first (positive) lobe and half way down the second.
            positive = dc.LPtoDP(Point{x0 + 25 * 60, y0 + 1000});
            negative = dc.LPtoDP(Point{x0 + 75 * 60, y0 - 1000});
        }
        // Compared exactly, without Near: the points lie well inside the lobes, where a shift of
        // one pixel makes no difference.
        EXPECT_EQ(At(img, positive), c.positive) << c.fill;
        EXPECT_EQ(At(img, negative), c.negative) << c.fill;
    }
}

TEST(TraceDrawPixels, OpaqueBandHidesWhatLiesBelowTheCurve) {
    QImage img = WhiteImage(500, 300);
    Point under, curve, outside;
    {
        QPainterDC dc(&img);
        dc.SetMapMode(MapMode::HiMetric);
        // The red ground is laid first, so that a white pixel afterwards proves the band covered
        // it. It reaches down to -7900 and so still lies behind the outside point at -7000.
        dc.FillSolidRect(Rect{0, 0, 13000, -7900}, Rgb(200, 0, 0));
        auto t = SineTrace(200, 200.0, 1500.0f);
        const int x0 = 500, y0 = -4000;
        // The band is expected to reach from the curve to 2500 below the baseline, which is -6500.
        // The point 1000 below the baseline falls in it and the one 3000 below does not. Sample 50
        // is the crest, a quarter of the period of 200.
        Draw(*t, dc, x0, y0, 0, 200, 60.0f, 1.0f, -2500);
        under = dc.LPtoDP(Point{x0 + 50 * 60, y0 - 1000});
        curve = dc.LPtoDP(Point{x0 + 50 * 60, y0 + 1500});
        outside = dc.LPtoDP(Point{x0 + 50 * 60, y0 - 3000});
    }
    EXPECT_EQ(At(img, under), kWhite);
    EXPECT_TRUE(Near(img, curve, kBlack)); // the curve stays on top of its band
    EXPECT_EQ(At(img, outside), Rgb(200, 0, 0));
}

TEST(TraceDrawPixels, HatchBandTakesTheRankColours) {
    QZ_WaveData rec;
    ASSERT_EQ(rec.CreateTraces(2, 100), 1);
    // Both traces are constant, so the colour in the band depends on the height alone and not on
    // the sample chosen.
    for (int i = 0; i < 100; ++i) {
        rec.GetTrace(0)->GetSamples()[i] = 0.1f;
        rec.GetTrace(1)->GetSamples()[i] = 0.9f;
    }
    // Called before the fields are set, so that the settings below have the last word.
    rec.ResetDisplay();
    WaveDisplay& w = rec.display;
    // The expected colours use the samples as they are, so normalising is off and the amplitude
    // range is fixed at 0 to 1.
    w.normalize = 0;
    w.plotType = kPlotHatch;
    w.timeScale = 100.0f;
    w.traceInterval = 3000;
    w.ampMin = 0.0f;
    w.ampMax = 1.0f;
    w.leftLabels = w.rightLabels = 0;

    QImage img = WhiteImage(600, 500);
    ColorRankTable table;
    Point upper, lower, above;
    {
        QPainterDC dc(&img);
        dc.SetMapMode(MapMode::HiMetric);
        ASSERT_EQ(DrawTraces(rec, dc, 1000, -500, table, false, nullptr, nullptr, nullptr), 2);
        // The row positions are read after DrawTraces, which reports there where it put each
        // trace.
        const int y0 = rec.drawnTraces[0].y, y1 = rec.drawnTraces[1].y;
        const int x = 1000 + 50 * 100;
        // The band runs linearly from 0.1 at row 0 to 0.9 at row 1.
        upper = dc.LPtoDP(Point{x, y0 + (y1 - y0) / 5});
        lower = dc.LPtoDP(Point{x, y0 + 4 * (y1 - y0) / 5});
        above = dc.LPtoDP(Point{x, y0 + 400});
    }
    // A fifth of the way down gives 0.1 + 0.8 / 5 = 0.26, and four fifths give 0.1 + 0.8 * 4 / 5 =
    // 0.74. The table asked here is the one that was used for drawing.
    EXPECT_EQ(At(img, upper), table.ColorOf(0.26f));
    EXPECT_EQ(At(img, lower), table.ColorOf(0.74f));
    // Without two different colours, a band of one colour could pass both checks above.
    EXPECT_NE(table.ColorOf(0.26f), table.ColorOf(0.74f));
    EXPECT_EQ(At(img, above), kWhite);
}

namespace {

// A shot gather: P and S arrivals with moveout over 24 receivers, a decaying coda and noise.
std::unique_ptr<QZ_WaveData> SyntheticRecord() {
    auto rec = std::make_unique<QZ_WaveData>();
    const int n = 24, samples = 2000;
    if (rec->CreateTraces(n, samples) != 1)
        return nullptr;
    // The fixed seed repeats the same noise from run to run. The standard leaves the algorithm of
    // normal_distribution open, so another standard library may give other values.
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    FileHeader& fh = *rec->GetFileHeader();
    SetHeaderText(fh.ACQUISITION_DATE, "2026/12/21");
    SetHeaderText(fh.ACQUISITION_TIME, "12:00:00");
    SetHeaderText(fh.NOTE, "Synthetic shot gather");
    rec->path = "synthetic.sg2";
    for (int r = 0; r < n; ++r) {
        QZ_WaveTrace& t = *rec->GetTrace(r);
        t.SetSampleInterval(0.001);
        const double distance = 20.0 + 15.0 * r;
        // The first receiver, at distance 20, gets its arrivals at about 0.057 and 0.062 s; the
        // last, at 365, at about 0.172 and 0.265 s. The two arrivals thus move apart along the
        // record.
        const double tp = distance / 3000.0 + 0.05, ts = distance / 1700.0 + 0.05;
        float* x = t.GetSamples();
        for (int i = 0; i < samples; ++i) {
            // The step must equal the sample interval set above, or the arrivals would not match
            // the times in the header.
            const double time = i * 0.001;
            double v = 2.0 * noise(gen);
            if (time > tp)
                v += 120.0 * std::exp(-(time - tp) * 25.0) * std::sin(2 * kPi * 40.0 * (time - tp));
            // The S term is stronger, lower in frequency and slower to decay than the P term. Both
            // sines start at phase zero, so an arrival begins without a jump.
            if (time > ts)
                v += 220.0 * std::exp(-(time - ts) * 12.0) * std::sin(2 * kPi * 18.0 * (time - ts));
            x[i] = static_cast<float>(v);
        }
        TraceHeader& h = t.GetHeader();
        // The picks are sample indexes, cut to whole numbers: 56 and 61 for the first receiver.
        h.PICKUP = static_cast<int>(tp / 0.001);
        h.PICKUP_S = static_cast<int>(ts / 0.001);
        h.NSRATIO = 3.0 + r % 4;
        h.SN_S = 4.0;
        h.P_POLARITY = 1;
        h.S_POLARITY = -2;
        h.AMPPICKUP = 100.0;
        SetHeaderText(h.CHANNEL_NAME, "Z" + std::to_string(r + 1));
        t.SetNote("R" + std::to_string(r + 1));
    }
    rec->ResetDisplay();
    // Half of the 2000 samples are shown. At 16 units each they take 16000 across, and 24 rows of
    // 700 take 16800 down, so both fit on the page of 26000.
    rec->display.sampleCount = 1000;
    rec->display.timeScale = 16.0f;
    rec->display.traceInterval = 700;
    rec->display.shade = 1;
    rec->display.plotType = kPlotWave | kPlotHatch;
    rec->display.ampMin = -150.0f;
    rec->display.ampMax = 150.0f;
    return rec;
}

} // namespace

TEST(TraceDrawPicture, WritesAPngOfASyntheticRecord) {
    constexpr int kDpi = 120;
    constexpr int kPageWidth = 26000, kPageHeight = 26000;
    // Whole-number arithmetic: 26000 * 120 / 2540 gives 1228 pixels each way.
    const int w = kPageWidth * kDpi / 2540, h = kPageHeight * kDpi / 2540;
    auto rec = SyntheticRecord();
    ASSERT_NE(rec, nullptr);
    QImage img = WhiteImage(w, h);
    int rows = 0;
    {
        QPainterDC dc(&img, kDpi);
        dc.SetMapMode(MapMode::HiMetric);
        dc.SetBkMode(BackgroundMode::Transparent);
        Font font;
        font.height = -250;
        font.faceName = "DejaVu Sans";
        dc.SelectFont(font);
        // The limits of -150 and 150 repeat the ampMin and ampMax of the record; change them
        // together.
        ColorRankTable table(3, 20, -150.0f, 150.0f, 0.0f);
        rows = DrawTraces(*rec, dc, 1500, -600, table, false, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(rows, 24);
    int ink = 0;
    // Looks at about 377000 pixels, every second one each way, so the limit below asks for ink on
    // less than 3 percent of them.
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 10000);

    const char* dir = std::getenv("KELMU_PICTURE_DIR");
    const std::filesystem::path path =
        (dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path()) / "trace_drawing.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::cout << "picture: " << path.string() << "\n";
}
