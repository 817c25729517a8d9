#pragma once
// Geometric value types: space and plane vectors, plain points, rounding to int, the stereo point
// projector of the particle-motion window and the view camera. Angles are in degrees where the name or
// the argument says so, in radians otherwise.

#include <iosfwd>
#include <string>

namespace platform {
class DC;
}

inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

int FloorToInt(double x);
int CeilToInt(double x);
// floor(x + 0.5): halves go up (2.5 gives 3, -2.5 gives -2).
int RoundToInt(double x);
int RoundToInt(float x);

struct Point3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Point2D {
    double x = 0.0;
    double y = 0.0;
};

class QZ_Vector3D {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    QZ_Vector3D() = default;
    QZ_Vector3D(double x, double y, double z);
    QZ_Vector3D(float x, float y, float z);
    QZ_Vector3D(int x, int y, int z); // keeps QZ_Vector3D(0, 0, 1) unambiguous
    // Unit vector from phi (from +x in the x-y plane) and theta (from +z), both in degrees.
    QZ_Vector3D(double phiDeg, double thetaDeg);
    QZ_Vector3D(const QZ_Vector3D&) = default;
    QZ_Vector3D& operator=(const QZ_Vector3D&) = default;
    virtual ~QZ_Vector3D() = default;

    // Azimuth a clockwise from +y and elevation b, in radians: (sin a cos b, cos a cos b, sin b).
    void SetAzimuthElevation(double a, double b);
    // Unit length in place; a zero vector becomes (0, 0, 1).
    void Normalize();
    double Length() const;
    // phi from +x and theta from +z of a unit vector, folded into the upper hemisphere.
    void GetAngles(double& phi, double& theta) const;
    void GetAnglesDeg(double& phi, double& theta) const;
    double Azimuth() const; // atan2(y, x)
    double AzimuthDeg() const;
    double Elevation() const; // asin(z)
    double ElevationDeg() const;
    // Rotation in place by a (about z) and b (tilt), both in degrees.
    void RotateDeg(double a, double b);

    double Dot(const QZ_Vector3D& b) const;
    QZ_Vector3D Cross(const QZ_Vector3D& b) const;
    static double Dot(const QZ_Vector3D& a, const QZ_Vector3D& b);
    static QZ_Vector3D Cross(const QZ_Vector3D& a, const QZ_Vector3D& b);
    static QZ_Vector3D UnitCross(const QZ_Vector3D& a, const QZ_Vector3D& b);

    QZ_Vector3D operator+(const QZ_Vector3D& b) const;
    QZ_Vector3D operator-(const QZ_Vector3D& b) const;
    QZ_Vector3D operator*(double f) const;
    QZ_Vector3D& operator+=(const QZ_Vector3D& b);
    QZ_Vector3D& operator*=(double f);
    QZ_Vector3D& operator/=(double f);

    // Stores (storing) or loads x, y, z as three 8-byte little-endian doubles. Returns false when the
    // stream fails; a failed load leaves the vector as it was.
    virtual bool Serialize(std::iostream& archive, bool storing);

    // Reads "x,y,z" from key in [section] of an ini file; components that do not read keep the default's.
    void ReadProfile(const std::string& section, const std::string& key, const QZ_Vector3D& defaultVector,
                     const std::string& iniFile);
    // Writes "%f,%f,%f" of v to key in [section]; returns false when the file cannot be written.
    static bool WriteProfile(const std::string& section, const std::string& key, const QZ_Vector3D& v,
                             const std::string& iniFile);

    // Draws "(%6.2f,%6.2f,%6.2f)" at (px, py) with the given text alignment.
    void DrawText(platform::DC& dc, int px, int py, int alignment) const;
};

class QZ_Vector2D {
public:
    double x = 0.0;
    double y = 0.0;

    QZ_Vector2D() = default;
    QZ_Vector2D(double x, double y);
    // Unit vector at angle a in degrees: (cos a, sin a).
    explicit QZ_Vector2D(double angleDeg);
    QZ_Vector2D(const QZ_Vector2D&) = default;
    QZ_Vector2D& operator=(const QZ_Vector2D&) = default;
    virtual ~QZ_Vector2D() = default;

    // Unit length in place; a zero vector becomes (0, 1).
    void Normalize();
    double Length() const;
    double LengthSquared() const;
    // Direction counter-clockwise from +x in [0, 2 pi) or [0, 360).
    double Angle() const;
    double AngleDeg() const;
    double Dot(const QZ_Vector2D& b) const;
    double Cross(const QZ_Vector2D& b) const; // x b.y - y b.x
    static double Dot(const QZ_Vector2D& a, const QZ_Vector2D& b);
    static double Cross(const QZ_Vector2D& a, const QZ_Vector2D& b);
    // Clockwise rotation in place for positive a: x' = x cos a + y sin a, y' = -x sin a + y cos a.
    void RotateDeg(double a);
    void Rotate(double a);
    void RotateCW90(); // (x, y) becomes (y, -x)

    QZ_Vector2D operator+(const QZ_Vector2D& b) const;
    QZ_Vector2D operator-(const QZ_Vector2D& b) const;
    QZ_Vector2D operator*(double f) const;

    // x, y as two 8-byte little-endian doubles; see QZ_Vector3D::Serialize.
    virtual bool Serialize(std::iostream& archive, bool storing);
    void ReadProfile(const std::string& section, const std::string& key, const QZ_Vector2D& defaultVector,
                     const std::string& iniFile);
    static bool WriteProfile(const std::string& section, const std::string& key, const QZ_Vector2D& v,
                             const std::string& iniFile);
};

// Stereo point projector: two image abscissas for a pair of views separated by p, seen from distance D,
// and a common vertical coordinate. All in single precision.
class QZ_Projection3D {
public:
    float azimuth = 0.0f;   // degrees
    float elevation = 0.0f; // degrees
    float separation = 0.0f;
    float distance = 0.0f;
    float secondOffset = 0.0f;
    float firstOffset = 0.0f;
    float verticalOffset = 0.0f;
    float cosAzimuth = 1.0f;
    float minusSinAzimuth = 0.0f;
    float cosElevation = 1.0f;
    float sinElevation = 0.0f;

    QZ_Projection3D(float azimuthDeg, float elevationDeg, float separation, float distance);
    ~QZ_Projection3D();

    // Stores the view, caches its sines and cosines and clears the offsets.
    void SetView(float azimuthDeg, float elevationDeg, float separation, float distance);
    void SetOffset(float first, float second, float vertical);
    void Project(float x, float y, float z, float& firstX, float& secondX, float& vertical) const;
};

// View camera looking along a direction given by azimuth and elevation (from +z) in degrees.
class QZ_Camera3D {
public:
    float azimuth = -45.0f;
    float elevation = 60.0f;
    float distance = 1000.0f;
    QZ_Vector3D point;
    int perspective = 1;
    QZ_Vector3D spare; // kept zero
    QZ_Vector3D view;
    QZ_Vector3D up;
    QZ_Vector3D right;

    QZ_Camera3D();
    // unused: kept for the callers' argument order. The point is moved by shift along the view direction;
    // perspective is on when distance > 0.
    QZ_Camera3D(double azimuthDeg, double elevationDeg, double unused, double px, double py, double pz,
                double shift, double distance);

    // Recomputes view, up and right from the angles.
    void Update();
    // Screen coordinates of (x, y, z); 0 when the point lies outside the perspective view cone (the result
    // is then pulled onto its rim), else 1.
    int Project(double x, double y, double z, QZ_Vector2D& out) const;
    // The same with the screen coordinates truncated to int before the scaling and again after it (held
    // inside the int range).
    int ProjectToInt(float x, float y, float z, int& sx, int& sy) const;
};
