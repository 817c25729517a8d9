#pragma once
// A display object that owns a paged grid: draws a page as a map section (one filled rectangle per
// node, placed by the node coordinates of pages 0 and 1), optionally refined by a bicubic spline,
// and holds the mesh arrays of a 3-D view.

#include "core/array_alloc.h"
#include "core/buffer.h"
#include "core/vector3d.h"
#include "maps/shade_settings.h"

#include <memory>
#include <string>

class QZ_DemEx;
class QZ_Pal1C;
class QZ_GeoProj;
namespace platform {
class DC;
}

// A fault plane shown with the scene (angles in radians); owned by the scene.
class SceneFaultPlane {
public:
    virtual ~SceneFaultPlane() = default;
    double lo_ul = 0, la_ul = 0, lo_ur = 0, la_ur = 0;
    float h_u = 0, h_b = 0, dip = 0, strike = 0, D_0 = 0, D1 = 0;
};

// A source plane shown with the scene (angles in radians); not owned.
class SceneSourcePlane {
public:
    virtual ~SceneSourcePlane() = default;
    double lo_ul = 0, la_ul = 0, lo_ur = 0, la_ur = 0;
    float h_u = 0, h_b = 0, dip = 0, strike = 0;
    double rake = 0;
};

class PagedGridScene {
public:
    // Takes ownership of the grid; the mesh grids are allocated for grids below 3800 a side.
    explicit PagedGridScene(QZ_DemEx* grid);
    ~PagedGridScene();
    PagedGridScene(const PagedGridScene&) = delete;
    PagedGridScene& operator=(const PagedGridScene&) = delete;

    // The page at origin (x0, y0) and scale (logical units per coordinate unit); subdivision 2 or
    // more refines every cell into n x n spline rectangles. 0 for a grid named "Vertical grids" (no
    // plan section) and for a grid without pages 0, 1 and the page drawn or of fewer than 2 x 2
    // nodes, or without a palette; 1 drawn.
    int DrawSection(platform::DC* dc, int x0, int y0, float scale, int page, QZ_Pal1C* palette,
                    int subdivision);

    // Vertex positions sh (x - cx), sh (y - cy), sv (z - cz) from pages 0 to 2, colours from the value
    // page k + 2 (k 0 or a "Geometry Terrain" grid: the heights, shaded by the light, with grey first
    // row, last row and last column; k -1: white). Without a palette, one of scale 3 over the page's
    // range. 0 when the scene has no vertex grid or lacks pages 0 to 2 or the value page; else 1.
    int BuildMesh(float sh, float sv, double cx, double cy, double cz, const MeshViewSettings* settings,
                  int k, const QZ_Pal1C* palette);
    // The value page k + 2 (k 0 or a "Geometry Terrain" grid: the heights) as a plot-data file of
    // longitude, latitude, height (negated) and value, headed by the fault plane, source plane or box.
    // 1 written; 0 for an empty grid, missing pages, no projection, or a file that cannot be created.
    int ExportPlotData(const std::string& path, const MeshViewSettings* settings, int k) const;

    QZ_DemEx* GetGrid() { return grid_.get(); }
    FloatTriplet** GetVertexGrid() { return vertices_.get(); }
    FloatTriplet** GetColorGrid() { return colors_.get(); }

    std::unique_ptr<SceneFaultPlane> faultPlane;
    SceneSourcePlane* sourcePlane = nullptr;
    std::string comment;

private:
    std::unique_ptr<QZ_DemEx> grid_;
    Array2DBuffer<FloatTriplet> vertices_;
    Array2DBuffer<FloatTriplet> colors_;
};
