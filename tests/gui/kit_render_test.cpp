// The drawing kit's axes, rank triangles and colour bars painted on an image through the QPainter
// surface, checked pixel by pixel.

#include "platform/qt/qpainter_dc.h"

#include "platform/clipboard.h"
#include "platform/recording_dc.h"
#include "plot/axes.h"
#include "plot/palette.h"
#include "plot/rank_table.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class KitRender : public ::testing::Test {
protected:
    KitRender() : image_(600, 300, QImage::Format_RGB32) {
        image_.fill(Qt::white);
        probe_.SetMapMode(MapMode::HiMetric);
    }

    // Paints with the surface in the plot views' units, then ends the painter.
    template <class Paint> void Render(Paint paint) {
        QPainterDC dc(&image_, 96);
        dc.SetMapMode(MapMode::HiMetric);
        dc.SetBkMode(BackgroundMode::Transparent);
        paint(dc);
    }

    // The pixel under a logical point (mapped by a surface of the same resolution and units).
    ColorRef At(int x, int y) const {
        const Point d = probe_.LPtoDP(Point{x, y});
        const QRgb v = image_.pixel(d.x, d.y);
        return Rgb(qRed(v), qGreen(v), qBlue(v));
    }
    // A dark pixel under the point or next to it (thin lines land on either side of a rounding).
    bool Dark(int x, int y) const {
        const Point d = probe_.LPtoDP(Point{x, y});
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = d.x + dx, py = d.y + dy;
                if (px < 0 || py < 0 || px >= image_.width() || py >= image_.height())
                    continue;
                const QRgb v = image_.pixel(px, py);
                if (qRed(v) + qGreen(v) + qBlue(v) < 3 * 100)
                    return true;
            }
        return false;
    }

    QImage image_;
    RecordingDC probe_;
};

} // namespace

TEST_F(KitRender, AxisFrame) {
    Render([](DC& dc) {
        DrawAxisX(dc, 1000, -6000, 8000, -1, 0.0, 10.0, 0, "Time (s)", kBlack);
        DrawAxisY(dc, 1000, -6000, 5000, 1, -1.0, 1.0, 0, "Amplitude", kBlack);
    });
    // The axis lines (pen 20 = 0.2 mm) and a tick below the x axis at 5.
    EXPECT_TRUE(Dark(5000, -6000));
    EXPECT_TRUE(Dark(1000, -3500));
    EXPECT_TRUE(Dark(5000, -6070));
    // Inside the frame nothing is drawn.
    EXPECT_EQ(At(5000, -3500), kWhite);
    // The label "4" hangs below its tick at 4200; the odd tick at 5000 has none.
    const auto inkNear = [&](int x0) {
        int ink = 0;
        for (int x = x0 - 150; x <= x0 + 150; x += 20)
            for (int y = -6200; y >= -6600; y -= 20)
                ink += Dark(x, y);
        return ink;
    };
    EXPECT_GT(inkNear(4200), 0);
    EXPECT_EQ(inkNear(5000), 0);
}

TEST_F(KitRender, FilledRankTriangle) {
    const ColorRankTable table(0, 21, -1000.0f, 1100.0f, 99999.0f);
    Render([&](DC& dc) {
        RankTriangle flat(Point{500, -500}, 550.0f, Point{5000, -500}, 550.0f, Point{500, -5000}, 550.0f);
        flat.Fill(dc, table);
        RankTriangle ramp(Point{6000, -500}, 0.0f, Point{10000, -500}, 1000.0f, Point{6000, -4500}, 0.0f);
        ramp.Fill(dc, table);
    });
    EXPECT_EQ(At(1500, -1500), table.RankColor(15));
    // Along the ramp's lower edge the value grows with x: 250 at a quarter, 750 at three quarters.
    EXPECT_EQ(At(7050, -700), table.ColorOf(262.5f));
    EXPECT_EQ(At(9050, -700), table.ColorOf(762.5f));
    EXPECT_EQ(At(11000, -700), kWhite);
}

TEST_F(KitRender, ColourBars) {
    RecordingClipboard clipboard;
    ScopedClipboard scoped(clipboard);
    QZ_Pal1C jet;
    jet.SetScale(0.0, 1.0, 20.0, 240.0, 0);
    Render([&](DC& dc) {
        jet.DrawColorBar(dc, 1000, -500, 5000, 600, 1.0);
        jet.DrawColorBarH(dc, 3000, -7000, 600, 6000, 1.0);
    });
    // Vertical: blue at the bottom, red at the top.
    EXPECT_EQ(At(1300, -5400), Rgb(0, 0, 255));
    EXPECT_EQ(At(1300, -560), jet.ValueToColor(0.98));
    // Horizontal: the same from left to right, and its picture on the clipboard.
    EXPECT_EQ(At(3020, -6700), Rgb(0, 0, 255));
    EXPECT_EQ(At(8970, -6700), jet.ValueToColor(0.99));
    EXPECT_EQ(At(6000, -6700), jet.ValueToColor(0.5));
    ASSERT_EQ(clipboard.History().size(), 1u);
    EXPECT_GT(clipboard.Current().dib.size(), 40u);
}
