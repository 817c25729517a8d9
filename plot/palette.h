#pragma once
// One-variable colour scales (QZ_Pal1C, 30 named scales) and the three-variable scale (QZ_Pal3C),
// with the HSV converters they rest on. Hue in degrees, saturation and value 0..1.
// Colours are COLORREF words 0x00BBGGRR (red in the low byte).

#include "platform/dc.h"

#include <cstdint>
#include <string>
#include <vector>

using PaletteColor = std::uint32_t;

constexpr PaletteColor PaletteRgb(int r, int g, int b) {
    return static_cast<PaletteColor>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}

// HSV converters.
PaletteColor HsvToColor(double hue, double saturation, double value);
void HsvToBytes(double hue, double saturation, double value, unsigned char rgb[3]);
void HsvToRgbVec(double hue, double saturation, double value, double rgb[3]);
void HsvToRgbVecF(float hue, float saturation, float value, float rgb[3]);
PaletteColor HsvToColorF(float hue, float saturation, float value);
void HsvVecToRgb(const double hsv[3], int rgb[3]);
void HsvVecToBytes(const double hsv[3], unsigned char rgb[3]);
void HsvVecToRgbVec(const double hsv[3], double rgb[3]);
void RgbToHsvVec(int r, int g, int b, double hsv[3]);
void RgbBytesToHsvVec(const unsigned char rgb[3], double hsv[3]);
void ScaleBrightness(unsigned char rgb[3], double factor);

using IntPoint = platform::Point;

// ---- Band fills of a triangle by value levels (shared with the rank triangles) ----

// The crossing of level with the edge p (value a) -> q (value b): none when b equals the level or
// both ends lie strictly on one side; else the interpolated point, truncated.
bool LevelCrossing(platform::Point p, platform::Point q, double a, double b, double level,
                   platform::Point& out);

// A triangle ordered for band fills: A the vertex of the smallest value (of the first two the second
// wins a tie, the third only when strictly smaller), B and C following in the given cyclic order.
struct BandTriangle {
    platform::Point point[3]; // A, B, C
    double value[3];
};
BandTriangle OrderBandTriangle(const platform::Point points[3], const double values[3]);
// The polygon of the part between the levels (lower null: from the bottom; upper null: to the top);
// empty when that part is empty.
std::vector<platform::Point> BandPolygon(const BandTriangle& t, const double* lower, const double* upper);

class QZ_Pal1C {
public:
    QZ_Pal1C();
    virtual ~QZ_Pal1C() = default;

    void SetScale(double minimum, double maximum, double firstHue, double secondHue, int scaleIndex);
    void SetRange(double minimum, double maximum);
    virtual void Update();
    int PutScale(int index);
    void SetHueEnds(double first, double second);
    void SetLabel(const std::string& label) { m_label = label; }
    const std::string& GetLabel() const { return m_label; }

    std::string GetScaleName(int index) const;
    std::string GetScaleNames() const;
    int ScaleCount() const { return m_scaleCount; }

    virtual void ValueToHsv(double value, double& hue, double& saturation, double& valueChannel) const;
    virtual void ValueToHsvVec(double value, double hsv[3]) const;
    virtual void ValueToBytes(double value, unsigned char rgb[3], double brightness = 1.0) const;
    virtual void ValueToRgbVecF(float value, float rgb[3], float brightness = 1.0f) const;
    virtual void ValueToRgbVec(double value, double rgb[3], double brightness = 1.0) const;
    virtual PaletteColor ValueToColor(double value, double brightness = 1.0) const;
    virtual int DrawColorBar(platform::DC& dc, int x, int y, int height, int width, double brightness);
    virtual int DrawColorBarH(platform::DC& dc, int x, int y, int height, int width, double brightness);
    virtual int DrawColorBarOriented(platform::DC& dc, int x, int y, int height, int width, double brightness,
                                     int orientation);

    void FillTriangleBands(platform::DC& dc, const IntPoint points[3], const double values[3]) const;
    void DrawGrid(platform::DC& dc, int x, int y, int height, int width, float** grid, int columns, int rows,
                  int refinement) const;

    double Minimum() const { return m_minimum; }
    double Maximum() const { return m_maximum; }
    double FirstHue() const { return m_firstHue; }
    double SecondHue() const { return m_secondHue; }
    double NoValueFloor() const { return m_noValueFloor; }
    void SetNoValueFloor(double floor) { m_noValueFloor = floor; }
    int ScaleIndex() const { return m_scaleIndex; }

    // Normalised position of a value: limited to the range, 0..1 for either orientation,
    // stepped into 21 levels for the ranked scales 15..29.
    double Position(double value) const;

protected:
    double m_inverseSpan = 1.0;
    std::string m_label;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    double m_firstHue = 20.0;
    double m_secondHue = 240.0;
    double m_noValueFloor = -9.9e29;
    int m_scaleIndex = 0;
    int m_scaleCount = 30;

private:
    void JetBytes(double t, unsigned char rgb[3], double brightness) const;
    void TerrainBytes(double value, unsigned char rgb[3], double brightness) const;
    void CosineBytes(double t, unsigned char rgb[3], double brightness) const;
};

class QZ_Pal3C : public QZ_Pal1C {
public:
    QZ_Pal3C();

    void SetRanges(const double ranges[15]);
    void Update() override { UpdateFactors(); }
    void UpdateFactors();

    void ValueToBytes(double value, unsigned char rgb[3], double brightness = 1.0) const override;
    void ValueToRgbVec(double value, double rgb[3], double brightness = 1.0) const override;
    PaletteColor HueColor(double value, double brightness, bool grey) const;
    // Two variables: hue from a, saturation from b.
    PaletteColor ValueToColor(double a, double b) const override;
    PaletteColor Color3(double a, double b, double c) const;
    void Color3Bytes(double a, double b, double c, unsigned char rgb[3]) const;
    void Color3Vec(double a, double b, double c, double rgb[3]) const;

    int DrawLegend(platform::DC& dc, int x, int y, int height, int width, int type);
    int DrawShadedGrid(platform::DC& dc, float** grid, double cellSize, int columns, int rows, int cellWidth,
                       int cellHeight, int x0, int y0, const double* lightDirection, int type);

    void SetChannelName(int k, const std::string& name) {
        if (k >= 0 && k < 3)
            m_channelNames[k] = name;
    }

    // Output of variable k (0, 1, 2) for a value limited to that variable's range.
    double Channel(int k, double v) const;

private:
    double m_factors[3] = {0, 0, 0};
    std::string m_channelNames[3];
    double m_labelFactors[3] = {1, 1, 1};
    // Per variable: minimum, maximum, output low, output high.
    double m_ranges[3][4] = {{0, 1, 0, 110}, {0, 1, 0, 1}, {0, 1, 0, 1}};
};
