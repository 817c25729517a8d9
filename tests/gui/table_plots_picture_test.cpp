// The table plots on a QImage: the cells of a small grid image and a filled rose against the colours
// they were given, and table_plots.png (one plot of each kind) in the working directory (the build's
// test folder; KELMU_PICTURE_DIR chooses another) for a person to look at.

#include "platform/qt/qpainter_dc.h"

#include "plot/palette.h"
#include "plot/plot_font.h"
#include "tables/draw/table_plot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kDpi = 96;

// A new QImage has undefined pixels, so the fill is what makes "still white" a valid expectation
// in the tests.
QImage WhiteImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Takes device pixels, not logical units: callers convert with LPtoDP first, and the point must
// lie inside the image.
ColorRef PixelAt(const QImage& img, Point device) {
    const QRgb v = img.pixel(device.x, device.y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

// Input for Fill, one entry per table column. The length of values may differ between columns;
// style ends up in plotFlags as a 16-bit number.
struct Column {
    std::string name;
    std::string unit;
    int tag;
    double min;
    double max;
    int style;
    std::vector<double> values;
};

void Fill(QZ_MultiVarObj& t, const std::vector<Column>& cols, const std::string& title) {
    std::size_t rows = 0;
    for (const Column& c : cols)
        rows = std::max(rows, c.values.size());
    // Sized for the longest column and two columns more than are filled; columnsInUse below
    // records the real number. Two columns of 5 and 3 values give Resize(4, 5) with 2 columns and
    // 5 rows in use. It must come before the copying, which writes straight into the table's
    // storage.
    t.Resize(static_cast<int>(cols.size()) + 2, static_cast<int>(rows));
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        std::copy(c.values.begin(), c.values.end(), t.GetData()[i]);
        // Each variable is told its own length, so a column shorter than the table does not claim
        // the rows below its last value.
        t.GetVars()[i].Setup(static_cast<int>(c.values.size()), c.min, c.max, c.name, c.unit, c.tag);
        t.GetVars()[i].plotFlags = static_cast<std::int16_t>(c.style);
    }
    t.columnsInUse = static_cast<int>(cols.size());
    t.rowsInUse = static_cast<int>(rows);
    t.titles[0] = title;
    t.titleCount = 1;
}

// A grid of nx columns by ny rows over 0 .. nx - 1 and 0 .. ny - 1 with value(x, y).
template <class F> void FillGrid(QZ_MultiVarObj& t, int nx, int ny, const std::string& title, F value) {
    // Column 0 holds the row coordinates, so grid column j is stored in table column j + 1 and the
    // table needs nx + 1 columns.
    t.Resize(nx + 1, ny);
    std::vector<double> nodes(static_cast<std::size_t>(nx));
    for (int j = 0; j < nx; ++j)
        nodes[j] = j;
    for (int i = 0; i < ny; ++i)
        t.GetData()[0][i] = i;
    t.GetVars()[0].Setup(ny, 0, ny - 1, "depth", "m", 2);
    // The limits start far outside any value used here, so the first value replaces both.
    double lo = 1e300;
    double hi = -1e300;
    for (int j = 0; j < nx; ++j)
        for (int i = 0; i < ny; ++i) {
            const double v = value(j, i);
            t.GetData()[j + 1][i] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Every value column gets the limits of the whole grid instead of its own. For the 2 x 2 grid
    // of x + y that is 0 to 2 in both columns, although the first holds only 0 and 1.
    for (int j = 0; j < nx; ++j)
        t.GetVars()[j + 1].Setup(ny, lo, hi, "v", "m/s", 2);
    // The x positions of the grid columns have no column of their own in the table, so they are
    // passed separately as the column axis.
    t.SetColumnAxis(nodes.data(), nx, "x", "km")->plotFlags = 2;
    t.columnsInUse = nx + 1;
    t.titles[0] = title;
    t.titleCount = 1;
}

} // namespace

// A 2 x 2 grid of value x + y is drawn through the spline at half-cell steps: the sub-cells at the
// origin, half way along x and half way along both read the palette's colours of 0, 0.5 and 1.
TEST(TablePlotPixels, GridImageCellsTakeThePaletteColours) {
    QZ_MultiVarObj t;
    FillGrid(t, 2, 2, "grid", [](int x, int y) { return static_cast<double>(x + y); });
    // In HiMetric mode y grows upwards and a unit is 0.01 mm, so the page lies at negative y. The
    // plot runs from -500 down to -8500, and 400 pixels at 96 dpi cover about 10580 units, which
    // leaves room for it.
    const int x0 = 500;
    const int y0 = -500;
    const int w = 8000;
    const int h = 8000;
    QImage img = WhiteImage(400, 400);
    Point origin;
    Point half;
    Point both;
    {
        // The context is closed at the end of this block, before the pixels are read, so the
        // sample points must be converted to device pixels inside it.
        QPainterDC dc(&img, kDpi);
        dc.SetMapMode(MapMode::HiMetric);
        DrawXYPlot(t, dc, x0, y0, w, h, true);
        // Takes fractions of the plot measured from its lower left corner: at(0.1, 0.1) is the
        // logical point (1300, -7700).
        auto at = [&](double x, double y) {
            return dc.LPtoDP(Point{x0 + static_cast<int>(x * w), y0 - h + static_cast<int>(y * h)});
        };
        origin = at(0.1, 0.1);
        half = at(0.5, 0.1);
        both = at(0.5, 0.5);
    }
    const QZ_Pal1C& palette = t.palette;
    // If the palette gave one colour for everything, the checks below would prove nothing.
    EXPECT_NE(palette.ValueToColor(0.0), palette.ValueToColor(1.0));
    // The point at 0.1, 0.1 must read the colour of 0 and not of 0.2, since a sub-cell has a
    // single colour. The other two points stand for 0.5 + 0 and 0.5 + 0.5.
    EXPECT_EQ(PixelAt(img, origin), palette.ValueToColor(0.0));
    EXPECT_EQ(PixelAt(img, half), palette.ValueToColor(0.5));
    EXPECT_EQ(PixelAt(img, both), palette.ValueToColor(1.0));
}

// Four bins of equal counts make a square around the centre, filled with the column's own colour.
TEST(TablePlotPixels, RoseBinsAreFilled) {
    QZ_MultiVarObj t;
    // Four bins need five edges, so 0 and 360 both appear, and the count column is given five
    // entries to match.
    Fill(t, {{"dir", "deg", 1, 0, 360, 0, {0, 90, 180, 270, 360}}, {"n", "", 2, 0, 1, 0, {1, 1, 1, 1, 1}}},
         "rose");
    t.GetVars()[1].option4 = Rgb(200, 30, 30);
    QImage img = WhiteImage(400, 400);
    Point centre;
    Point outside;
    {
        QPainterDC dc(&img, kDpi);
        dc.SetMapMode(MapMode::HiMetric);
        DrawRosePlot(t, dc, 500, -500, 8000, 8000);
        // The middle of the plot is (4500, -4500). The sample lies 1000 to the right and 1000 up,
        // away from anything drawn at the centre or along the axes.
        centre = dc.LPtoDP(Point{500 + 4000 + 1000, -500 - 4000 + 1000});
        // Just inside the corner of the plot's box, so a fill of the whole box instead of the
        // polygon would be noticed.
        outside = dc.LPtoDP(Point{500 + 300, -500 - 300});
    }
    EXPECT_EQ(PixelAt(img, centre), Rgb(200, 30, 30));
    EXPECT_EQ(PixelAt(img, outside), kWhite);
}

// One plot of each kind on a sheet. The circular plots write their legends from x = 500, so they
// stand at different heights.
TEST(TablePlotPicture, WritesAPng) {
    constexpr int kPageWidth = 42000;
    constexpr int kPageHeight = 32000;
    // An inch has 2540 units, so the sheet becomes 1587 by 1209 pixels after truncation.
    const int w = static_cast<int>(kPageWidth * kDpi / 2540.0);
    const int h = static_cast<int>(kPageHeight * kDpi / 2540.0);
    QImage img = WhiteImage(w, h);
    {
        QPainterDC dc(&img, kDpi);
        dc.SetMapMode(MapMode::HiMetric);
        dc.SetBkMode(BackgroundMode::Transparent);
        // PlotFont and PlotFontScaled are shared variables, not locals: they are set before the
        // first plot, and the values stay after the test.
        PlotFont = DefaultPlotFont(1920);
        PlotFont.height = -11;
        PlotFontScaled = PlotFont;
        // Logical units per device pixel, 42000 / 1587 or about 26.46. It turns the font height of
        // -11 pixels into -291 units.
        const double ratio = static_cast<double>(kPageWidth) / dc.LPtoDP(Size{kPageWidth, 0}).cx;
        PlotFontScaled.height = static_cast<int>(PlotFont.height * ratio);
        // A copy, so the face name chosen for the picture does not enter the shared font.
        Font font = PlotFontScaled;
        font.faceName = "DejaVu Sans";
        const Font previous = dc.SelectFont(font);

        std::vector<double> x(60), a(60), b(60), depth(60), v1(60), v2(60);
        // The curves stay inside the ranges passed to Fill: a lies between 1 and 3 on an axis of 0
        // to 4, and b climbs from 1 to 2.18 on one of 0 to 3.
        for (int i = 0; i < 60; ++i) {
            x[i] = i;
            a[i] = 2 + std::sin(i / 6.0);
            b[i] = 1 + 0.02 * i;
            depth[i] = i * 10;
            v1[i] = 3000 + 20 * i + 150 * std::sin(i / 5.0);
            v2[i] = 1500 + 10 * i;
        }
        QZ_MultiVarObj xy;
        Fill(xy,
             {{"time", "s", 1, 0, 60, 0, x}, {"amplitude", "mm", 2, 0, 4, 3, a}, {"gain", "", 2, 0, 3, 2, b}},
             "x-y plot: two curves");
        DrawXYPlot(xy, dc, 2500, -2000, 10000, 7000, true);

        // The tags are the reverse of those in the plot before: 2 on the first column and 1 on the
        // curves.
        QZ_MultiVarObj profile;
        Fill(profile,
             {{"depth", "m", 2, 0, 600, 0, depth},
              {"Vp", "m/s", 1, 2500, 4500, 2, v1},
              {"Vs", "m/s", 1, 1000, 2500, 2, v2}},
             "transposed: velocity profiles");
        DrawXYPlot(profile, dc, 16500, -2000, 10000, 7000, true);

        QZ_MultiVarObj grid;
        FillGrid(grid, 24, 16, "grid image",
                 [](int i, int j) { return std::sin(i / 4.0) + std::cos(j / 3.0); });
        DrawXYPlot(grid, dc, 30000, -2000, 8000, 7000, true);

        std::vector<double> az, pl, deg, vel;
        for (int i = 0; i < 36; ++i) {
            deg.push_back(i * 10);
            // The speed repeats every 180 degrees, with 5400 at 30 and 210 degrees and 4600 at 120
            // and 300, within the range of 4000 to 6000.
            vel.push_back(5000 + 400 * std::cos(2 * (i * 10 - 30) * 3.14159265358979323846 / 180));
        }
        for (int i = 0; i < 12; ++i) {
            az.push_back(20 + 7 * i);
            pl.push_back(30 + 3 * (i % 5));
        }
        QZ_MultiVarObj polar;
        Fill(polar, {{"angle", "deg", 1, 0, 360, 0, deg}, {"V", "m/s", 2, 4000, 6000, 3, vel}},
             "polar: velocity");
        polar.titles[1] = "Fitting:TI iX=0 iY=1 Vmin=5000 eps=0.1 delta=0.05 Ax_mi=30";
        // Fill has set the count to 1, so it must be raised for the second title to count.
        polar.titleCount = 2;
        DrawPolarPlot(polar, dc, 2500, -13000, 10000, 10000);

        QZ_MultiVarObj poles;
        Fill(poles, {{"Az", "deg", 1, 0, 360, 0, az}, {"Pl", "deg", 2, 0, 90, 1, pl}}, "polar: poles");
        poles.symbolSize = 150;
        DrawPolarPlot(poles, dc, 16500, -15500, 10000, 10000);

        QZ_MultiVarObj rose;
        std::vector<double> bins, counts;
        // Nineteen edges from 0 to 360 bound 18 bins of 20 degrees. The counts run from 2 to about
        // 4.95, below the axis limit of 5.
        for (int i = 0; i <= 18; ++i) {
            bins.push_back(i * 20);
            counts.push_back(2 + 3 * std::fabs(std::sin(i * 20 * 3.14159265358979323846 / 180)));
        }
        Fill(rose, {{"strike", "deg", 1, 0, 360, 0, bins}, {"count", "", 2, 0, 5, 0, counts}},
             "rose: strikes");
        rose.GetVars()[1].option4 = Rgb(90, 140, 220);
        DrawRosePlot(rose, dc, 30000, -18000, 10000, 10000);
        dc.SelectFont(previous);
    }
    int ink = 0;
    // Every second pixel in both directions is enough to tell a drawn sheet from a blank one, at a
    // quarter of the work.
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 5000);

    // A variable that is unset or empty selects the working directory.
    const char* dir = std::getenv("KELMU_PICTURE_DIR");
    const std::filesystem::path path =
        (dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path()) / "table_plots.png";
    // QImage::save does not create folders, so the chosen one must exist already.
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
    std::cout << "picture: " << path.string() << "\n";
}
