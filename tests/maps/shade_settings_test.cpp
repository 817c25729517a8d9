/*
 * Pins the default shading values and the shade that LightShade returns for each light mode on one
 * tilted surface.
 */
#include "maps/shade_settings.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShadeSettings, DefaultsLeaveTheCellSizeAndColoursAlone) {
    const ShadeSettings s;
    EXPECT_EQ(s.word0, 0);
    EXPECT_EQ(s.word1, 0);
    EXPECT_EQ(s.light.mode, 0);
    EXPECT_EQ(s.light.direction.z, 1.0);
    EXPECT_EQ(s.exaggeration, 1.0f);
    EXPECT_EQ(s.brightness, 1.0f);
    EXPECT_EQ(s.floor, 0.0f);
    const MeshViewSettings view;
    EXPECT_EQ(view.shading, 0);
    EXPECT_EQ(view.projection, nullptr);
}

TEST(ShadeSettings, LightShadeFollowsTheMode) {
    // The sine and cosine of 45 degrees, which make n a unit vector.
    const double c = std::sqrt(0.5);
    const QZ_Vector3D n(0.0, c, c); // a surface facing north at 45 degrees
    struct Case {
        int mode;
        QZ_Vector3D direction;
        double shade;
    } cases[] = {
        {1, QZ_Vector3D(0, 0, 1), c},    {3, QZ_Vector3D(0, 1, 0), c},     {1, QZ_Vector3D(0, 0, -1), -c},
        {2, QZ_Vector3D(0, 0, -1), 0.5}, {4, QZ_Vector3D(1, 0, 0), 0.5},   {0, QZ_Vector3D(0, 0, 1), 0.25},
        {5, QZ_Vector3D(0, 0, 1), 0.25}, {-1, QZ_Vector3D(0, 0, 1), 0.25},
    };
    // For mode 1 the shade is the dot product of normal and direction: light from above gives c,
    // and from below -c, so negative values are not cut off. Modes 0, 5 and -1 return the fallback
    // passed in, 0.25.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        MeshLight light;
        light.mode = k.mode;
        light.direction = k.direction;
        EXPECT_NEAR(LightShade(light, n, 0.25), k.shade, 1e-12);
    }
}
