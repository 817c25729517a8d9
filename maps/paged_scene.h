#pragma once
// A display object that owns a paged grid: draws a page as a map section (one filled rectangle per
// node, placed by the node coordinates of pages 0 and 1), optionally refined by a bicubic spline,
// and holds the mesh arrays of a 3-D view.

#include "core/array_alloc.h"

#include <memory>
#include <string>

class QZ_DemEx;
class QZ_Pal1C;
namespace platform {
class DC;
}

// A fault plane shown with the scene; owned by the scene.
class SceneFaultPlane {
public:
    virtual ~SceneFaultPlane() = default;
};

// A source plane shown with the scene; not owned.
class SceneSourcePlane;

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

    QZ_DemEx* GetGrid() { return grid_.get(); }
    FloatTriplet** GetVertexGrid() { return vertices_; }
    FloatTriplet** GetColorGrid() { return colors_; }

    std::unique_ptr<SceneFaultPlane> faultPlane;
    SceneSourcePlane* sourcePlane = nullptr;
    std::string comment;

private:
    std::unique_ptr<QZ_DemEx> grid_;
    FloatTriplet** vertices_ = nullptr;
    FloatTriplet** colors_ = nullptr;
};
