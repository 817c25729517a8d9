#pragma once
// Distance and direction between two points on a spherical earth of radius 6367445 m.
// Points are (longitude, latitude) in degrees, east and north positive; ranges are not checked.
// Arithmetic is in double precision, the results are rounded to float. No state, no failure.

// Radius of the sphere the distances are measured on, in metres.
constexpr double kGreatCircleEarthRadius = 6367445.0;

// Length of the great-circle arc between the two points, in metres (law of cosines).
// Coincident points give 0 and antipodal points pi x radius.
float GreatCircleDistance(double lon1, double lat1, double lon2, double lat2);

// Direction at point 1 of the great circle towards point 2, degrees clockwise from north, 0 to 360.
// Coincident points give 0.
float Azimuth(double lon1, double lat1, double lon2, double lat2);

// Azimuth from point 2 to point 1, plus 180, modulo 360: the direction of the great circle at point 2
// pointing away from point 1. With the event as point 1 and the station as point 2 it is the direction
// of propagation at the station (the SAC baz plus 180), not the event-to-station azimuth (the SAC az).
float BackAzimuth(double lon1, double lat1, double lon2, double lat2);
