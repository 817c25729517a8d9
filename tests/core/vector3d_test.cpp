/*
 * Checks vector arithmetic, angle conventions, binary and text storage, integer rounding and two
 * kinds of 3D projection against values worked out by hand. The calculations run on local objects,
 * so those tests share no state. The profile tests use a fixture that gives each of them a fresh
 * folder and path, and they compare the file's bytes, line ends included. Text drawing goes to a
 * recording device context that keeps the string, position and alignment it receives. Expected
 * numbers carry a tight absolute tolerance where trigonometry or division is involved, and exact
 * equality where a value must pass through unchanged.
 */
#include "core/vector3d.h"

#include "core/math_constants.h"
#include "platform/dc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tolerance is absolute, so very small components need a tolerance of 0.0 to be told apart
// from zero. The checks are non-fatal, so one call can report a mismatch in x, y and z together.
void ExpectVector(const QZ_Vector3D& v, double x, double y, double z, double tolerance = 1e-15) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Records the texts drawn and the alignment they were drawn with.
class TextRecordingDC : public platform::DC {
public:
    struct Drawn {
        int x, y, align;
        std::string text;
    };
    std::vector<Drawn> texts;

    void Polyline(const platform::Point*, int) override {}
    void Polygon(const platform::Point*, int) override {}
    void Rectangle(int, int, int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void FillRect(const platform::Rect&, const platform::Brush&) override {}
    void TextOut(int x, int y, const std::string& text) override {
        // The alignment is read at the moment of the call, so a caller that restores the old
        // alignment afterwards still leaves the one it drew with on record.
        texts.push_back({x, y, GetTextAlign(), text});
    }
    platform::Size GetTextExtent(const std::string&) override { return {}; }
    platform::TextMetrics GetTextMetrics() override { return {}; }
    platform::ColorRef SetPixel(int, int, platform::ColorRef c) override { return c; }
    void PatBlt(const platform::Rect&, platform::RasterOp) override {}
    void StretchImage(const platform::ImageBits&, const platform::Rect&, const platform::Rect&,
                      platform::RasterOp) override {}
    void DrawImage(const platform::ImageBits&, int, int, const platform::Rect&, platform::RasterOp) override {
    }
    // There is no off-screen context here, so drawing code that needs one can't be exercised with
    // this recorder.
    std::unique_ptr<platform::DC> CreateCompatibleDC(int, int) override { return nullptr; }

protected:
    void DrawLine(platform::Point, platform::Point) override {}
};

// A profile file in the test's own temporary folder, removed afterwards.
class VectorProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running test's name is part of the folder name, which keeps tests of this fixture
        // apart when they run at the same time.
        dir_ = std::filesystem::temp_directory_path() / (std::string("kelmu_vector3d_") + info->name());
        // Clears what a run that ended before TearDown may have left; otherwise an old view.ini
        // would mix with the new content.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Only the path is set. The file does not exist until Write or WriteProfile creates it, so
        // WriteThenRead also covers creation from nothing.
        path_ = (dir_ / "view.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Binary mode keeps "\r\n" as written on each platform. The temporary stream closes at the end
    // of the statement, so the content is on disk before the next read.
    void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
    std::string Read() const {
        // Binary again, so the line ends can be compared byte for byte. A file that cannot be
        // opened gives an empty string.
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
    std::string path_;
};

} // namespace

// Two arguments are angles in degrees, phi from +x towards +y and theta down from +z: x =
// sin(theta) cos(phi), y = sin(theta) sin(phi), z = cos(theta). So (90, 90) is the +y axis, while
// theta = 0 gives +z whatever phi is.
TEST(Vector3D, ConstructorsFromAngles) {
    ExpectVector(QZ_Vector3D(0.0, 90.0), 1, 0, 0);
    ExpectVector(QZ_Vector3D(90.0, 0.0), 0, 0, 1);
    ExpectVector(QZ_Vector3D(90.0, 90.0), 0, 1, 0);
    ExpectVector(QZ_Vector3D(1.5f, 2.5f, -3.0f), 1.5, 2.5, -3.0);
    ExpectVector(QZ_Vector3D(0, 0, 1), 0, 0, 1);
    const QZ_Vector3D a(1.0, 2.0, 3.0);
    QZ_Vector3D b(a);
    ExpectVector(b, 1, 2, 3);
    QZ_Vector3D c;
    ExpectVector(c, 0, 0, 0);
    c = a;
    ExpectVector(c, 1, 2, 3);
}

TEST(Vector3D, AzimuthElevationAndAngles) {
    QZ_Vector3D v;
    v.SetAzimuthElevation(kPi / 2, 0.0); // east
    ExpectVector(v, 1, 0, 0);
    // This azimuth runs from +y towards +x. With azimuth 0 and elevation 30 degrees, x = 0, y =
    // cos 30 = 0.866 and z = sin 30 = 0.5.
    v.SetAzimuthElevation(0.0, kPi / 6);
    ExpectVector(v, 0, std::cos(kPi / 6), 0.5);
    EXPECT_NEAR(v.ElevationDeg(), 30.0, 1e-12);
    // The getter fits an angle counted from +x towards +y: +y gives 90 and -x gives 180.
    // SetAzimuthElevation turned 90 degrees into +x, so the two don't undo each other.
    EXPECT_NEAR(QZ_Vector3D(0.0, 1.0, 0.0).AzimuthDeg(), 90.0, 1e-12);
    EXPECT_NEAR(QZ_Vector3D(-1.0, 0.0, 0.0).Azimuth(), kPi, 1e-15);

    // Neither angle can come out as -1 in the checks below, so an output left unwritten would
    // show.
    double phi = -1, theta = -1;
    // Straight down is folded too: theta goes from pi to 0 and phi gains pi, although phi has no
    // geometric meaning on the axis.
    QZ_Vector3D(0.0, 0.0, -1.0).GetAngles(phi, theta);
    EXPECT_NEAR(theta, 0.0, 1e-15);
    EXPECT_NEAR(phi, kPi, 1e-15);
    QZ_Vector3D(0.0, 1.0, 0.0).GetAngles(phi, theta);
    EXPECT_NEAR(theta, kPi / 2, 1e-15);
    EXPECT_NEAR(phi, kPi / 2, 1e-15);
    QZ_Vector3D(30.0, 60.0).GetAnglesDeg(phi, theta);
    EXPECT_NEAR(phi, 30.0, 1e-12);
    EXPECT_NEAR(theta, 60.0, 1e-12);
    // a downward direction folds to the upper hemisphere
    QZ_Vector3D(30.0, 120.0).GetAnglesDeg(phi, theta);
    // The fold reverses the vector: phi = 30 + 180 = 210 and theta = 180 - 120 = 60.
    EXPECT_NEAR(phi, 210.0, 1e-12);
    EXPECT_NEAR(theta, 60.0, 1e-12);
}

TEST(Vector3D, NormalizeLengthAndProducts) {
    QZ_Vector3D zero;
    // A zero vector has no direction to scale, so Normalize yields +z and the result still has
    // length 1.
    zero.Normalize();
    ExpectVector(zero, 0, 0, 1);
    QZ_Vector3D v(3.0, 0.0, 4.0);
    EXPECT_DOUBLE_EQ(v.Length(), 5.0);
    v.Normalize();
    ExpectVector(v, 0.6, 0.0, 0.8);

    const QZ_Vector3D a(1.0, 2.0, 3.0);
    const QZ_Vector3D b(-2.0, 0.5, 4.0);
    // 1 x -2 + 2 x 0.5 + 3 x 4 = 11. The member and the static form must agree.
    EXPECT_DOUBLE_EQ(a.Dot(b), 11.0);
    EXPECT_DOUBLE_EQ(QZ_Vector3D::Dot(a, b), 11.0);
    ExpectVector(QZ_Vector3D::Cross(a, b), 2.0 * 4.0 - 3.0 * 0.5, 3.0 * -2.0 - 1.0 * 4.0,
                 1.0 * 0.5 - 2.0 * -2.0);
    ExpectVector(a.Cross(b), 6.5, -10.0, 4.5);
    // The plain cross product is (0, 0, 6); UnitCross scales it to length 1, so the input lengths
    // drop out.
    const QZ_Vector3D u = QZ_Vector3D::UnitCross(QZ_Vector3D(2.0, 0.0, 0.0), QZ_Vector3D(0.0, 3.0, 0.0));
    ExpectVector(u, 0, 0, 1);

    ExpectVector(a + b, -1.0, 2.5, 7.0);
    ExpectVector(a - b, 3.0, 1.5, -1.0);
    ExpectVector(a * 2.0, 2.0, 4.0, 6.0);
    // The compound operators work on the copy in place, one result feeding the next: the sum is
    // doubled, then divided by 4. All the numbers are exact binary fractions.
    QZ_Vector3D c = a;
    c += b;
    ExpectVector(c, -1.0, 2.5, 7.0);
    c *= 2.0;
    ExpectVector(c, -2.0, 5.0, 14.0);
    c /= 4.0;
    ExpectVector(c, -0.5, 1.25, 3.5);
}

TEST(Vector3D, RotateDeg) {
    QZ_Vector3D v(1.0, 0.0, 0.0);
    // A positive first angle turns clockwise seen from +z, taking +x to -y. The second angle,
    // tried separately below, lifts +x to +z.
    v.RotateDeg(90.0, 0.0);
    ExpectVector(v, 0.0, -1.0, 0.0);
    QZ_Vector3D w(1.0, 0.0, 0.0);
    w.RotateDeg(0.0, 90.0);
    ExpectVector(w, 0.0, 0.0, 1.0);
    QZ_Vector3D r(0.3, -1.2, 2.0);
    const double length = r.Length();
    r.RotateDeg(37.0, -12.0);
    EXPECT_NEAR(r.Length(), length, 1e-14) << "a rotation keeps the length";
}

TEST(Vector3D, SerializeAsLittleEndianDoubles) {
    std::stringstream archive(std::ios::in | std::ios::out | std::ios::binary);
    QZ_Vector3D v(1.0, -2.5, 1e-300);
    // The flag chooses the direction: true writes and false reads. The three doubles take 24 bytes
    // and the two of the 2D vector 16, which makes 40 with no header or padding.
    ASSERT_TRUE(v.Serialize(archive, true));
    QZ_Vector2D p(0.5, 4.0);
    ASSERT_TRUE(p.Serialize(archive, true));
    const std::string bytes = archive.str();
    ASSERT_EQ(bytes.size(), 40u);
    // 1.0 is 3FF0000000000000, stored low byte first
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));

    QZ_Vector3D back;
    QZ_Vector2D back2;
    archive.seekg(0);
    // Nothing in the bytes tells the types apart, so the reads must follow the order of the
    // writes.
    ASSERT_TRUE(back.Serialize(archive, false));
    ASSERT_TRUE(back2.Serialize(archive, false));
    // The tolerance of 0 matters for 1e-300, which the default 1e-15 could not tell from zero.
    ExpectVector(back, 1.0, -2.5, 1e-300, 0.0);
    EXPECT_EQ(back2.x, 0.5);
    EXPECT_EQ(back2.y, 4.0);

    // Twenty bytes hold two whole doubles and half of a third. The read fails on z, and x and y
    // must not have been overwritten with the zeros already read.
    std::stringstream shortArchive(std::string(20, '\0'), std::ios::in | std::ios::out | std::ios::binary);
    QZ_Vector3D keep(7.0, 8.0, 9.0);
    EXPECT_FALSE(keep.Serialize(shortArchive, false));
    ExpectVector(keep, 7.0, 8.0, 9.0);
}

TEST_F(VectorProfileFile, WriteThenRead) {
    ASSERT_TRUE(QZ_Vector3D::WriteProfile("View", "Eye", QZ_Vector3D(1.5, -2.0, 3.25), path_));
    ASSERT_TRUE(QZ_Vector2D::WriteProfile("View", "Shift", QZ_Vector2D(0.125, 7.0), path_));
    ASSERT_TRUE(QZ_Vector3D::WriteProfile("Other", "Eye", QZ_Vector3D(9.0, 9.0, 9.0), path_));
    ASSERT_TRUE(QZ_Vector3D::WriteProfile("View", "Eye", QZ_Vector3D(4.0, 5.0, 6.0), path_)); // replaces
    // The replaced key keeps its place ahead of Shift, and the same key in another section is
    // untouched. Numbers are written with six decimals.
    EXPECT_EQ(Read(), "[View]\nEye=4.000000,5.000000,6.000000\nShift=0.125000,7.000000\n"
                      "[Other]\nEye=9.000000,9.000000,9.000000\n");
    QZ_Vector3D v;
    // Section and key are found whatever their case: "view" and "eye" match "View" and "Eye".
    v.ReadProfile("view", "eye", QZ_Vector3D(), path_);
    ExpectVector(v, 4.0, 5.0, 6.0);
    QZ_Vector2D p;
    p.ReadProfile("View", "Shift", QZ_Vector2D(), path_);
    EXPECT_EQ(p.x, 0.125);
    EXPECT_EQ(p.y, 7.0);
    // No side file with the ".tmp" ending may remain next to the profile after the writes.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

TEST_F(VectorProfileFile, DefaultsAndPartialValues) {
    // The content mixes a comment line, blanks around "=" and after the comma, a value with two
    // components and one that is no number.
    Write("; set-up\r\n[View]\r\nEye = 1.5, 2\r\nBad=x\r\n");
    QZ_Vector3D v;
    v.ReadProfile("View", "Eye", QZ_Vector3D(7.0, 8.0, 9.0), path_);
    ExpectVector(v, 1.5, 2.0, 9.0); // the third component does not read and keeps the default's
    // When not even the first component reads, all three come from the default.
    v.ReadProfile("View", "Bad", QZ_Vector3D(7.0, 8.0, 9.0), path_);
    ExpectVector(v, 7.0, 8.0, 9.0);
    // A missing key offers the default as "%f" text, so it comes back rounded to six decimals.
    v.ReadProfile("View", "Missing", QZ_Vector3D(0.1234567, 1.0, 2.0), path_);
    // The default tolerance is far below the gap of 3e-7 between 0.1234567 and 0.123457, so the
    // rounding is really checked.
    ExpectVector(v, 0.123457, 1.0, 2.0);
    QZ_Vector2D p;
    p.ReadProfile("Nowhere", "Eye", QZ_Vector2D(3.0, 4.0), (dir_ / "absent.ini").string());
    EXPECT_EQ(p.x, 3.0);
    EXPECT_EQ(p.y, 4.0);
    // A new key goes into its section and the file keeps its line ends.
    ASSERT_TRUE(QZ_Vector2D::WriteProfile("View", "Shift", QZ_Vector2D(1.0, 2.0), path_));
    // Lines that were there keep their spacing and comment. The added line follows the last key of
    // its section and ends in "\r\n" like the others.
    EXPECT_EQ(Read(), "; set-up\r\n[View]\r\nEye = 1.5, 2\r\nBad=x\r\nShift=1.000000,2.000000\r\n");
}

// The folder "no" does not exist. WriteProfile doesn't create it and reports failure through its
// result.
TEST_F(VectorProfileFile, UnwritableFolderFails) {
    EXPECT_FALSE(
        QZ_Vector3D::WriteProfile("View", "Eye", QZ_Vector3D(), (dir_ / "no" / "such.ini").string()));
}

TEST(Vector3D, DrawTextWithAlignment) {
    TextRecordingDC dc;
    // A different alignment is set beforehand, so the recorded one proves that DrawText applies
    // its own argument before it draws.
    dc.SetTextAlign(platform::TextAlign::Left);
    QZ_Vector3D(1.0, -22.345, 123.456)
        .DrawText(dc, 100, -200, platform::TextAlign::Center | platform::TextAlign::Baseline);
    ASSERT_EQ(dc.texts.size(), 1u);
    // Each number has a width of at least six and two decimals, hence the blanks before 1.00. The
    // double nearest to 22.345 lies just below it, so the text ends in .34, while 123.456 rounds
    // up to 123.46.
    EXPECT_EQ(dc.texts[0].text, "(  1.00,-22.34,123.46)");
    EXPECT_EQ(dc.texts[0].x, 100);
    EXPECT_EQ(dc.texts[0].y, -200);
    EXPECT_EQ(dc.texts[0].align, platform::TextAlign::Center | platform::TextAlign::Baseline);
}

TEST(Vector2D, Basics) {
    QZ_Vector2D zero;
    // The 2D form turns a zero vector into +y, where the 3D form gives +z.
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 1.0);
    const QZ_Vector2D a(3.0, 4.0);
    EXPECT_DOUBLE_EQ(a.Length(), 5.0);
    EXPECT_DOUBLE_EQ(a.LengthSquared(), 25.0);
    const QZ_Vector2D b(-1.0, 2.0);
    EXPECT_DOUBLE_EQ(a.Dot(b), 5.0);
    // 3 x 2 - 4 x -1 = 10; swapping the operands changes the sign.
    EXPECT_DOUBLE_EQ(a.Cross(b), 10.0);
    EXPECT_DOUBLE_EQ(QZ_Vector2D::Cross(b, a), -10.0);
    const QZ_Vector2D s = a + b;
    const QZ_Vector2D d = a - b;
    const QZ_Vector2D m = a * 0.5;
    EXPECT_EQ(s.x, 2.0);
    EXPECT_EQ(s.y, 6.0);
    EXPECT_EQ(d.x, 4.0);
    EXPECT_EQ(d.y, 2.0);
    EXPECT_EQ(m.x, 1.5);
    EXPECT_EQ(m.y, 2.0);
    // A single argument is an angle in degrees from +x: (cos 60, sin 60).
    const QZ_Vector2D unit(60.0);
    EXPECT_NEAR(unit.x, 0.5, 1e-15);
    EXPECT_NEAR(unit.y, std::sqrt(3.0) / 2, 1e-15);
}

TEST(Vector2D, AnglesAndRotations) {
    // Angles fall in the range from 0 up to 360, so -y reads as 270 and not as -90.
    EXPECT_NEAR(QZ_Vector2D(0.0, -1.0).AngleDeg(), 270.0, 1e-12);
    EXPECT_NEAR(QZ_Vector2D(1.0, 0.0).AngleDeg(), 0.0, 1e-12);
    EXPECT_NEAR(QZ_Vector2D(-1.0, 1.0).Angle(), 0.75 * kPi, 1e-15);
    QZ_Vector2D v(1.0, 0.0);
    // A positive angle turns clockwise, as in 3D, so +x goes to -y; the negative quarter turn
    // below brings it back.
    v.RotateDeg(90.0);
    EXPECT_NEAR(v.x, 0.0, 1e-15);
    EXPECT_NEAR(v.y, -1.0, 1e-15);
    v.Rotate(-kPi / 2);
    EXPECT_NEAR(v.x, 1.0, 1e-15);
    EXPECT_NEAR(v.y, 0.0, 1e-15);
    QZ_Vector2D w(2.0, 3.0);
    // The quarter turn maps (x, y) to (y, -x) without trigonometry, so the result is compared
    // exactly.
    w.RotateCW90();
    EXPECT_EQ(w.x, 3.0);
    EXPECT_EQ(w.y, -2.0);
}

// Halves round towards plus infinity, as floor(x + 0.5) does: 2.5 gives 3, but -2.5 gives -2 and
// -0.5 gives 0. std::round would go away from zero and fail on the negative halves.
TEST(VectorRounding, FloorCeilRound) {
    struct Case {
        double x;
        int floor, ceil, round;
    };
    const Case cases[] = {
        {2.5, 2, 3, 3},     {-2.5, -3, -2, -2}, {-0.5, -1, 0, 0},
        {0.49999, 0, 1, 0}, {-7.0, -7, -7, -7}, {3.7, 3, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
        EXPECT_EQ(CeilToInt(c.x), c.ceil) << c.x;
        EXPECT_EQ(RoundToInt(c.x), c.round) << c.x;
        EXPECT_EQ(RoundToInt(static_cast<float>(c.x)), c.round) << c.x;
    }
}

TEST(Projection3D, OffsetsAndSeparation) {
    QZ_Projection3D p(30.0f, 20.0f, 8500.0f, 30000.0f);
    p.SetOffset(3200.0f, 4200.0f, -4200.0f);
    float first = 0, second = 0, vertical = 0;
    // The origin has no projected extent of its own, so the three outputs are just the offsets.
    p.Project(0.0f, 0.0f, 0.0f, first, second, vertical);
    EXPECT_FLOAT_EQ(first, 3200.0f);
    EXPECT_FLOAT_EQ(second, 4200.0f);
    EXPECT_FLOAT_EQ(vertical, -4200.0f);

    // With a separation of 0 both eyes see the same picture, so the two horizontal results differ
    // by their offsets alone.
    QZ_Projection3D flat(30.0f, 20.0f, 0.0f, 30000.0f);
    flat.SetOffset(100.0f, -50.0f, 0.0f);
    flat.Project(1200.0f, -700.0f, 350.0f, first, second, vertical);
    EXPECT_FLOAT_EQ(first - 100.0f, second + 50.0f);

    flat.SetView(0.0f, 0.0f, 0.0f, 30000.0f);
    EXPECT_EQ(flat.firstOffset, 0.0f) << "a new view clears the offsets";
    EXPECT_EQ(flat.secondOffset, 0.0f);
}

TEST(Projection3D, AgainstTheStereoFormulas) {
    // Azimuth 90, elevation 0: u = y, v = -x, w = u, h = z.
    QZ_Projection3D p(90.0f, 0.0f, 8500.0f, 30000.0f);
    float first = 0, second = 0, vertical = 0;
    const float x = 1000.0f, y = 2000.0f, z = 500.0f;
    p.Project(x, y, z, first, second, vertical);
    // With these numbers the horizontal pair divides by 30000 - 1000 = 29000. The eyes sit at plus
    // and minus 4250, half the separation, which gives about -1362.1 and -775.9. The vertical
    // value has its own divisor, 30000 - 500, and comes to about 533.9.
    const float k = 1.0f / (30000.0f - x);
    EXPECT_NEAR(first, -x + y * (-x - 4250.0f) * k, 1e-2);
    EXPECT_NEAR(second, -x + y * (-x + 4250.0f) * k, 1e-2);
    EXPECT_NEAR(vertical, z + z * y / (30000.0f - z), 1e-2);
}

TEST(Camera3D, DefaultCamera) {
    QZ_Camera3D camera;
    EXPECT_EQ(camera.azimuth, -45.0f);
    EXPECT_EQ(camera.elevation, 60.0f);
    EXPECT_EQ(camera.distance, 1000.0f);
    EXPECT_EQ(camera.perspective, 1);
    // The output starts away from zero, so a Project call that wrote nothing would be noticed.
    QZ_Vector2D out(5.0, 5.0);
    EXPECT_EQ(camera.Project(0.0, 0.0, 0.0, out), 1);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.0);
    // view, up and right are orthonormal
    EXPECT_NEAR(camera.view.Length(), 1.0, 1e-6);
    EXPECT_NEAR(camera.up.Length(), 1.0, 1e-6);
    EXPECT_NEAR(camera.right.Length(), 1.0, 1e-6);
    EXPECT_NEAR(camera.view.Dot(camera.up), 0.0, 1e-6);
    EXPECT_NEAR(camera.view.Dot(camera.right), 0.0, 1e-6);
    EXPECT_NEAR(camera.up.Dot(camera.right), 0.0, 1e-6);
}

TEST(Camera3D, LookingDownAndPerspective) {
    // Elevation 0 looks down the z axis: up is +y, right is +x.
    QZ_Camera3D top(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 100.0);
    ExpectVector(top.up, 0, 1, 0);
    ExpectVector(top.right, 1, 0, 0);
    QZ_Vector2D out;
    // depth = 100 - z
    EXPECT_EQ(top.Project(10.0, 20.0, 50.0, out), 1);
    EXPECT_NEAR(out.x, 10.0 * 100.0 / 50.0, 1e-12);
    EXPECT_NEAR(out.y, 20.0 * 100.0 / 50.0, 1e-12);
    // beyond the view cone: pulled onto the rim at radius D
    EXPECT_EQ(top.Project(300.0, 400.0, 0.0, out), 0);
    EXPECT_NEAR(out.x, 300.0 * 100.0 / 500.0, 1e-12);
    EXPECT_NEAR(out.y, 400.0 * 100.0 / 500.0, 1e-12);
    int sx = 0, sy = 0;
    // Truncating the product instead would give 21 for x, since 10.7 x 2 = 21.4.
    EXPECT_EQ(top.ProjectToInt(10.7f, 20.2f, 50.0f, sx, sy), 1);
    EXPECT_EQ(sx, 20); // 10 truncated first, then 10 x 2
    EXPECT_EQ(sy, 40);

    // Without perspective (D = 0) the point is moved along the view direction by the shift.
    QZ_Camera3D flat(0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 5.0, 0.0);
    EXPECT_EQ(flat.perspective, 0);
    ExpectVector(flat.point, 1.0, 2.0, 8.0);
    // Without perspective the depth has no effect: the result is (4 - 1, 6 - 2), whatever z is.
    EXPECT_EQ(flat.Project(4.0, 6.0, -100.0, out), 1);
    EXPECT_NEAR(out.x, 3.0, 1e-12);
    EXPECT_NEAR(out.y, 4.0, 1e-12);
}

// A point on the axis at or behind the apex once came out as NaN (0 x infinity) and then as an
// undefined integer conversion.
TEST(Camera3D, PointOnTheAxisBehindTheCameraStaysCentred) {
    QZ_Camera3D top(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 100.0);
    QZ_Vector2D out;
    // Depth is 100 - 100 = 0 here. Being on the axis, the point still counts as visible and lands
    // in the centre.
    EXPECT_EQ(top.Project(0.0, 0.0, 100.0, out), 1);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.0);
    EXPECT_EQ(top.Project(0.0, 0.0, 250.0, out), 0) << "behind the camera is outside the view cone";
    EXPECT_EQ(out.x, 0.0);
    int sx = 7, sy = 7;
    top.ProjectToInt(0.0f, 0.0f, 100.0f, sx, sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    // The inputs are truncated first, so 0.5 becomes 0 and the point falls on the axis. The result
    // is then the centre, although the point lies behind the camera.
    EXPECT_EQ(top.ProjectToInt(0.5f, 0.5f, 250.0f, sx, sy), 0);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
}
