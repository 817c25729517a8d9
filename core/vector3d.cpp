/*
 * Holds vector arithmetic, the storage of vectors in ini files and binary streams, and two ways of
 * turning points in space into picture coordinates. The vector classes share the helpers of the
 * first unnamed namespace: Serialize moves little-endian doubles, and the profile calls read or
 * rewrite the whole ini file. QZ_Projection3D gives two horizontal positions for a point, one per
 * viewpoint, and QZ_Camera3D gives a single position. Both work from values derived earlier from
 * their angles, so SetView or Update has to run after an angle changes; the constructors do this
 * themselves.
 */
#include "core/vector3d.h"

#include "core/byte_order.h"
#include "core/math_constants.h"
#include "core/save_file.h"
#include "core/text.h"
#include "platform/dc.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <vector>

// As with the other conversions here, the rounded value must fit an int; TruncateToInt further
// down is the one that clamps.
int FloorToInt(double x) {
    return static_cast<int>(std::floor(x));
}
int CeilToInt(double x) {
    return static_cast<int>(std::ceil(x));
}
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
int RoundToInt(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}
int RoundToInt(float x) {
    return static_cast<int>(std::floor(x + 0.5f));
}

namespace {

// Profile (ini) files: "[section]" lines and "key=value" lines; names compare without case, values are
// trimmed. Lines keep their own ending when the file is rewritten.

std::string Trim(const std::string& s) {
    // '\r' counts as blank because lines read from a CRLF file still carry it.
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The name of a "[name]" line, or false for any other line.
bool SectionName(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    // Text after the ']' is ignored, so "[view] main" names the section "view". "[]" is a section
    // with an empty name.
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    // The split is at the first '=', so a value can hold more of them: "a=b=c" gives the key "a"
    // and the value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

std::vector<std::string> ReadLines(const std::string& path, bool& exists) {
    std::vector<std::string> lines;
    // In binary mode getline takes away only the '\n'; a '\r' stays on its line and is written
    // back with it. A file that cannot be opened gives no lines, and SetProfileValue then builds a
    // new one.
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool GetProfileValue(const std::string& section, const std::string& key, const std::string& path,
                     std::string& value) {
    bool exists = false;
    const std::vector<std::string> lines = ReadLines(path, exists);
    bool inSection = false;
    std::string name, k, v;
    for (const std::string& line : lines) {
        // Headings are tested first, so "[a=b]" is not taken for a key. If a section name occurs
        // twice both parts are searched, and the first matching key wins.
        if (SectionName(line, name)) {
            inSection = EqualsNoCase(name, section);
            continue;
        }
        if (inSection && KeyLine(line, k, v) && EqualsNoCase(k, key)) {
            // value is written only on a match; otherwise the caller's text stays as it was.
            value = v;
            return true;
        }
    }
    return false;
}

bool SetProfileValue(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& path) {
    bool exists = false;
    std::vector<std::string> lines = ReadLines(path, exists);
    // The first line decides the ending of new lines: with a '\r' there, the entry and a new
    // heading get one too.
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    const std::string ending = crlf ? "\r" : "";
    const std::string entry = key + "=" + value + ending;

    std::string name, k, v;
    bool inSection = false;
    bool written = false;
    std::size_t insertAt = std::string::npos; // after the last entry of the section
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (SectionName(lines[i], name)) {
            // The next heading ends the search, so only the first section of this name is edited,
            // the part GetProfileValue reads first.
            if (inSection)
                break;
            inSection = EqualsNoCase(name, section);
            if (inSection)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (KeyLine(lines[i], k, v) && EqualsNoCase(k, key)) {
            lines[i] = entry;
            written = true;
        } else if (!Trim(lines[i]).empty()) {
            // Blank lines do not move the place, so a new key lands before the gap that parts two
            // sections. With the lines "[view]", "a=1", "" and "[b]" it is inserted at index 2,
            // right after "a=1".
            insertAt = i + 1;
        }
    }
    if (!written) {
        if (insertAt != std::string::npos) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        } else {
            lines.push_back("[" + section + "]" + ending);
            lines.push_back(entry);
        }
    }

    // Written beside the target and renamed over it, so that a failed write keeps the old file.
    return SaveThroughTemporary(path, [&](std::FILE* f) {
               // Each line gets its '\n' back, and the last one gets it even if the file ended
               // without.
               for (const std::string& line : lines)
                   if (std::fputs(line.c_str(), f) < 0 || std::fputc('\n', f) == EOF)
                       return 0;
               return 1;
           }) != 0;
}

bool StoreDoubles(std::iostream& archive, const double* values, int count) {
    // Room for three doubles of 8 bytes, so count must not exceed 3. The fixed little-endian order
    // makes the stored bytes the same on every machine.
    unsigned char bytes[24];
    for (int i = 0; i < count; ++i)
        StoreLEDouble(bytes + 8 * i, values[i]);
    archive.write(reinterpret_cast<const char*>(bytes), 8 * count);
    return static_cast<bool>(archive);
}

bool LoadDoubles(std::iostream& archive, double* values, int count) {
    unsigned char bytes[24];
    archive.read(reinterpret_cast<char*>(bytes), 8 * count);
    // After a short read the caller's values are left untouched.
    if (archive.gcount() != 8 * count)
        return false;
    for (int i = 0; i < count; ++i)
        values[i] = LoadLEDouble(bytes + 8 * i);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// QZ_Vector3D

QZ_Vector3D::QZ_Vector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
QZ_Vector3D::QZ_Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
QZ_Vector3D::QZ_Vector3D(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}

// Two doubles are angles in degrees, not x and y: phi turns from the x axis towards y, theta is
// measured from the z axis. (0, 90) gives (1, 0, 0) and (90, 90) gives (0, 1, 0), up to rounding.
// The result has length 1.
QZ_Vector3D::QZ_Vector3D(double phiDeg, double thetaDeg) {
    const double phi = phiDeg * kRadiansPerDegree;
    const double theta = thetaDeg * kRadiansPerDegree;
    x = std::cos(phi) * std::sin(theta);
    y = std::sin(phi) * std::sin(theta);
    z = std::cos(theta);
}

// Takes radians, with a measured from the y axis towards x: (0, 0) gives (0, 1, 0). Azimuth
// measures from the x axis towards y, so it answers pi / 2 for that vector and not 0.
void QZ_Vector3D::SetAzimuthElevation(double a, double b) {
    x = std::sin(a) * std::cos(b);
    y = std::cos(a) * std::cos(b);
    z = std::sin(b);
}

void QZ_Vector3D::Normalize() {
    const double length = Length();
    // A zero vector has no direction; it becomes the z axis, so the result has length 1 in this
    // case too.
    if (length == 0.0) {
        x = 0.0;
        y = 0.0;
        z = 1.0;
        return;
    }
    x /= length;
    y /= length;
    z /= length;
}

double QZ_Vector3D::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void QZ_Vector3D::GetAngles(double& phi, double& theta) const {
    // Expects a vector of length 1; acos has no result for a z beyond 1 or -1.
    theta = std::acos(z);
    // Close to the z axis x and y are almost nothing and their angle would be noise, so phi is set
    // to 0.
    phi = std::fabs(z) > 0.99999 ? 0.0 : std::atan2(y, x);
    // Directions below the horizon are replaced by their opposite, so a vector and its negative
    // describe the same axis. (0, 0.6, -0.8) gives theta = 0.6435 and phi = 3 pi / 2, the angles
    // of (0, -0.6, 0.8). phi can therefore go up to 2 pi.
    if (theta > 1.5707963267948966) {
        theta = kPi - theta;
        phi += kPi;
    }
}

void QZ_Vector3D::GetAnglesDeg(double& phi, double& theta) const {
    GetAngles(phi, theta);
    phi *= kDegreesPerRadian;
    theta *= kDegreesPerRadian;
}

double QZ_Vector3D::Azimuth() const {
    return std::atan2(y, x);
}
double QZ_Vector3D::AzimuthDeg() const {
    return Azimuth() * kDegreesPerRadian;
}
double QZ_Vector3D::Elevation() const {
    // As in GetAngles the vector must have length 1. The angle is counted from the x-y plane, not
    // from the z axis.
    return std::asin(z);
}
double QZ_Vector3D::ElevationDeg() const {
    return Elevation() * kDegreesPerRadian;
}

void QZ_Vector3D::RotateDeg(double a, double b) {
    const double ca = std::cos(a * kRadiansPerDegree);
    const double sa = std::sin(a * kRadiansPerDegree);
    const double cb = std::cos(b * kRadiansPerDegree);
    const double sb = std::sin(b * kRadiansPerDegree);
    // All three results need the old components, so these are copied before x is overwritten.
    const double x0 = x;
    const double y0 = y;
    const double z0 = z;
    // Two turns in one: first by b about the y axis, which takes x towards z, then by a about the
    // z axis, clockwise seen from above. With b = 0 and a = 90 the vector (1, 0, 0) becomes (0,
    // -1, 0).
    x = ca * cb * x0 + sa * y0 - ca * sb * z0;
    y = -sa * cb * x0 + ca * y0 + sa * sb * z0;
    z = sb * x0 + cb * z0;
}

double QZ_Vector3D::Dot(const QZ_Vector3D& b) const {
    return x * b.x + y * b.y + z * b.z;
}
QZ_Vector3D QZ_Vector3D::Cross(const QZ_Vector3D& b) const {
    return Cross(*this, b);
}
double QZ_Vector3D::Dot(const QZ_Vector3D& a, const QZ_Vector3D& b) {
    return a.Dot(b);
}

QZ_Vector3D QZ_Vector3D::Cross(const QZ_Vector3D& a, const QZ_Vector3D& b) {
    return QZ_Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

QZ_Vector3D QZ_Vector3D::UnitCross(const QZ_Vector3D& a, const QZ_Vector3D& b) {
    // Parallel inputs with an exact zero product come out as (0, 0, 1), through the zero case of
    // Normalize.
    QZ_Vector3D c = Cross(a, b);
    c.Normalize();
    return c;
}

QZ_Vector3D QZ_Vector3D::operator+(const QZ_Vector3D& b) const {
    return QZ_Vector3D(x + b.x, y + b.y, z + b.z);
}
QZ_Vector3D QZ_Vector3D::operator-(const QZ_Vector3D& b) const {
    return QZ_Vector3D(x - b.x, y - b.y, z - b.z);
}
QZ_Vector3D QZ_Vector3D::operator*(double f) const {
    return QZ_Vector3D(x * f, y * f, z * f);
}

QZ_Vector3D& QZ_Vector3D::operator+=(const QZ_Vector3D& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
}

QZ_Vector3D& QZ_Vector3D::operator*=(double f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
}

QZ_Vector3D& QZ_Vector3D::operator/=(double f) {
    x /= f;
    y /= f;
    z /= f;
    return *this;
}

bool QZ_Vector3D::Serialize(std::iostream& archive, bool storing) {
    double values[3] = {x, y, z};
    if (storing)
        return StoreDoubles(archive, values, 3);
    // Loading goes through the local array, so a failed read keeps the vector as it was.
    if (!LoadDoubles(archive, values, 3))
        return false;
    x = values[0];
    y = values[1];
    z = values[2];
    return true;
}

void QZ_Vector3D::ReadProfile(const std::string& section, const std::string& key,
                              const QZ_Vector3D& defaultVector, const std::string& iniFile) {
    // The default takes the road of a stored value: offered as text, then parsed.
    std::string text;
    // Going through text rounds the default to six decimals, so that a missing key gives the same
    // numbers as a default written by WriteProfile: 1.0 / 3 comes back as 0.333333.
    if (!GetProfileValue(section, key, iniFile, text))
        text = Format("%f,%f,%f", defaultVector.x, defaultVector.y, defaultVector.z);
    if (text.size() > 255)
        text.resize(255);
    // Components that cannot be read from the text keep the default. A stored "1,2" sets x and y
    // and leaves z at the default.
    double v[3] = {defaultVector.x, defaultVector.y, defaultVector.z};
    std::sscanf(text.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]);
    x = v[0];
    y = v[1];
    z = v[2];
}

bool QZ_Vector3D::WriteProfile(const std::string& section, const std::string& key, const QZ_Vector3D& v,
                               const std::string& iniFile) {
    return SetProfileValue(section, key, Format("%f,%f,%f", v.x, v.y, v.z), iniFile);
}

void QZ_Vector3D::DrawText(platform::DC& dc, int px, int py, int alignment) const {
    // The alignment belongs to the shared drawing context, so the old one is put back afterwards.
    const int previous = dc.SetTextAlign(alignment);
    dc.TextOut(px, py, Format("(%6.2f,%6.2f,%6.2f)", x, y, z));
    dc.SetTextAlign(previous);
}

// ---------------------------------------------------------------------------------------------------
// QZ_Vector2D

QZ_Vector2D::QZ_Vector2D(double x_, double y_) : x(x_), y(y_) {}

// A single number is an angle in degrees, counted from the x axis towards y; two numbers are the
// components.
QZ_Vector2D::QZ_Vector2D(double angleDeg)
    : x(std::cos(angleDeg * kRadiansPerDegree)), y(std::sin(angleDeg * kRadiansPerDegree)) {}

void QZ_Vector2D::Normalize() {
    const double length = Length();
    // The zero vector becomes the y axis here, as it becomes the z axis in three dimensions.
    if (length == 0.0) {
        x = 0.0;
        y = 1.0;
        return;
    }
    x /= length;
    y /= length;
}

double QZ_Vector2D::Length() const {
    return std::sqrt(x * x + y * y);
}
double QZ_Vector2D::LengthSquared() const {
    return x * x + y * y;
}

double QZ_Vector2D::Angle() const {
    double a = std::atan2(y, x);
    // atan2 answers from -pi to pi; negative angles are moved up a full turn. (0, -1) gives -pi /
    // 2 and so 3 pi / 2.
    if (a < 0.0)
        a += 2.0 * kPi;
    return a;
}

double QZ_Vector2D::AngleDeg() const {
    return Angle() * kDegreesPerRadian;
}
double QZ_Vector2D::Dot(const QZ_Vector2D& b) const {
    return x * b.x + y * b.y;
}
double QZ_Vector2D::Cross(const QZ_Vector2D& b) const {
    // Positive when b lies counterclockwise from this vector, with y pointing up, and zero when
    // the two are parallel.
    return x * b.y - y * b.x;
}
double QZ_Vector2D::Dot(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    return a.Dot(b);
}
double QZ_Vector2D::Cross(const QZ_Vector2D& a, const QZ_Vector2D& b) {
    return a.Cross(b);
}

void QZ_Vector2D::RotateDeg(double a) {
    Rotate(a * kRadiansPerDegree);
}

// A positive angle turns clockwise with y pointing up: pi / 2 takes (1, 0) to (0, -1), up to
// rounding.
void QZ_Vector2D::Rotate(double a) {
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double x0 = x;
    x = x0 * c + y * s;
    y = -x0 * s + y * c;
}

// The same turn as Rotate by pi / 2, but exact, since no sine or cosine comes in.
void QZ_Vector2D::RotateCW90() {
    const double x0 = x;
    x = y;
    y = -x0;
}

QZ_Vector2D QZ_Vector2D::operator+(const QZ_Vector2D& b) const {
    return QZ_Vector2D(x + b.x, y + b.y);
}
QZ_Vector2D QZ_Vector2D::operator-(const QZ_Vector2D& b) const {
    return QZ_Vector2D(x - b.x, y - b.y);
}
QZ_Vector2D QZ_Vector2D::operator*(double f) const {
    return QZ_Vector2D(x * f, y * f);
}

bool QZ_Vector2D::Serialize(std::iostream& archive, bool storing) {
    double values[2] = {x, y};
    if (storing)
        return StoreDoubles(archive, values, 2);
    if (!LoadDoubles(archive, values, 2))
        return false;
    x = values[0];
    y = values[1];
    return true;
}

void QZ_Vector2D::ReadProfile(const std::string& section, const std::string& key,
                              const QZ_Vector2D& defaultVector, const std::string& iniFile) {
    std::string text;
    // As in three dimensions, the default is rounded to six decimals on its way through the text.
    if (!GetProfileValue(section, key, iniFile, text))
        text = Format("%f,%f", defaultVector.x, defaultVector.y);
    if (text.size() > 255)
        text.resize(255);
    double v[2] = {defaultVector.x, defaultVector.y};
    std::sscanf(text.c_str(), "%lf,%lf", &v[0], &v[1]);
    x = v[0];
    y = v[1];
}

bool QZ_Vector2D::WriteProfile(const std::string& section, const std::string& key, const QZ_Vector2D& v,
                               const std::string& iniFile) {
    return SetProfileValue(section, key, Format("%f,%f", v.x, v.y), iniFile);
}

// ---------------------------------------------------------------------------------------------------
// QZ_Projection3D

QZ_Projection3D::QZ_Projection3D(float azimuthDeg, float elevationDeg, float separation_, float distance_) {
    SetView(azimuthDeg, elevationDeg, separation_, distance_);
}

QZ_Projection3D::~QZ_Projection3D() = default;

void QZ_Projection3D::SetView(float azimuthDeg, float elevationDeg, float separation_, float distance_) {
    azimuth = azimuthDeg;
    elevation = elevationDeg;
    separation = separation_;
    distance = distance_;
    // The fields keep degrees; only the sines and cosines derived here are used by Project.
    // Changing azimuth or elevation directly therefore has no effect on the picture until SetView
    // runs.
    const float a = azimuthDeg * static_cast<float>(kRadiansPerDegree);
    const float e = elevationDeg * static_cast<float>(kRadiansPerDegree);
    cosAzimuth = std::cos(a);
    minusSinAzimuth = -std::sin(a);
    cosElevation = std::cos(e);
    sinElevation = std::sin(e);
    // A new view clears the offsets, so SetOffset has to be called after SetView.
    firstOffset = 0.0f;
    secondOffset = 0.0f;
    verticalOffset = 0.0f;
}

void QZ_Projection3D::SetOffset(float first, float second, float vertical) {
    firstOffset = first;
    secondOffset = second;
    verticalOffset = vertical;
}

void QZ_Projection3D::Project(float x, float y, float z, float& firstX, float& secondX,
                              float& vertical) const {
    const float sinAzimuth = -minusSinAzimuth;
    // First the turn by the azimuth about the z axis gives u and v, then the tilt by the elevation
    // mixes u with z into w and h. With both angles at 0, u and w equal x, v equals y and h equals
    // z.
    const float u = x * cosAzimuth + y * sinAzimuth;
    const float v = -x * sinAzimuth + y * cosAzimuth;
    const float w = u * cosElevation + z * sinElevation;
    const float h = -u * sinElevation + z * cosElevation;
    const float k = 1.0f / (distance - x);
    const float half = 0.5f * separation;
    // The two horizontal positions differ in the sign of half the separation and in their own
    // offsets. With no separation and equal offsets they coincide; the vertical position is
    // shared.
    firstX = v + w * (v - half) * k + firstOffset;
    secondX = v + w * (v + half) * k + secondOffset;
    vertical = h + h * w / (distance - h) + verticalOffset;
}

// ---------------------------------------------------------------------------------------------------
// QZ_Camera3D

QZ_Camera3D::QZ_Camera3D() {
    Update();
}

// A distance of zero or less selects the parallel projection.
QZ_Camera3D::QZ_Camera3D(double azimuthDeg, double elevationDeg, double /*unused*/, double px, double py,
                         double pz, double shift, double distance_)
    : azimuth(static_cast<float>(azimuthDeg)), elevation(static_cast<float>(elevationDeg)),
      distance(static_cast<float>(distance_)), point(px, py, pz), perspective(distance_ > 0.0 ? 1 : 0) {
    Update();
    // Needs the view direction that Update has just set. The shift is applied once, here; a later
    // Update turns the axes but does not move the point.
    point += view * shift;
}

void QZ_Camera3D::Update() {
    const double a = azimuth * kRadiansPerDegree;
    const double e = elevation * kRadiansPerDegree;
    // The elevation is measured from the z axis: 0 looks straight down that axis and 90 lies in
    // the x-y plane.
    view = QZ_Vector3D(std::cos(a) * std::sin(e), std::sin(a) * std::sin(e), std::cos(e));
    const double cosE = std::cos(e);
    // Within about 0.08 degrees of the z axis s below comes close to zero and the divisions would
    // blow up, so fixed axes are used, whatever the azimuth.
    if (cosE > 0.999999) {
        up = QZ_Vector3D(0, 1, 0);
        right = QZ_Vector3D(1, 0, 0);
        return;
    }
    // s is the sine of the elevation, the length of the view direction's shadow on the x-y plane.
    // Dividing by it gives up and right length 1. Azimuth 0 and elevation 90 give view (1, 0, 0),
    // up (0, 0, 1) and right (0, 1, 0).
    const double s = std::sqrt(1.0f - static_cast<float>(cosE * cosE));
    up = QZ_Vector3D(-view.x * view.z / s, -view.y * view.z / s, s);
    right = QZ_Vector3D(-view.y / s, view.x / s, 0.0);
}

int QZ_Camera3D::Project(double x, double y, double z, QZ_Vector2D& out) const {
    const QZ_Vector3D d = QZ_Vector3D(x, y, z) - point;
    double sx = d.Dot(right);
    double sy = d.Dot(up);
    if (!perspective) {
        out = QZ_Vector2D(sx, sy);
        return 1;
    }
    const double m = std::sqrt(sx * sx + sy * sy);
    // The eye stands at distance from the point along view, so depth is how far ahead of the eye
    // the projected point lies. It is negative behind the eye.
    const double depth = distance - d.Dot(view);
    int result = 1;
    double scale;
    // Points outside the cone of 45 degrees around the axis, or behind the eye, are put on a
    // circle of radius distance and reported with 0. With distance 10, offsets 3 and 4 and depth
    // 4, m is 5 and the scale 2, which gives (6, 8).
    if (m > depth) {
        scale = distance / m;
        result = 0;
    } else {
        // At the edge of the cone m equals depth and this scale equals the one above, so the
        // picture has no jump there.
        scale = distance / depth;
    }
    // A point on the axis stays at the centre, whatever its depth.
    if (m == 0.0)
        scale = 0.0;
    out = QZ_Vector2D(sx * scale, sy * scale);
    return result;
}

namespace {
// Truncation to int that keeps inside the int range (points far outside the view cone or at its apex).
int TruncateToInt(double v) {
    // Only a NaN differs from itself; it has no integer value and becomes 0.
    if (!(v == v))
        return 0;
    // Converting a double outside the int range is undefined in C++, so both ends are clamped
    // before the cast.
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
} // namespace

int QZ_Camera3D::ProjectToInt(float x, float y, float z, int& sx, int& sy) const {
    const QZ_Vector3D d = QZ_Vector3D(x, y, z) - point;
    // The offsets are cut to whole numbers before scaling, so the result can differ from Project.
    // An offset of 3.9 at scale 2 gives 6 here, and 7.8 there.
    const int ix = TruncateToInt(d.Dot(right));
    const int iy = TruncateToInt(d.Dot(up));
    if (!perspective) {
        sx = ix;
        sy = iy;
        return 1;
    }
    // The squares are taken in double, as an int product would overflow from 46341 on.
    const double m = std::sqrt(static_cast<double>(ix) * ix + static_cast<double>(iy) * iy);
    const double depth = distance - d.Dot(view);
    int result = 1;
    double scale;
    if (m > depth) {
        scale = distance / m;
        result = 0;
    } else {
        scale = distance / depth;
    }
    // With both offsets cut to 0 the point goes to the centre. The scale may be infinite here,
    // when depth is 0, and zero times infinity is not a number.
    if (m == 0.0)
        scale = 0.0;
    sx = TruncateToInt(ix * scale);
    sy = TruncateToInt(iy * scale);
    return result;
}
