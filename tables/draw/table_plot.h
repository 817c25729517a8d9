#pragma once
// The plots of a data table on any drawing surface (a picture, a printer, the recording surface of
// the tests). Coordinates are 0.01 mm with y upwards; (x0, y0) is the top left corner of the plot
// rectangle, w its width and h its height, so the bottom edge is y0 - h.
//
// DrawXYPlot chooses the rendering of a table whose plot type is 0; DrawYCurves is the ordinary x-y
// plot with axes, a legend of titles, symbols, lines, bars, error bars, colour levels and the fitted
// curves named in the "Fitting" title lines.

#include "platform/dc.h"
#include "tables/multi_var.h"

#include <string>
#include <vector>

// Draws nothing when a column in use has a value range below 1e-20 or the table has no X and no Y
// column. Tables with at least as many X columns as Y columns (but not exactly one) are transposed.
void DrawXYPlot(QZ_MultiVarObj& table, platform::DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes);

// Every Y column against the X column. Nothing without an X column, with fewer than 2 rows or with an
// X display span of 0; a Y column whose display span is 0 gives no curve. A fit title whose "iY=" names
// a column the table does not have is neither listed nor drawn.
void DrawYCurves(QZ_MultiVarObj& table, platform::DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes);

// The transposed plot: every X column a curve drawn across against the first Y column, which runs
// down; raw values over display ranges, the plot area 500 below the rectangle's top. Nothing without a
// Y column of 2 rows or with a vertical display span of 0; a curve whose span is 0 is not drawn.
void DrawXCurves(QZ_MultiVarObj& table, platform::DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes);

// A grid table (the column axis across, column 0 down, columns 1 .. columns in use - 1 the grid
// columns) as a colour image with axes and a colour bar, or as a stereoplot when title line 0 holds
// "stereoplot". Sets the cell subdivision to 2 for grids below 256 nodes along both axes.
void DrawGridImage(QZ_MultiVarObj& table, platform::DC& dc, int x0, int y0, int w, int h, bool drawLowerAxes);

// The polar plot: directions from the X column, radii from every column of tag 2, 5 rings (6 for a
// plunge or "Ad" column), the mean direction of a degree column with its standard errors, and the
// "sin(x" and "Fitting:TI" fits of the titles.
void DrawPolarPlot(QZ_MultiVarObj& table, platform::DC& dc, int x0, int y0, int w, int h);

// "(%s, %s) <Az>=%.2f, SE=%.2f, <Pl>=%.2f, SE=%.2f" of the mean direction of unit vectors given by
// azimuths a and plunges p (radians), folded onto the mean's hemisphere; empty without values.
std::string MeanDirectionText(const std::string& xName, const std::string& yName, const std::vector<double>& a,
                              const std::vector<double>& p);

// The rose diagram: a circle of radius min(w, h) / 2 at the top left of the rectangle with 5 rings, and
// for every column of tag 2 one closed polygon of two points per bin between neighbouring X rows.
void DrawRosePlot(QZ_MultiVarObj& table, platform::DC& dc, int x0, int y0, int w, int h);

// "%s, [%.2e, %.2e]" of the label and the range with the exponents shortened ("[1e2, 2.5e3]").
std::string CurveLegendText(const std::string& label, double min, double max);
