#pragma once
// Grid and volume variables: the two- and three-dimensional siblings of the series. They view a
// caller-owned row array (grid: rows x cols, complex cells as re, im pairs) or 3-D array (volume:
// planes x rows x cols, non-real cells as three components) and keep an owned display copy made by
// the array allocators. The grid also writes itself as text, raw cells and as a native grid file
// (core/grid_header.h), which the map code opens.

#include "core/buffer.h"
#include "core/numeric_var.h"

#include <cstdint>
#include <cstdio>
#include <string>

class QZ_Var2D : public QZ_Var0D {
public:
    QZ_Var2D() = default;
    ~QZ_Var2D() override = default;
    QZ_Var2D(const QZ_Var2D&) = delete;
    QZ_Var2D& operator=(const QZ_Var2D&) = delete;

    // ---- Virtual operations ----
    // Range and mean over every cell (moduli of complex cells); a flat grid gets min = max / 2 and
    // max = 1.5 x that min.
    void FindRange() override;
    double GetMean() override { return mean; }
    // Five-point passes over the interior cells (at least one pass); borders never change.
    void Smooth(int passes, int option) override;
    // Text (one line per row) unless mode is 'b' with 4 or 8 bytes per value: then floats or doubles,
    // for each Y index all X indices, complex grids all real parts before all imaginary parts.
    // 1 written, 0 without data or when a write fails.
    virtual int WriteGrid(std::FILE* stream, char mode, int bytesPerValue);
    // WriteGrid into a file (through a temporary file renamed over the path); 1 or 0.
    virtual int SaveGrid(const std::string& path, char mode, int bytesPerValue);

    // ---- Plain operations ----
    void AttachGrid(const std::string& nameText, const std::string& unitText, double** values,
                    double** secondValues, int rowCount, int colCount, int sampleKind, double minValue,
                    double maxValue, double scaleValue, int logModeValue, int displayFlagValue);
    void UpdateScaledValues(bool rangeSearch);
    // Every cell re (real) or (re, im) (complex).
    void Fill(double re, double im);
    // Last column and last row copied from their inner neighbours; nothing for fewer than 2 x 2 cells.
    void ExtendEdges();

    // The native grid file: the 512-byte header (X count rows, Y count cols, the box, the range, the
    // label "name unit" and the comment, each cut to its field), one extra double, then the cells
    // as WriteGrid writes them in binary. Bytes per value 4 or 8. 0 without data, for another size,
    // for counts that do not fit the header, or when the file cannot be written; else 1. The label
    // argument is not used.
    int SaveGridFile(const std::string& path, float xStart, float xEnd, float yStart, float yEnd,
                     const std::string& comment, double extra, const std::string& label,
                     std::int16_t bytesPerValue);
    int WriteGridFile(std::FILE* stream, float xStart, float xEnd, float yStart, float yEnd,
                      const std::string& comment, double extra, const std::string& label,
                      std::int16_t bytesPerValue);
    // Writes the 512 header bytes again at the start of the file with the page count given (at least
    // 1); the stream position is kept. 1, or 0 when refused or a write fails.
    int RewriteGridHeader(std::FILE* stream, float xStart, float xEnd, float yStart, float yEnd,
                          std::int16_t countValue, const std::string& comment, std::int16_t bytesPerValue);
    // The page count at offset 44 (at least 1); the stream position is kept. 1 or 0.
    int SetHeaderCountField(std::FILE* stream, std::int16_t value);

    int rows = 0;
    int cols = 0;
    // data and second are the caller's; display and display2 observe the grid's own arrays below.
    double** data = nullptr;
    double** second = nullptr;
    double** display = nullptr;
    double** display2 = nullptr;
    double gridDisplayMin = 0.0;
    double gridDisplayMax = 1.0;
    double gridDisplayBase = 0.0;

private:
    bool IsComplex() const { return kind != kVarReal; }
    double CellMagnitude(double** grid, int i, int j) const;
    int BuildHeader(unsigned char* out, float xStart, float xEnd, float yStart, float yEnd, int countValue,
                    const std::string& comment, int bytesPerValue) const;

    Array2DBuffer<double> displayBlock_;
    Array2DBuffer<double> display2Block_;
};

class QZ_Var3D : public QZ_Var0D {
public:
    QZ_Var3D() = default;
    ~QZ_Var3D() override = default;
    QZ_Var3D(const QZ_Var3D&) = delete;
    QZ_Var3D& operator=(const QZ_Var3D&) = delete;

    // ---- Virtual operations ----
    // Mode 'b': doubles in plane, row, column order (three-component cells: all first components, then
    // all second, then all third); else text, one cell per line. 1, or 0 without data or when a write fails.
    int WriteData(std::FILE* stream, char mode) override;
    int SaveData(const std::string& path, char mode) override;
    // Range and mean over every cell of every plane (lengths of three-component cells).
    void FindRange() override;
    double GetMean() override { return mean; }

    // ---- Plain operations ----
    void AttachVolume(const std::string& nameText, const std::string& unitText, double*** values,
                      double*** secondValues, int planeCount, int rowCount, int colCount, int sampleKind,
                      double minValue, double maxValue, double scaleValue, int logModeValue,
                      int displayFlagValue);
    void UpdateScaledValues(bool rangeSearch);

    int planes = 0;
    int rows = 0;
    int cols = 0;
    // data and second are the caller's; display and display2 observe the volume's own arrays below.
    double*** data = nullptr;
    double*** second = nullptr;
    double*** display = nullptr;
    double*** display2 = nullptr;
    double volumeDisplayMin = 0.0;
    double volumeDisplayMax = 1.0;
    double volumeDisplayBase = 0.0;

private:
    bool IsVector() const { return kind != kVarReal; }
    double CellMagnitude(double*** volume, int p, int i, int j) const;
    void ReleaseDisplay();
    // The plane counts the display volumes were made with (for their release).
    Array3DBuffer<double> displayBlock_;
    Array3DBuffer<double> display2Block_;
};
