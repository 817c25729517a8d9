/*
 * Collects points in a list that can be closed, rotated or clamped in place and then drawn. A draw
 * call hands the whole list to the surface, and its clear flag decides whether the points stay for
 * another call. The variants with their own pen or brush select it and then go through the plain
 * ones.
 */
#include "plot/poly_plot.h"

#include "plot/coordinates.h"

#include <cmath>

void QZ_PolyPlot::Close() {
    if (!m_points.empty())
        m_points.push_back(m_points.front());
}

platform::Point QZ_PolyPlot::GetPoint(int i) const {
    if (i < 0 || i >= GetCount())
        return {};
    return m_points[static_cast<std::size_t>(i)];
}

// The old offsets are taken before p is written, because both new coordinates need both of them. A
// turn of pi/2 about (0, 0) takes (10, 0) to (0, -10).
void QZ_PolyPlot::Rotate(double angle, int cx, int cy) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (platform::Point& p : m_points) {
        const double dx = static_cast<double>(p.x) - cx, dy = static_cast<double>(p.y) - cy;
        p.x = SaturatedTrunc(dx * c + dy * s + cx);
        p.y = SaturatedTrunc(-dx * s + dy * c + cy);
    }
}

// If a minimum exceeds its maximum, the maximum wins, as it is tested last.
void QZ_PolyPlot::ClampTo(int xMin, int yMin, int xMax, int yMax) {
    for (platform::Point& p : m_points) {
        if (p.x < xMin)
            p.x = xMin;
        if (p.x > xMax)
            p.x = xMax;
        if (p.y < yMin)
            p.y = yMin;
        if (p.y > yMax)
            p.y = yMax;
    }
}

void QZ_PolyPlot::Draw(platform::DC& dc, bool clear, bool close) {
    // The closing point is stored in the list, so with clear false it is still there at the next
    // call.
    if (close)
        Close();
    const std::vector<platform::Point> points = m_points;
    dc.Polyline(points.data(), static_cast<int>(points.size()));
    if (clear)
        Clear();
}

void QZ_PolyPlot::DrawLine(platform::DC& dc, platform::PenStyle style, int width, platform::ColorRef color,
                           bool clear, bool close) {
    platform::ScopedPen pen(dc, platform::Pen{style, width, color});
    Draw(dc, clear, close);
}

void QZ_PolyPlot::DrawPolygon(platform::DC& dc, bool clear) {
    const std::vector<platform::Point> points = m_points;
    dc.Polygon(points.data(), static_cast<int>(points.size()));
    if (clear)
        Clear();
}

void QZ_PolyPlot::FillPolygon(platform::DC& dc, platform::PenStyle style, int width,
                              platform::ColorRef penColor, platform::ColorRef brushColor, bool clear) {
    platform::ScopedPen pen(dc, platform::Pen{style, width, penColor});
    platform::ScopedBrush brush(dc, platform::Brush::SolidBrush(brushColor));
    DrawPolygon(dc, clear);
}
