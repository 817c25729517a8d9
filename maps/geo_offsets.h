#pragma once
// Small map services beside the projections: the GCJ-02 offset coordinates of maps of China, and a
// transverse Mercator on WGS 84 (scale 1) whose easting carries its six-degree zone number:
// packed easting = zone index x 1000000 + 500000 + easting, central meridian 6 x zone index - 3,
// the zone index that of the nearest central meridian (floor(lon / 6) + 1: 141 E is zone 24).

#include "core/vector3d.h"

// ---- GCJ-02 (latitude first; the results are (lon, lat)) ----
Point2D WgsToGcj(double lat, double lon);
// Inverted by fixed-point steps on the offset (at most 10, to 1e-8 degree).
Point2D GcjToWgs(double lat, double lon);
// The latitude and longitude offsets (degrees) at the point.
void GcjOffset(double lat, double lon, double* dLat, double* dLon);
// Outside 72.004 .. 137.8347 E, 0.8293 .. 55.8271 N: points there are not offset.
bool IsOutsideGcjArea(double lat, double lon);
// Inside 72 .. 138 E, 0 .. 56 N.
bool IsInGcjAreaCoarse(double lon, double lat);

// ---- Zone-numbered transverse Mercator ----
// Meridian arc of WGS 84 from the equator to the latitude (radians), metres.
double MeridianArcWgs84(double phi);
// 0; out.x = northing, out.y = packed easting.
int GeoToZoneTm(double lon, double lat, Point2D* out);
// -1 for a packed easting below 1000000; else 0 with out = (lon, lat).
int ZoneTmToGeo(double northing, double packedEasting, Point2D* out);
