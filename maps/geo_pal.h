#pragma once
// The palette of a geological map legend: up to 256 entries, each with a colour, a legend number
// (0 .. 1279), a symbol (a rock-unit code or, on a ranked legend, a numeric value), a note, a display
// flag and optionally a fill pattern. It is a QZ_Pal1C, so code that colours values through a
// one-variable scale can colour them by the legend instead.
//
// Legend file (text):
//   1. title line; flags anywhere in it: "RGB:100" (colour columns are percentages), "RANK:ON" (the
//      symbols are numeric values: a ranked legend with a value table), "NOLEGEND" (not drawn);
//   2. optional pattern line "PATERN=<name>", the pattern file looked up beside the legend (tried as
//      named, then with the ending "ptn" and "PTN");
//   3. column line of tab-separated titles, whose fifth field becomes the palette's title;
//   4. entry lines "number red green blue symbol<TAB>note", at most 256; reading stops at the end,
//      at a line beginning with '[' or at a line of fewer than five fields. A line whose legend
//      number lies outside 0 .. 1279 is skipped; symbols keep 15 characters, notes 127.
//
// Pattern file (text): "Pattern file", then "n s" (n <= 256 patterns, square cells of s <= 62
// pixels), then for each pattern its number, a ruler line and s rows, top first, of a row label and
// s cells ('-' clear, anything else set).
//
// Pattern image: an 8-bit packed DIB of 16 x 16 cells, entry c in cell column c mod 16 and cell row
// c div 16 counted from the top; pixel 1 set, 0 clear. Colour table: slot 0 white, slot 1 black,
// slot i + 2 the colour of entry i, the slots beyond the entries a hue ramp.

#include "plot/packed_dib.h"
#include "plot/palette.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GeoLegendEntry {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::int32_t color = 0; // red + green x 256 + blue x 65536
    double hue = 0.0;       // degrees 0 .. 360
    double saturation = 0.0;
    double value = 0.0;
    char symbol[16] = {};
    char note[128] = {};
    std::int16_t flag = 0; // 1 shown, 0 hidden (white in the palette), -1 greyed
    std::int16_t number = 0;
};

class QZ_GeoPal : public QZ_Pal1C {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr int kNumberCount = 1280;
    static constexpr int kValueRoom = 260;
    static constexpr int kMaxReadCell = 62;
    static constexpr int kMaxWrittenCell = 64;
    static constexpr double kValueEnd = 1e60;

    // Empty (Reset).
    QZ_GeoPal();
    // Reads the legend file (BuildPalette).
    explicit QZ_GeoPal(const std::string& legendPath);
    // BuildRamp, then UpdatePaletteEntries.
    QZ_GeoPal(double valueMin, double valueMax, int n, double hueStart, double hueEnd, double saturationStart,
              double saturationEnd, double valueStart, double valueEnd, int rampMode);
    ~QZ_GeoPal() override;

    // The base's update is the palette's reset.
    void Update() override { Reset(); }
    // Empties the palette: no entries, palettes, pattern images or value table, mode 0. Returns 0.
    int Reset();

    // ---- Files ----
    // 1 read; 0 when the legend file does not open (count 0).
    int ReadLegend();
    // 1 written (and the pattern file beside it, ending "ptn", when patterns are loaded); 0 when the
    // file cannot be written (an old file is kept). An empty title becomes the path.
    int WriteLegend(const std::string& path);
    // A name ending "BMP" (any case) is loaded as an image of 16 x 16 cells, anything else read as a
    // pattern file. 1 read (mode 2); 0 when the file does not open, is refused (more than 256
    // patterns, cells of more than 62 pixels, an image smaller than 16 x 16) or memory is short:
    // the patterns loaded before are then kept.
    int ReadPattern(const std::string& path);
    // 1 written; 0 without an 8-bit pattern image of square cells of at most 64 pixels, or when the
    // file cannot be written.
    int WritePattern(const std::string& path);

    // ---- Building ----
    // Reads the legend first unless skip is set (0 when that fails), then makes the logical palette
    // and the palette object of the entries and refreshes their colour words and HSV. 1, or 0 when
    // memory runs out (the old palette object kept).
    int BuildPalette(int skip);
    // The palette object takes the shown colours (hidden entries white, greyed ones 64, 64, 64); the
    // pattern images' colour tables the entries' colours. Returns 1.
    int UpdatePaletteEntries();
    // n entries (1 .. 256) over valueMin .. valueMax, one HSV component varied: mode 0 hue from
    // hueStart towards hueEnd (never reached), 1 saturation, else value; symbols "%.2f" when the
    // step is below 1, else "%d".
    void BuildRamp(double valueMin, double valueMax, int n, double hueStart, double hueEnd,
                   double saturationStart, double saturationEnd, double valueStart, double valueEnd,
                   int rampMode);
    // Segments i = 0 .. segments - 1 from values[i] to values[i + 1] in counts[i] steps, hues in
    // whole degrees; a segment of at most one step gives one entry of its start. At most 256
    // entries. BuildPalette's result.
    int BuildFromSegments(const double* values, const int* counts, const int* hues, const double* saturations,
                          const double* valueChannels, int rampMode, int segments);

    // ---- Entries: by index 0 .. count - 1, or by legend number (0 .. 1279) when byNumber is set ----
    // The setters do not refresh the palette object (UpdatePaletteEntries does).
    void SetEntryFlag(int index, std::int16_t flag, int byNumber);
    void SetEntryRgb(int index, int red, int green, int blue, int byNumber);
    // 0 (null) out of range.
    int GetEntryFlag(int index, int byNumber) const;
    const char* GetSymbol(int index, int byNumber) const;
    const char* GetNote(int index, int byNumber) const;
    std::uint8_t GetRed(int index, int byNumber) const;
    std::uint8_t GetGreen(int index, int byNumber) const;
    std::uint8_t GetBlue(int index, int byNumber) const;
    PaletteColor GetColor(int index, int byNumber) const;
    int HasPattern() const { return pattern_ != nullptr; }

    // ---- Colour mapping ----
    // Ranked legends and built palettes: the entry interval of the value (ascending value table);
    // below the first value the first entry, above the last the last, in the first interval the
    // first entry's hue exactly, else the hue interpolated with the saturation and value of the
    // lower entry. Plain legends (no value table): the entry whose index is the value's integer
    // part; black outside the legend.
    void ValueToHsvVec(double value, double hsv[3]) const override;
    // The same as bytes red, green, blue; the brightness has no effect.
    void ValueToBytes(double value, unsigned char rgb[3], double brightness = 1.0) const override;
    // With the saturation and value scaled first.
    void ValueToBytesSV(double value, double saturationFactor, double valueFactor,
                        unsigned char rgb[3]) const;

    // ---- Drawing ----
    // The legend bar: vertical (entries upwards from y, every k-th symbol labelled at least 500
    // units apart, the title above) or horizontal (entries eastwards, ticks and symbols below the
    // bar's base line y + height). 0 when the legend is not shown or has no entries, 1 drawn.
    int DrawLegend(platform::DC& dc, int x, int y, int height, int width, int vertical);
    // The legend takes the place of the base's oriented colour bar (brightness unused).
    int DrawColorBarOriented(platform::DC& dc, int x, int y, int height, int width, double brightness,
                             int orientation) override;

    // ---- Pattern images ----
    // Pixel b (row b div cell width from the top, column b mod cell width) of pattern c: 1 becomes
    // 0, anything else 1. Nothing outside the cells or without an 8-bit pattern image.
    void TogglePatternCell(int entry, int cell);
    // The pattern image shrunk for display again (by 1 up to 16-pixel cells, 2 up to 48, else 4);
    // null without an 8-bit pattern image.
    const PackedDib* RebuildDisplayPattern();
    // The entry's cell of the pattern image (full set) or of the display image, as a new 8-bit DIB
    // with the source's colour table; in mode 2 the clear pixels of a shown entry take its colour
    // slot. 1, or 0 (null) when the entry is out of range, there is no such 8-bit image or memory
    // runs out.
    int GetPatternDib(DibHandle& out, int index, int byNumber, int full) const;
    // A 16 x 16 DIB whose pixel i (bottom row first) is slot i of the display image's colour table.
    // 1, or 0 (null) without an 8-bit display image or when memory runs out.
    int MakeSwatchDib(DibHandle& out) const;

    // ---- Colour identification ----
    // "PAL#:%03d(%s) %s" (legend number, symbol, note) of the first entry of that colour word, else
    // the advice to use a true-colour display.
    std::string IdentifyColor(PaletteColor color) const;

    // ---- State ----
    int GetCount() const { return count_; }
    int GetMode() const { return mode_; }
    int GetRampMode() const { return rampMode_; }
    // Set by a legend file without "NOLEGEND" and by the built palettes.
    bool IsLegendShown() const { return legendShown_ != 0; }
    const std::string& GetLegendPath() const { return legendPath_; }
    const GeoLegendEntry& Entry(int index) const { return entries_[index]; }
    // The entry of a legend number, -1 when it has none or lies outside 0 .. 1279.
    int EntryOfNumber(int number) const;
    // The value table (one value per entry, then 1e60); null on a plain legend.
    const double* GetValues() const { return values_.empty() ? nullptr : values_.data(); }
    // The logical palette (count entries, flag PC_RESERVED) and the palette object; null until built.
    const LogicalPalette* GetLogicalPalette() const { return logicalPalette_.get(); }
    const LogicalPalette* GetPaletteObject() const { return paletteObject_.get(); }
    const PackedDib* GetPatternImage() const { return pattern_.get(); }
    const PackedDib* GetDisplayPattern() const { return display_.get(); }
    int GetCellWidth() const { return cellWidth_; }
    int GetCellHeight() const { return cellHeight_; }
    int GetPatternBitCount() const { return patternBits_; }
    // The display factor of a cell width: 1 up to 16, 2 up to 48, else 4.
    static int DisplayFactor(int cellWidth);

private:
    // The entry index of an index or legend number; -1 out of range.
    int Resolve(int index, int byNumber) const;
    void SetEntryColor(GeoLegendEntry& e, int red, int green, int blue);
    // Stores the value range and the HSV bounds of a built palette, frees the palettes and makes a
    // new value table.
    void StartBuild(double valueMin, double valueMax, double hueStart, double hueEnd, double saturationStart,
                    double saturationEnd, double valueStart, double valueEnd, int rampMode);
    void SetValueRange(double minimum, double maximum);
    // Slots 2 .. of the colour table of an 8-bit image take the entries' colours.
    void PutEntryColors(PackedDib* image) const;
    void ClearNumberMap();
    int ReadPatternFile(const std::string& path, DibHandle& image, int& cell) const;

    int mode_ = 0;
    std::array<GeoLegendEntry, kMaxEntries> entries_{};
    std::array<std::int16_t, kNumberCount> numberMap_{};
    std::unique_ptr<LogicalPalette> paletteObject_;
    int rampMode_ = 0;
    int count_ = 0;
    std::vector<double> values_;
    std::unique_ptr<LogicalPalette> logicalPalette_;
    double hueStart_ = 0.0, hueEnd_ = 0.0;
    double saturationStart_ = 0.0, saturationEnd_ = 0.0;
    double valueStart_ = 0.0, valueEnd_ = 0.0;
    DibHandle display_;
    DibHandle pattern_;
    std::uint16_t cellWidth_ = 0;
    std::uint16_t cellHeight_ = 0;
    std::uint16_t patternBits_ = 0;
    std::uint8_t legendShown_ = 0;
    std::string legendPath_;
};
