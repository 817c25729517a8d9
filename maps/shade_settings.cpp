/*
 * Picks the shade formula by light mode; results are neither clamped nor normalised.
 */
#include "maps/shade_settings.h"

double LightShade(const MeshLight& light, const QZ_Vector3D& n, double start) {
    if (light.mode == 1 || light.mode == 3)
        return n.Dot(light.direction);
    if (light.mode == 2 || light.mode == 4)
        return n.z * n.z;
    return start;
}
