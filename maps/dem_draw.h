#pragma once
// The record the shaded grid drawings of QZ_Dem take (maps/dem.h): where and how a grid is drawn
// onto a map on a drawing surface, in the surface's logical units (0.01 mm, y up on the pages).

#include "core/vector3d.h"

#include <cstdint>

namespace platform {
class DC;
}
class QZ_GeoProj;
class QZ_Pal1C;

struct DemDrawContext {
    platform::DC* dc = nullptr;
    // Logical position of the projection's reference point (the grid's centre for the shaded
    // drawings, the map box's north-west corner for the picture of DrawShadedViaBitmap).
    int xOrigin = 0;
    int yOrigin = 0;
    const QZ_GeoProj* projection = nullptr;
    float scale = 1.0f; // logical units per projected metre
    // A QZ_Pal3C for DrawHueShaded, any one-variable scale for the others. Not owned.
    const QZ_Pal1C* palette = nullptr;
    QZ_Vector3D light{0, 0, 1}; // unit vector towards the light
    std::int32_t reserved = 0;  // carried for the caller, not read
};
