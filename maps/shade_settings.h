#pragma once
// The shading and view records passed between the grid rendering, the grid drawing and the paged-grid
// mesh: the light of a surface, the map view (light and projection) and the shading settings of a
// rendered or drawn grid.

#include "core/vector3d.h"

#include <cstdint>

class QZ_GeoProj;

// The light of a mesh: a unit direction; mode 1 or 3 directional, 2 or 4 the square of the normal's
// vertical component, any other no shading.
struct MeshLight {
    QZ_Vector3D direction{0, 0, 1};
    std::int32_t mode = 0;
};

// The view record of a mesh or map: its light and the projection that turns node x, y into longitude
// and latitude (not owned); shading 0 switches the shading of a map picture by a grid off.
struct MeshViewSettings {
    MeshLight light;
    const QZ_GeoProj* projection = nullptr;
    std::int32_t shading = 0;
};

// The shading of a rendered grid. The two leading words belong to the callers that keep them (the
// rendering does not read them); the horizontal cell size is divided by the exaggeration, every
// colour byte multiplied by the brightness, and no shade falls below the floor.
struct ShadeSettings {
    std::int32_t word0 = 0;
    std::int32_t word1 = 0;
    MeshLight light;
    float exaggeration = 1.0f;
    float brightness = 1.0f;
    float floor = 0.0f;
};

// The shade of a surface element from its normal n (a unit vector with n.z > 0): n . light for the
// directional modes 1 and 3, n.z squared for the modes 2 and 4, `start` for any other mode.
double LightShade(const MeshLight& light, const QZ_Vector3D& n, double start);
