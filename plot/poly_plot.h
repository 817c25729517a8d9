#pragma once
// A curve collected point by point in logical units and drawn in one call, as a polyline or a
// filled polygon.

#include "platform/dc.h"

#include <vector>

class QZ_PolyPlot {
public:
    QZ_PolyPlot() = default;
    virtual ~QZ_PolyPlot() = default;

    void Add(int x, int y) { m_points.push_back(platform::Point{x, y}); }
    void AddPoint(platform::Point p) { m_points.push_back(p); }
    // Appends a copy of the first point; an empty list stays empty.
    void Close();
    // Point i; (0, 0) for an index outside the list.
    platform::Point GetPoint(int i) const;
    int GetCount() const { return static_cast<int>(m_points.size()); }
    const std::vector<platform::Point>& Points() const { return m_points; }
    void Clear() { m_points.clear(); }

    // Rotates every point by angle (radians) about (cx, cy): x' = dx cos + dy sin, y' = -dx sin + dy cos.
    void Rotate(double angle, int cx, int cy);
    void ClampTo(int xMin, int yMin, int xMax, int yMax);

    // Polyline with the surface's current pen.
    void Draw(platform::DC& dc, bool clear, bool close);
    // Polyline with a pen of its own.
    void DrawLine(platform::DC& dc, platform::PenStyle style, int width, platform::ColorRef color, bool clear,
                  bool close);
    // Polygon with the surface's current pen and brush.
    void DrawPolygon(platform::DC& dc, bool clear);
    // Polygon with a pen of its own and a solid brush.
    void FillPolygon(platform::DC& dc, platform::PenStyle style, int width, platform::ColorRef penColor,
                     platform::ColorRef brushColor, bool clear);

private:
    std::vector<platform::Point> m_points;
};
