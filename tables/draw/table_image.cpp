/*
 * Draws a table as a colour image: the column axis runs across, column 0 runs along the side and
 * the remaining columns supply the cells. The columns are scaled first, because the model, the
 * palette and the cell pointers read their display values and ranges. The cells are painted on a
 * memory surface and copied to the page as one bitmap; the frame or axes, the colour bar and the
 * titles follow. Along the way the table itself is changed: log modes, cell subdivision and
 * palette.
 */
#include "core/time_calendar.h"
#include "core/value_sweep.h"
#include "plot/axes.h"
#include "plot/gridded_model.h"
#include "plot/packed_dib.h"
#include "plot/text_markers.h"
#include "tables/draw/plot_common.h"
#include "tables/draw/table_plot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using platform::DC;
using platform::Pen;
using platform::PenStyle;

using namespace table_plot;

// The box hangs from its upper left corner (x0, y0): page y grows upward, so the bottom edge is y0
// - h. A missing column array or axis, or fewer than two used columns, draws nothing.
void DrawGridImage(QZ_MultiVarObj& table, DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes) {
    QZ_Var1D* v = table.GetVars();
    QZ_Var1D* axis = table.GetColumnAxis();
    const int columns = table.UsedColumns();
    if (v == nullptr || axis == nullptr || columns < 2)
        return;

    // 1. The grid: the column axis across, column 0 down, columns 1 .. columns - 1 the grid columns.
    axis->UpdateScaledValues(false, false);
    v[0].UpdateScaledValues(false, false);
    for (int j = 1; j < columns; ++j) {
        // The grid columns take column 1's log mode before scaling, since one palette range, also
        // column 1's, has to colour them all.
        v[j].logMode = v[1].logMode;
        v[j].UpdateScaledValues(false, false);
    }

    // 2. Axes and title of the model.
    QZ_Model2D model;
    model.SetAxesFromVars(*axis, v[0], table.titles[1]);

    // 3. Cell subdivision of small grids.
    if (std::max(axis->count, v[1].count) < 256)
        table.cellSubdivision = 2;

    // 4. The palette over column 1's display range.
    QZ_Pal1C& palette = table.palette;
    palette.SetScale(v[1].displayMin, v[1].displayMax, palette.FirstHue(), palette.SecondHue(),
                     palette.ScaleIndex());
    // titles[titleCount] is the line just past the titles drawn in step 9; it labels the colour
    // bar here and may carry START_TIME for the date axis below.
    const int tc = table.titleCount;
    if (tc >= 0 && tc < QZ_MultiVarObj::kTitleLines)
        palette.SetLabel(table.titles[tc]);

    // 5. A stereoplot is square.
    const bool stereo = Contains(table.titles[0], "stereoplot");
    // Both sides shrink before the cell scales are worked out, so the image, the circle and the
    // title position use the same reduced size.
    if (stereo)
        w = h = std::min(w, h);

    // 6. The image on a memory surface, put on the page as one bitmap.
    const double xSpan = axis->displayMax - axis->displayMin;
    const double ySpan = v[0].displayMax - v[0].displayMin;
    std::vector<const double*> grid(static_cast<std::size_t>(columns - 1));
    std::vector<const double*> sign(static_cast<std::size_t>(columns - 1));
    for (int j = 1; j < columns; ++j) {
        grid[j - 1] = v[j].display;
        sign[j - 1] = v[j].data;
    }
    // On a log scale of a real column DrawCells also gets the raw values, which still carry their
    // sign.
    const bool useSign = v[1].kind == kVarReal && v[1].logMode >= 1;
    // The smaller count wins, so that no cell column is asked for beyond the end of grid.
    const int nx = std::min(axis->count, columns - 1);
    const platform::Size device = dc.LPtoDP(platform::Size{w, h});
    const int dw = std::abs(device.cx);
    const int dh = std::abs(device.cy);
    // A zero or non-finite span would spoil the divisions w / xSpan and h / ySpan; the image is
    // then left out, while the axes and titles still follow.
    if (xSpan != 0.0 && ySpan != 0.0 && std::isfinite(xSpan) && std::isfinite(ySpan) && dw > 0 && dh > 0) {
        std::unique_ptr<DC> memory = dc.CreateCompatibleDC(dw, dh);
        if (memory) {
            memory->PatBlt(platform::Rect{0, 0, dw, dh}, platform::RasterOp::Whiteness);
            memory->SetMapMode(platform::MapMode::HiMetric);
            model.DrawCells(*memory, 0, 0, w / xSpan, h / ySpan, palette, grid.data(), nx, v[0].count,
                            table.cellSubdivision, useSign ? sign.data() : nullptr);
            // The bitmap is read while the surface still exists; after that the surface can be
            // released before the page is drawn to.
            DibHandle dib = BitmapToDib(*memory);
            memory.reset();
            const platform::Rect source{0, 0, dw, dh};
            DrawDib(dc, platform::Rect{x0, y0, x0 + w, y0 - h}, dib.get(), &source);
        }
    }

    if (stereo) {
        // 7. Frame of the stereoplot and its colour bar.
        const int r = w / 2;
        const int cx = x0 + w / 2;
        const int cy = y0 - w / 2;
        const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::HollowBrush());
        const Pen oldPen = dc.SelectPen(Pen{PenStyle::Solid, 20, platform::kBlack});
        dc.Ellipse(cx - r, cy + r, cx + r, cy - r);
        dc.MoveTo(cx - r, cy);
        dc.LineTo(cx + r, cy);
        dc.MoveTo(cx, cy + r);
        dc.LineTo(cx, cy - r);
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
        palette.DrawColorBar(dc, cx + r + 1000, cy - 500, r, 500, 1);
    } else {
        // 8. Axes and colour bar.
        std::string label = TrimmedLabel(*axis);
        const int ticks = Contains(label, "deg") ? 8 : 10;
        const double xmin = axis->displayMin;
        const double xmax = axis->displayMax;
        const bool startTime =
            tc >= 0 && tc < QZ_MultiVarObj::kTitleLines && Contains(table.titles[tc], "START_TIME");
        if ((Contains(label, "Time") || Contains(label, "time")) && startTime) {
            if (drawLowerAxes) {
                const double f = GetUnitFactor(label.c_str());
                DateTimeFields fields;
                const std::string& line = table.titles[tc];
                ParseDateTime(line.size() > 12 ? line.substr(12) : std::string(), fields);
                // f turns the axis unit into seconds and 86400 turns seconds into days: with f =
                // 3600 and xmin = 12 the axis starts 0.5 day after START_TIME.
                const double start = JulianDay(fields, 0.0f) + xmin * f / 86400.0;
                DrawDateAxis(dc, x0, y0 - h - 250, w, 0.0f, -1, start, (xmax - xmin) * f / 86400.0,
                             axis->logMode == 1 ? "log" : " ", 0);
            }
            DrawAxisX(dc, x0, y0 + 250, w, 1, xmin, xmax, ticks, nullptr, 0);
        } else if (Contains(label, "log") || axis->logMode == 1) {
            for (std::size_t at = label.find("log"); at != std::string::npos; at = label.find("log"))
                label.erase(at, 3);
            if (drawLowerAxes)
                DrawLogAxisX(dc, x0, y0 - h - 250, w, -1, static_cast<int>(xmin), static_cast<int>(xmax),
                             label.c_str());
            DrawLogAxisX(dc, x0, y0 + 250, w, 1, static_cast<int>(xmin), static_cast<int>(xmax), nullptr);
        } else {
            if (drawLowerAxes)
                DrawAxisX(dc, x0, y0 - h - 250, w, -1, xmin, xmax, ticks, label.c_str(), 0);
            DrawAxisX(dc, x0, y0 + 250, w, 1, xmin, xmax, ticks, nullptr, 0);
        }
        const std::string yLabel = TrimmedLabel(v[0]);
        DrawAxisY(dc, x0 - 250, y0 - h, h, 1, v[0].displayMin, v[0].displayMax, 10, yLabel.c_str(), 0);
        DrawAxisY(dc, x0 + w + 250, y0 - h, h, -1, v[0].displayMin, v[0].displayMax, 10, nullptr, 0);
        palette.DrawColorBar(dc, x0 + w + 2000, y0 - h + 5000, 5000, 500, 1);
    }

    // 9. Titles.
    const int oldAlign = dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    for (int i = 0; i < table.titleCount && i < QZ_MultiVarObj::kTitleLines; ++i)
        dc.TextOut(x0, y0 - h - 2000 - 600 * i, table.titles[i]);
    dc.SetTextAlign(oldAlign);
}
