#pragma once
// Map projections: longitude and latitude in degrees to plane coordinates in metres and back, each
// with a map box (a longitude/latitude rectangle and a value range) from which the projected page
// rectangle and the reference points of map drawing follow.
//
// QZ_GeoProj is the quick local cylinder (one degree is 100000 m, longitudes shrunk by the cosine of
// the centre latitude); QZ_GeoProj_UTM a transverse Mercator on WGS 84 or the Tokyo (Bessel)
// ellipsoid, scale 0.9996 and a false easting of 500 m; QZ_GeoProj_LambertAEA the azimuthal
// equal-area projection on a sphere of radius 6367445 m.
//
// The forward operations always work from single-precision longitude and latitude. The two
// subclasses turn degrees into radians with 0.0174532928 and back with 57.29578, as the maps made
// with them always did; the quick projection uses pi / 180. Nothing is reported: poles and the
// Lambert antipode give infinite or undefined values.

#include "core/vector3d.h"

#include <string>
#include <vector>

namespace platform {
class DC;
}

// The map box record: edges in degrees, the projected rectangle relative to the projected centre
// (metres) and the value range.
struct GeoMapBox {
    float east = 0.0f;
    float west = 0.0f;
    float north = 0.0f;
    float south = 0.0f;
    float xSpan = 0.0f;
    float ySpan = 0.0f;
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;
    float zMin = 0.0f;
    float zMax = 0.0f;
};

class QZ_GeoProj {
public:
    enum Kind { kQuick = 0, kTransverseMercator = 1, kLambert = 2 };

    // The quick projection with origin and centre at (lon, lat).
    QZ_GeoProj(double lon, double lat, const std::string& system);
    virtual ~QZ_GeoProj() = default;
    QZ_GeoProj(const QZ_GeoProj&) = delete;
    QZ_GeoProj& operator=(const QZ_GeoProj&) = delete;

    // ---- Virtual operations ----
    // A new origin (null keeps it), then the projected origin (and, for the quick projection, the
    // projected centre) again.
    virtual void SetOrigin(const Point2D* origin);
    // A new projection of the same class with the same map box; owned by the caller.
    virtual QZ_GeoProj* Clone() const;
    virtual void Forward(float lon, float lat, Point2D& out) const;
    // Rounds both to float and calls the float form.
    void Forward(double lon, double lat, Point2D& out) const {
        Forward(static_cast<float>(lon), static_cast<float>(lat), out);
    }
    virtual void Inverse(float x, float y, Point2D& out) const;
    // The quick projection works in double; the subclasses round to float and call the float form.
    virtual void Inverse(double x, double y, Point2D& out) const;

    // ---- Map box ----
    void SetCentre(double lon, double lat);
    // The box and everything derived from it: centre, corner offset, projected rectangle.
    QZ_GeoProj* SetMapBox(double west, double east, double south, double north, double zMin, double zMax);
    QZ_GeoProj* SetMapBox(const GeoMapBox& box);
    // The box whose walked extent is the projected rectangle x0..x1, y0..y1 (relative to the
    // projected centre); the record's rectangle then holds that walked extent.
    void SetProjectedBox(double x0, double x1, double y0, double y1, double zMin, double zMax);
    // Projected extent of a box relative to the projected centre, found by walking its edges in
    // steps of 0.005 of its width.
    void GetBoxExtent(double west, double east, double south, double north, double& xSpan, double& ySpan,
                      double& xMin, double& yMin) const;
    GeoMapBox* GetMapBox() { return &box_; }
    const GeoMapBox* GetMapBox() const { return &box_; }
    // 1 when the point lies in the box record, edges included.
    int IsInMapBox(float lon, float lat) const;
    int IsInMapBox(double lon, double lat) const {
        return IsInMapBox(static_cast<float>(lon), static_cast<float>(lat));
    }

    // Forward, less the corner offset (west edge x, north edge y).
    void ForwardFromCorner(double lon, double lat, Point2D& out) const;
    void ForwardFromCorner(float lon, float lat, Point2D& out) const;
    // Forward, less the projected centre: 1 when the result lies in the projected rectangle.
    int ForwardFromCentre(double lon, double lat, Point2D& out) const;
    int ForwardFromCentre(float lon, float lat, Point2D& out) const;
    void InverseFromCorner(double x, double y, Point2D& out) const;
    void InverseFromCorner(float x, float y, Point2D& out) const;
    void InverseFromCentre(double x, double y, Point2D& out) const;
    void InverseFromCentre(float x, float y, Point2D& out) const;

    // ---- Map outputs ----
    // A black scale bar of four segments, 4000 logical units long, open and filled in turn, from
    // (x, y) with labels at 0, 2000 and 4000 units below it ("4000m" at scale 1, "400km" at 0.01).
    // scale: logical units per metre of ground.
    void DrawScaleBar(platform::DC& dc, int x, int y, double scale) const;
    // A KML file of line and icon styles and a ground overlay of the map picture beside it (map.kml:
    // map.jpg) over the box (east, west, north, south; null for the map box), then handed to
    // platform::ShellOpen. Nothing when the file cannot be written.
    void WriteMapKml(const std::string& path, const float* box) const;
    // The server of the paddle icon of the "s_eq" style.
    static void SetMapIconServer(const std::string& address);
    static std::string GetMapIconServer();

    // ---- State ----
    int GetKind() const { return kind_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetSystem() const { return system_; }
    Point2D GetOrigin() const { return {originLon_, originLat_}; }
    Point2D GetCentre() const { return {centreLon_, centreLat_}; }
    Point2D GetCornerOffset() const { return cornerOffset_; }
    Point2D GetProjectedOrigin() const { return projectedOrigin_; }
    Point2D GetProjectedCentre() const { return projectedCentre_; }
    // West, north, east, south of the box as doubles.
    double BoxWest() const { return boxWest_; }
    double BoxNorth() const { return boxNorth_; }
    double BoxEast() const { return boxEast_; }
    double BoxSouth() const { return boxSouth_; }
    // The first float of the further settings (1.0 after construction): the profiles' height factor.
    float GetFurtherScale1() const { return furtherScale1_; }
    // Carried for map drawing and copied by the quick projection's Clone; not read here.
    std::vector<Point2D>& Points() { return points_; }

protected:
    // Base state only; the subclass sets kind, name and its projected points.
    struct NoOrigin {};
    QZ_GeoProj(double lon, double lat, const std::string& system, NoOrigin);
    void CopySettings(const QZ_GeoProj& from);

    double boxWest_ = 0.0;
    double boxNorth_ = 0.0;
    double boxEast_ = 0.0;
    double boxSouth_ = 0.0;
    double originLon_ = 0.0;
    double originLat_ = 0.0;
    double centreLon_ = 0.0;
    double centreLat_ = 0.0;
    Point2D cornerOffset_;
    Point2D projectedOrigin_;
    Point2D projectedCentre_;
    int kind_ = kQuick;
    int setting1_ = 1;
    int setting2_ = 1;
    GeoMapBox box_;
    int furtherInt1_ = 0;
    float furtherScale1_ = 1.0f;
    float furtherScale2_ = 1.0f;
    int furtherInt2_ = 0;
    int furtherInt3_ = 0;
    std::vector<Point2D> points_;
    std::string name_;
    std::string system_;
};

class QZ_GeoProj_UTM : public QZ_GeoProj {
public:
    // zone -2: central meridian 3 degrees east of the 6-degree step below lon (lon + 3 - (int)lon % 6);
    // zone -1: lon itself; any other zone z: 6 z - 183. The origin is (central meridian, 0) and the
    // centre (lon, lat). A system text containing "Tokyo" selects the Bessel ellipsoid, else WGS 84.
    QZ_GeoProj_UTM(double lon, double lat, int zone, const std::string& system);

    void SetOrigin(const Point2D* origin) override;
    QZ_GeoProj* Clone() const override;
    using QZ_GeoProj::Forward;
    void Forward(float lon, float lat, Point2D& out) const override;
    void Inverse(float x, float y, Point2D& out) const override;
    void Inverse(double x, double y, Point2D& out) const override {
        Inverse(static_cast<float>(x), static_cast<float>(y), out);
    }

    // Meridian arc from the equator to latitude phi (radians), metres.
    double MeridianArc(double phi) const;
    // Unscaled easting and northing of a longitude difference and a latitude (radians).
    void Series(double dLambda, double phi, double& easting, double& northing) const;

    // The central meridian rule of zone -2.
    static double ZoneCentre(double lon);
    int GetZone() const { return zone_; }
    double GetCentralMeridian() const { return originLon_; }
    double GetSemiMajorAxis() const { return a_; }
    double GetFlattening() const { return f_; }

private:
    double RadiusN(double phi) const;
    // Series from the sine, cosine, radius N and meridian arc of the latitude.
    void SeriesTerms(double dl, double s, double c, double n, double arc, double& easting, double& northing) const;
    // Latitude and longitude difference (radians) of unscaled easting and northing by the closed-form
    // inverse series; the fixed-point steps of Inverse start there.
    void FirstGuess(double xs, double ys, double& phi, double& dl) const;

    int zone_ = 0;
    double a_ = 0.0;
    double f_ = 0.0;
    double k0_ = 0.9996;
    double e2_ = 0.0;
    double ep2_ = 0.0;
    double e4_ = 0.0;
    double e6_ = 0.0;
    double e8_ = 0.0;
    double A_ = 0.0;
    double B_ = 0.0;
    double C_ = 0.0;
    double D_ = 0.0;
    double E_ = 0.0;
    double e1Series_[4] = {}; // footpoint latitude coefficients of sin 2mu .. sin 8mu
};

class QZ_GeoProj_LambertAEA : public QZ_GeoProj {
public:
    QZ_GeoProj_LambertAEA(double lon, double lat, const std::string& system);

    void SetOrigin(const Point2D* origin) override;
    QZ_GeoProj* Clone() const override;
    using QZ_GeoProj::Forward;
    void Forward(float lon, float lat, Point2D& out) const override;
    void Inverse(float x, float y, Point2D& out) const override;
    void Inverse(double x, double y, Point2D& out) const override {
        Inverse(static_cast<float>(x), static_cast<float>(y), out);
    }

private:
    double sinLat0_ = 0.0;
    double cosLat0_ = 1.0;
};

// A projection from a description text of keys "proj=" (a word containing "utm" or "lambert", lower case;
// anything else is the quick projection), "sys=" (default "WGS 84"), "zone=" (0), "pC_lo=" and
// "pC_la=" (the centre, 0). Never null; owned by the caller.
QZ_GeoProj* CreateGeoProj(const char* description);
