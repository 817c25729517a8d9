// The geological legend palette: entries, the legend and pattern files, built palettes, accessors.

#include "maps/geo_pal.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/url_file.h"
#include "plot/coordinates.h"
#include "plot/image_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::uint8_t kPcReserved = 0x01;
constexpr std::size_t kMaxLineLength = 255;
// Column digits of the ruler line that WritePattern puts above each pattern; ReadPatternFile skips
// that line.
constexpr const char* kRuler = "0123456789ABCDEF";

// Lines of the legend and pattern files are read up to 255 characters; the rest of a longer line
// is dropped rather than taken for the next line.
bool ReadLine(QZ_TextFile& file, std::string& line) {
    // Emptied first so that a failed read does not leave the previous line standing: ReadLegend
    // ignores the result for its heading lines and goes on with the string.
    line.clear();
    if (!file.ReadString(line))
        return false;
    if (line.size() > kMaxLineLength)
        line.resize(kMaxLineLength);
    return true;
}

void TrimTrailing(std::string& text) {
    // The cast keeps bytes above 127 from counting as negative and being trimmed from names that
    // are not ASCII.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.pop_back();
}

void CopyCut(char* destination, std::size_t room, const std::string& text) {
    // room must be at least 1, since room - 1 would wrap at 0. The cut counts bytes and the result
    // is always terminated.
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

// A colour component of the legend file: scaled, truncated, held to 0 .. 255.
int LegendComponent(int raw, double factor) {
    // The 0.1 makes up for rounding before the truncation: 100 * 2.55 comes out just below 255 in
    // doubles and would give 254. A raw 50 gives 127.6 and so 127.
    return std::clamp(SaturatedTrunc(raw * factor + 0.1), 0, 255);
}

// One entry line: number, red, green, blue, symbol (up to a tab) and note (after the tab; the
// symbol when there is none). False for fewer than five fields.
bool ParseEntryLine(const std::string& line, int& number, int rgb[3], std::string& symbol,
                    std::string& note) {
    // sscanf does not count %n in its result, so used staying 0 is what shows that the scan never
    // got there. For "12 255 128 0 Q4", a tab and "Sand", used is 13, the symbol "Q4" and the note
    // "Sand".
    int used = 0;
    if (std::sscanf(line.c_str(), "%d %d %d %d %n", &number, &rgb[0], &rgb[1], &rgb[2], &used) < 4 ||
        used == 0)
        return false;
    // The blank before %n in the format skips tabs as well, so with an empty symbol column the
    // text of the note column is taken as the symbol.
    const std::size_t start = static_cast<std::size_t>(used);
    const std::size_t tab = line.find('\t', start);
    symbol = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (symbol.empty())
        return false;
    note = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (note.empty())
        note = symbol;
    return true;
}

std::string ReplaceLastThree(const std::string& path, const char* ending) {
    // Expects an ending of three letters: "map.pal" with "ptn" gives "map.ptn". A path shorter
    // than that gets the ending appended.
    return path.size() < 3 ? path + ending : path.substr(0, path.size() - 3) + ending;
}

// The pattern file named in a legend: as named, then with the ending "ptn" and "PTN" (the legend may
// have been written where names ignore case).
std::string FindPatternFile(const std::string& path) {
    // Addresses are not probed for other spellings. When no candidate exists the name comes back
    // unchanged and the open that follows fails.
    if (IsUrl(path) || FileExists(path) || !EndsWithNoCase(path, "ptn"))
        return path;
    for (const char* ending : {"ptn", "PTN"}) {
        const std::string candidate = ReplaceLastThree(path, ending);
        if (FileExists(candidate))
            return candidate;
    }
    return path;
}

// The hue ramp of a new pattern image's colour table (red in the first byte), white and black.
void PutPatternRamp(std::uint8_t* table) {
    // Colours 0 and 1 match the pixel values of a pattern, 0 for clear (white) and 1 for set
    // (black). The table must have room for 256 slots of four bytes.
    std::memset(table, 255, 4);
    table[3] = 0;
    std::memset(table + 4, 0, 4);
    for (int i = 2; i < 256; ++i) {
        // Integer arithmetic gives whole degrees, from 0 at slot 2 to 360 at slot 255.
        // PutEntryColors later replaces the slots that belong to entries.
        const double hsv[3] = {static_cast<double>((i - 2) * 360 / 253), 1.0, 1.0};
        unsigned char rgb[3] = {0, 0, 0};
        HsvVecToBytes(hsv, rgb);
        std::uint8_t* slot = table + 4 * i;
        slot[0] = rgb[0];
        slot[1] = rgb[1];
        slot[2] = rgb[2];
        slot[3] = 0;
    }
}

// Row r of an image counted from the bottom, wherever the image keeps it.
std::uint8_t* RowFromBottom(const platform::ImageBits& bits, int r) {
    // In a top-down image 128 rows high, row 0 from the bottom is memory row 127. The const is
    // cast away because TogglePatternCell writes through the result, so bits must come from an
    // image this object may change.
    const int memoryRow = bits.bottomUp ? r : bits.height - 1 - r;
    return const_cast<std::uint8_t*>(bits.pixels) + static_cast<std::size_t>(memoryRow) * bits.stride;
}

// The pixels of an 8-bit image of 16 x 16 cells of at least one pixel; invalid otherwise.
platform::ImageBits CellImageBits(const PackedDib* image) {
    // A null image ends in the same invalid result as an unsuitable one, so callers test IsValid
    // once. Tables with entries of three bytes are turned away, as are images under 16 pixels a
    // side, whose cells would have no pixel.
    platform::ImageBits bits = image ? DibImageBits(*image) : platform::ImageBits{};
    if (!bits.IsValid() || bits.bitsPerPixel != 8 || bits.paletteEntryBytes != 4 || bits.width < 16 ||
        bits.height < 16)
        return platform::ImageBits{};
    return bits;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QZ_GeoPal::QZ_GeoPal() {
    // Reset leaves the number map alone, so each constructor clears it as well.
    ClearNumberMap();
    Reset();
}

QZ_GeoPal::QZ_GeoPal(const std::string& legendPath) {
    ClearNumberMap();
    Reset();
    // Must come after Reset, which empties the path. A legend that cannot be opened is not
    // reported here; the object is left with no entries.
    legendPath_ = legendPath;
    BuildPalette(0);
}

QZ_GeoPal::QZ_GeoPal(double valueMin, double valueMax, int n, double hueStart, double hueEnd,
                     double saturationStart, double saturationEnd, double valueStart, double valueEnd,
                     int rampMode) {
    ClearNumberMap();
    Reset();
    BuildRamp(valueMin, valueMax, n, hueStart, hueEnd, saturationStart, saturationEnd, valueStart, valueEnd,
              rampMode);
    UpdatePaletteEntries();
}

QZ_GeoPal::~QZ_GeoPal() = default;

// Drops the palettes, images and values and sets the count to 0, but leaves the entry table,
// number map, label and value range as they were. Resolve then turns down every index, because
// count_ is 0.
int QZ_GeoPal::Reset() {
    legendPath_.clear();
    count_ = 0;
    logicalPalette_.reset();
    paletteObject_.reset();
    pattern_.reset();
    display_.reset();
    values_.clear();
    patternBits_ = 0;
    mode_ = 0;
    return 0;
}

void QZ_GeoPal::ClearNumberMap() {
    // -1 marks a number without an entry; EntryOfNumber passes it on as it is.
    numberMap_.fill(-1);
}

void QZ_GeoPal::SetValueRange(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    // With equal bounds the division is skipped and m_inverseSpan keeps its former value.
    if (maximum != minimum)
        m_inverseSpan = 1.0 / (maximum - minimum);
}

// ---------------------------------------------------------------------------------------------
// Legend file

int QZ_GeoPal::ReadLegend() {
    // Returns 0 only when the file cannot be opened; a legend without usable entry lines still
    // returns 1 with count_ at 0. The order is fixed: option line, optional pattern line, column
    // heading, entries.
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(legendPath_, kOpenRead | kOpenText);
    if (!file) {
        count_ = 0;
        return 0;
    }
    ClearNumberMap();
    // Covers the whole table, so slots this legend does not fill do not keep a flag from an
    // earlier one.
    for (GeoLegendEntry& e : entries_)
        e.flag = 0;

    std::string line;
    ReadLine(*file, line);
    TrimTrailing(line);
    m_label = line;
    // Options are found anywhere in the first line. RGB:100 means components in percent, scaled by
    // 2.55.
    const double factor = line.find("RGB:100") != std::string::npos ? 2.55 : 1.0;
    values_.clear();
    // A non-empty values_ is itself the mark of a ranked legend: the loop below and WriteLegend
    // test just that.
    if (line.find("RANK:ON") != std::string::npos)
        values_.assign(kValueRoom, 0.0);
    legendShown_ = line.find("NOLEGEND") != std::string::npos ? 0 : 1;

    ReadLine(*file, line);
    pattern_.reset();
    display_.reset();
    mode_ = 0;
    // The pattern line is optional. Without it this line is already the column heading; with it,
    // one more line is read below even when no file name was given.
    if (line.find("PATERN") != std::string::npos) {
        std::string name;
        const std::size_t key = line.find("PATERN=");
        if (key != std::string::npos) {
            // 7 is the length of "PATERN=", the keyword as the files spell it. The name ends at
            // the next blank or control character, so a name with spaces is cut.
            std::size_t begin = key + 7;
            while (begin < line.size() && static_cast<unsigned char>(line[begin]) <= ' ')
                ++begin;
            std::size_t end = begin;
            while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ')
                ++end;
            name = line.substr(begin, end - begin);
        }
        // The name is taken relative to the legend's folder. A failed read is ignored and leaves
        // the legend without a pattern and mode_ at 0.
        if (!name.empty())
            ReadPattern(FindPatternFile(GetFolderOfPath(legendPath_) + name));
        ReadLine(*file, line);
    }

    std::string title;
    // The title from the column heading replaces the label taken from the first line. If it is
    // empty, WriteLegend falls back to its path.
    GetNthToken(line.c_str(), '\t', title, 4);
    TrimTrailing(title);
    m_label = title;

    int n = 0;
    std::string symbol, note;
    // The count is tested before reading, so a full table takes no further line. A line starting
    // with "[" ends the entries, and so does the first one that does not parse, a blank line
    // included.
    while (n < kMaxEntries && ReadLine(*file, line)) {
        if (!line.empty() && line[0] == '[')
            break;
        int number = 0;
        int rgb[3] = {0, 0, 0};
        if (!ParseEntryLine(line, number, rgb, symbol, note))
            break;
        // The number indexes the number map: a line outside it cannot be found and is passed over.
        if (number < 0 || number >= kNumberCount)
            continue;
        GeoLegendEntry& e = entries_[n];
        e.red = LegendComponent(rgb[0], factor);
        e.green = LegendComponent(rgb[1], factor);
        e.blue = LegendComponent(rgb[2], factor);
        e.flag = 1;
        e.number = static_cast<std::int16_t>(number);
        CopyCut(e.symbol, sizeof e.symbol, symbol);
        CopyCut(e.note, sizeof e.note, note);
        // When a number occurs twice both entries stay in the table, but the map leads to the
        // later one.
        numberMap_[number] = static_cast<std::int16_t>(n);
        // Read from the stored symbol, already cut to its field; a symbol that does not start with
        // a number gives 0.
        if (!values_.empty())
            values_[n] = std::atof(e.symbol);
        ++n;
    }
    // Closes the list after the last value. n can be kMaxEntries here, so kValueRoom must exceed
    // it by at least one.
    if (!values_.empty())
        values_[n] = kValueEnd;

    // A legend without entries has the range 0 .. 0.
    double minimum = n > 0 ? std::atof(entries_[0].symbol) : 0.0;
    double maximum = n > 0 ? std::atof(entries_[n - 1].symbol) : 0.0;
    // Written as a negation so that NaN is caught too. Nine symbols like "Q1" all read as 0, and
    // the range becomes 0 .. 9.
    if (!(minimum < maximum)) {
        minimum = 0.0;
        maximum = n;
    }
    SetValueRange(minimum, maximum);
    // Must be set before the calls below, since PutEntryColors goes by count_.
    count_ = n;
    // The pattern line comes before the entries: their colours go into the pattern's table now.
    PutEntryColors(pattern_.get());
    PutEntryColors(display_.get());
    return 1;
}

// An empty label is replaced by the path for good, not just in the file. The legend's result
// decides the return value: a pattern that could not be written still leaves it at 1.
int QZ_GeoPal::WriteLegend(const std::string& path) {
    if (m_label.empty())
        m_label = path;
    const bool ranked = !values_.empty();
    const int written = SaveThroughTemporary(path, [&](std::FILE* f) {
        if (ranked) {
            std::fprintf(f, "%s RANK:ON\n", m_label.c_str());
            std::fprintf(f, "No\tR\tG\tB\tValue\n");
        } else {
            std::fprintf(f, "%s\n", m_label.c_str());
            std::fprintf(f, "No\tR\tG\tB\tSymbole\tNote\n");
        }
        for (int i = 0; i < count_; ++i) {
            const GeoLegendEntry& e = entries_[i];
            // Ranked lines carry the value with two decimals in place of symbol and note, and
            // finer digits are lost on reading back. The zero padding does no harm because
            // ParseEntryLine reads with %d, which is decimal whatever the leading zeros.
            if (ranked)
                std::fprintf(f, "%04d\t%03d\t%03d\t%03d\t%.2f\n", e.number, e.red, e.green, e.blue,
                             values_[i]);
            else
                std::fprintf(f, "%04d\t%03d\t%03d\t%03d\t%s\t%s\n", e.number, e.red, e.green, e.blue,
                             e.symbol, e.note);
        }
        return 1;
    });
    if (!written)
        return 0;
    // The pattern goes beside the legend under the same name, "map.pal" giving "map.ptn", and only
    // once the legend itself has been written.
    if (pattern_)
        WritePattern(ReplaceLastThree(path, "ptn"));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Pattern files

int QZ_GeoPal::DisplayFactor(int cellWidth) {
    // A cell of 16 gives 1, 17 to 48 give 2, and 49 or more give 4.
    return cellWidth <= 16 ? 1 : (cellWidth <= 48 ? 2 : 4);
}

// The text holds a title line, a line with the pattern count and cell size, then for each pattern
// a number line, a ruler line and as many rows as the cell is high. Patterns are placed by their
// order; the number line is not looked at. cell is set only on success.
int QZ_GeoPal::ReadPatternFile(const std::string& path, DibHandle& image, int& cell) const {
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(path, kOpenRead | kOpenText);
    if (!file)
        return 0;
    std::string line;
    ReadLine(*file, line);
    int n = -1, s = 0;
    if (!ReadLine(*file, line) || std::sscanf(line.c_str(), "%d %d", &n, &s) != 2)
        return 0;
    // One cell a pattern in a 16 x 16 image; the row labels run out beyond 62 rows.
    if (n < 0 || n > kMaxEntries || s < 1 || s > kMaxReadCell)
        return 0;
    image = DibCreate(16 * s, 16 * s, 8);
    if (!image)
        return 0;
    std::uint8_t* header = image->Header();
    // The colour table follows directly after the info header of the new image.
    PutPatternRamp(header + kDibInfoHeaderSize);
    std::uint8_t* bits = DibBits(header);
    const std::int64_t stride = DibRowStride(16 * s, 8);
    for (int c = 0; c < n; ++c) {
        // A file that ends early is not an error: the loop stops and the image is returned with
        // what was read.
        if (!ReadLine(*file, line) || !ReadLine(*file, line))
            break;
        // Pattern 0 sits top left while rows count from the bottom. With s = 8 its top row is 15 *
        // 8 + 7 = 127; pattern 17 starts at row 119 and column 8.
        const int top = (15 - c / 16) * s + s - 1;
        for (int j = 0; j < s && ReadLine(*file, line); ++j) {
            std::uint8_t* row = bits + (top - j) * stride + (c % 16) * s;
            // Cells missing from a short row line stay clear.
            for (int k = 0; k < s; ++k)
                row[k] = static_cast<std::size_t>(k + 1) < line.size() && line[k + 1] != '-' ? 1 : 0;
        }
    }
    cell = s;
    return 1;
}

int QZ_GeoPal::ReadPattern(const std::string& path) {
    // Loaded into a local first, so a failed read leaves the current pattern and cell sizes
    // untouched.
    DibHandle image;
    int cellWidth = 0, cellHeight = 0;
    if (EndsWithNoCase(path, "BMP")) {
        if (!LoadImageAsDib(image, path))
            return 0;
        // The image holds 16 x 16 cells, so a width of 130 gives cells of 8 and the rest is
        // unused. The height may be negative, the mark of a top-down DIB. The upper limits are
        // those of the 16-bit members.
        cellWidth = DibWidth(image.get()) / 16;
        cellHeight = std::abs(DibHeight(image.get())) / 16;
        if (cellWidth < 1 || cellHeight < 1 || cellWidth > 0xffff || cellHeight > 0xffff)
            return 0;
    } else {
        if (!ReadPatternFile(path, image, cellWidth))
            return 0;
        cellHeight = cellWidth;
    }
    pattern_ = std::move(image);
    // While ReadLegend runs this still uses the former entries and count; it calls PutEntryColors
    // again once the new ones are in place.
    PutEntryColors(pattern_.get());
    cellWidth_ = static_cast<std::uint16_t>(cellWidth);
    cellHeight_ = static_cast<std::uint16_t>(cellHeight);
    // Other depths than 8 can be loaded here, but CellImageBits turns such an image away later, so
    // it can be neither edited, written nor cut into cells.
    patternBits_ = static_cast<std::uint16_t>(DibBitCount(pattern_.get()));
    display_ = ShrinkDib8(pattern_.get(), DisplayFactor(cellWidth_));
    // Mode 2 lets GetPatternDib fill clear pixels with the entry's colour.
    mode_ = 2;
    return 1;
}

int QZ_GeoPal::WritePattern(const std::string& path) {
    const platform::ImageBits bits = CellImageBits(pattern_.get());
    const int s = cellWidth_;
    // The file knows square cells only, and labels at most 64 rows.
    if (!bits.IsValid() || s < 1 || s > kMaxWrittenCell || cellHeight_ != s || bits.width < 16 * s ||
        bits.height < 16 * s)
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        std::fprintf(f, "Pattern file\n%d %d\n", count_, s);
        for (int c = 0; c < count_; ++c) {
            // The blank after the number line starts the ruler, setting its digits above the
            // pixels rather than above the row labels.
            std::fprintf(f, "%d\n ", c);
            for (int k = 0; k < s; ++k)
                std::fputc(kRuler[k % 16], f);
            std::fputc('\n', f);
            const int top = (15 - c / 16) * s + s - 1;
            for (int j = 0; j < s; ++j) {
                // Labels run on through ASCII from "0", reaching "o" for row 63. The reader skips
                // them, so they only serve the eye.
                std::fputc('0' + j, f);
                const std::uint8_t* row = RowFromBottom(bits, top - j);
                // Only clear or set survives: a pixel value above 1, as a bitmap may hold, comes
                // back as 1.
                for (int k = 0; k < s; ++k)
                    std::fputc(row[(c % 16) * s + k] != 0 ? '1' : '-', f);
                std::fputc('\n', f);
            }
        }
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------
// Palettes

int QZ_GeoPal::BuildPalette(int skip) {
    if (!skip && !ReadLegend())
        return 0;
    std::unique_ptr<LogicalPalette> logical, object;
    try {
        logical = std::make_unique<LogicalPalette>();
        // 0x300 is the version number Windows expects in a LOGPALETTE.
        logical->version = 0x300;
        logical->entries.resize(static_cast<std::size_t>(count_));
        // A separate copy: UpdatePaletteEntries later whitens or greys entries in this one, while
        // the logical palette keeps the plain colours.
        object = std::make_unique<LogicalPalette>();
    } catch (const std::bad_alloc&) {
        // When memory runs out the logical palette is dropped but the palette object stays as it
        // was.
        logicalPalette_.reset();
        return 0;
    }
    for (int i = 0; i < count_; ++i) {
        GeoLegendEntry& e = entries_[i];
        logical->entries[i] =
            PaletteEntry{static_cast<std::uint8_t>(e.red), static_cast<std::uint8_t>(e.green),
                         static_cast<std::uint8_t>(e.blue), kPcReserved};
        // ReadLegend and the builders store only red, green and blue; the packed colour and the
        // hue, saturation and value are brought into line here.
        SetEntryColor(e, e.red, e.green, e.blue);
    }
    *object = *logical;
    logicalPalette_ = std::move(logical);
    paletteObject_ = std::move(object);
    return 1;
}

// Null is accepted and skipped. Images with a core header are left out because their table has
// entries of three bytes, not the four written here.
void QZ_GeoPal::PutEntryColors(PackedDib* image) const {
    if (!image || !DibIsWellFormed(image) || DibBitCount(image) != 8 || DibIsCoreHeader(image->Header()))
        return;
    std::uint8_t* table = image->Header() + DibHeaderSize(image->Header());
    // Slot i + 2 holds entry i, as far as the table reaches.
    const int last = std::min({count_ + 2, 256, static_cast<int>(DibColorCount(image->Header()))});
    for (int slot = 2; slot < last; ++slot) {
        const GeoLegendEntry& e = entries_[slot - 2];
        // A DIB colour table stores blue first. The fourth byte is left alone.
        table[4 * slot] = static_cast<std::uint8_t>(e.blue);
        table[4 * slot + 1] = static_cast<std::uint8_t>(e.green);
        table[4 * slot + 2] = static_cast<std::uint8_t>(e.red);
    }
}

// Carries changed colours and flags over to the palette object and the images. SetEntryRgb and
// SetEntryFlag touch only the entry, so call this after them. Flags affect the palette alone; the
// images get the plain colours.
int QZ_GeoPal::UpdatePaletteEntries() {
    if (paletteObject_) {
        paletteObject_->entries.resize(static_cast<std::size_t>(count_));
        for (int i = 0; i < count_; ++i) {
            const GeoLegendEntry& e = entries_[i];
            PaletteEntry p{static_cast<std::uint8_t>(e.red), static_cast<std::uint8_t>(e.green),
                           static_cast<std::uint8_t>(e.blue), kPcReserved};
            // Flag 0 shows the entry white and -1 dark grey; any other value shows its own colour.
            if (e.flag == 0)
                p = PaletteEntry{255, 255, 255, kPcReserved};
            else if (e.flag == -1)
                p = PaletteEntry{64, 64, 64, kPcReserved};
            paletteObject_->entries[i] = p;
        }
    }
    PutEntryColors(pattern_.get());
    PutEntryColors(display_.get());
    return 1;
}

// Shared start of both builders. The old palette object stays until BuildPalette replaces it.
// Filling values_ makes the result a ranked legend, which WriteLegend then writes with RANK:ON.
void QZ_GeoPal::StartBuild(double valueMin, double valueMax, double hueStart, double hueEnd,
                           double saturationStart, double saturationEnd, double valueStart, double valueEnd,
                           int rampMode) {
    SetValueRange(valueMin, valueMax);
    hueStart_ = hueStart;
    hueEnd_ = hueEnd;
    saturationStart_ = saturationStart;
    saturationEnd_ = saturationEnd;
    valueStart_ = valueStart;
    valueEnd_ = valueEnd;
    rampMode_ = rampMode;
    logicalPalette_.reset();
    values_.assign(kValueRoom, 0.0);
    // Numbers of an earlier legend would otherwise still lead to the new entries.
    ClearNumberMap();
    legendShown_ = 1;
}

void QZ_GeoPal::BuildRamp(double valueMin, double valueMax, int n, double hueStart, double hueEnd,
                          double saturationStart, double saturationEnd, double valueStart, double valueEnd,
                          int rampMode) {
    StartBuild(valueMin, valueMax, hueStart, hueEnd, saturationStart, saturationEnd, valueStart, valueEnd,
               rampMode);
    n = std::clamp(n, 0, kMaxEntries);
    for (int i = 0; i < n; ++i) {
        // Starts from the end values and lets one channel run: hue for mode 0, saturation for 1,
        // value for anything else.
        double hsv[3] = {hueEnd, saturationEnd, valueEnd};
        if (rampMode == 0)
            hsv[0] = hueStart + i * (hueEnd - hueStart) / n;
        else if (rampMode == 1)
            hsv[1] = saturationStart + i * (saturationEnd - saturationStart) / n;
        else
            hsv[2] = valueStart + i * (valueEnd - valueStart) / n;
        int rgb[3] = {0, 0, 0};
        HsvVecToRgb(hsv, rgb);
        GeoLegendEntry& e = entries_[i];
        e.red = rgb[0];
        e.green = rgb[1];
        e.blue = rgb[2];
    }
    // One entry has no step; it takes the minimum.
    const double step = n > 1 ? (valueMax - valueMin) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
        GeoLegendEntry& e = entries_[i];
        values_[i] = valueMin + i * step;
        // Steps under 1 need the decimals to keep neighbouring symbols apart. A falling range has
        // a negative step and so gets them too.
        if (step < 1.0)
            std::snprintf(e.symbol, sizeof e.symbol, "%.2f", values_[i]);
        else
            std::snprintf(e.symbol, sizeof e.symbol, "%d", SaturatedTrunc(values_[i]));
        // Copies the full symbol field, so note must be at least as large as symbol.
        std::memcpy(e.note, e.symbol, sizeof e.symbol);
        e.flag = 1;
        // Numbers equal positions here, so look-ups by number and by index find the same entry.
        e.number = static_cast<std::int16_t>(i);
        numberMap_[i] = static_cast<std::int16_t>(i);
    }
    values_[n] = kValueEnd;
    count_ = n;
    BuildPalette(1);
}

int QZ_GeoPal::BuildFromSegments(const double* values, const int* counts, const int* hues,
                                 const double* saturations, const double* valueChannels, int rampMode,
                                 int segments) {
    // counts holds one item a segment; the other arrays hold segments + 1, a start for each
    // segment and the final end. Item 0 is read even when there are no segments.
    segments = std::max(segments, 0);
    StartBuild(values[0], values[segments], hues[0], hues[segments], saturations[0], saturations[segments],
               valueChannels[0], valueChannels[segments], rampMode);
    count_ = 0;
    int b = 0;
    for (int i = 0; i < segments && b < kMaxEntries; ++i) {
        // A segment of at most one step is one entry: its start.
        const int k = std::max(counts[i], 1);
        // Holds b + j to 255 at most, while the step is still taken over all k steps.
        const int last = std::min(k, kMaxEntries - 1 - b);
        const double step = (values[i + 1] - values[i]) / k;
        // Writes k + 1 entries but the position advances by k, so the next segment overwrites the
        // shared end with its own start. Values 0, 10, 20 with counts 2, 2 leave 0, 5, 10, 15; the
        // last end is written but not counted, and its value gives way to kValueEnd.
        for (int j = 0; j <= last; ++j) {
            double hsv[3] = {static_cast<double>(hues[i + 1]), saturations[i + 1], valueChannels[i + 1]};
            // All operands are integers, so hues are cut to whole degrees: 0 to 10 in 4 steps
            // gives 0, 2, 5, 7. Saturation and value below run in doubles.
            if (rampMode == 0)
                hsv[0] = hues[i] + j * (hues[i + 1] - hues[i]) / k;
            else if (rampMode == 1)
                hsv[1] = saturations[i] + j * (saturations[i + 1] - saturations[i]) / k;
            else
                hsv[2] = valueChannels[i] + j * (valueChannels[i + 1] - valueChannels[i]) / k;
            int rgb[3] = {0, 0, 0};
            HsvVecToRgb(hsv, rgb);
            GeoLegendEntry& e = entries_[b + j];
            e.red = rgb[0];
            e.green = rgb[1];
            e.blue = rgb[2];
            values_[b + j] = values[i] + step * j;
            // The limit for whole-number symbols is 2 here, not the 1 of BuildRamp.
            if (step > 2.0)
                std::snprintf(e.symbol, sizeof e.symbol, "%d", SaturatedTrunc(values_[b + j]));
            else
                std::snprintf(e.symbol, sizeof e.symbol, "%.2f", values_[b + j]);
            std::memcpy(e.note, e.symbol, sizeof e.symbol);
            e.flag = 1;
            e.number = static_cast<std::int16_t>(b + j);
            numberMap_[b + j] = static_cast<std::int16_t>(b + j);
        }
        // The table holds 256 entries; the entries of the steps beyond are dropped.
        const int added = std::min(k, kMaxEntries - b);
        count_ += added;
        b += added;
    }
    values_[count_] = kValueEnd;
    return BuildPalette(1);
}

// ---------------------------------------------------------------------------------------------
// Entries

int QZ_GeoPal::EntryOfNumber(int number) const {
    if (number < 0 || number >= kNumberCount)
        return -1;
    return numberMap_[number];
}

// The accessors all come through here. index is a position, or a legend number when byNumber is
// set; the result is a valid position or -1. The test against count_ also turns down map entries
// that point past the current end.
int QZ_GeoPal::Resolve(int index, int byNumber) const {
    if (byNumber) {
        index = EntryOfNumber(index);
        if (index < 0)
            return -1;
    }
    return index >= 0 && index < count_ ? index : -1;
}

void QZ_GeoPal::SetEntryColor(GeoLegendEntry& e, int red, int green, int blue) {
    // Only the low eight bits count, without clamping: 300 becomes 44. Colour changes should go
    // through this method, since the packed colour and the hue, saturation and value are derived
    // here.
    e.red = red & 0xff;
    e.green = green & 0xff;
    e.blue = blue & 0xff;
    e.color = static_cast<std::int32_t>(PaletteRgb(e.red, e.green, e.blue));
    double hsv[3];
    RgbToHsvVec(e.red, e.green, e.blue, hsv);
    e.hue = hsv[0];
    e.saturation = hsv[1];
    e.value = hsv[2];
}

// An unknown index is ignored without a report, as in SetEntryRgb.
void QZ_GeoPal::SetEntryFlag(int index, std::int16_t flag, int byNumber) {
    const int i = Resolve(index, byNumber);
    if (i >= 0)
        entries_[i].flag = flag;
}

void QZ_GeoPal::SetEntryRgb(int index, int red, int green, int blue, int byNumber) {
    const int i = Resolve(index, byNumber);
    if (i >= 0)
        SetEntryColor(entries_[i], red, green, blue);
}

int QZ_GeoPal::GetEntryFlag(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    // An unknown entry reads as 0, the same as an entry whose flag is 0.
    return i >= 0 ? entries_[i].flag : 0;
}

// The pointer leads into the entry table, so its text changes with the next read or build; null
// for an unknown entry.
const char* QZ_GeoPal::GetSymbol(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    return i >= 0 ? entries_[i].symbol : nullptr;
}

const char* QZ_GeoPal::GetNote(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    return i >= 0 ? entries_[i].note : nullptr;
}

std::uint8_t QZ_GeoPal::GetRed(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    // 0 for an unknown entry cannot be told from a true 0; the same holds for the other components
    // and for GetColor.
    return i >= 0 ? static_cast<std::uint8_t>(entries_[i].red) : 0;
}

std::uint8_t QZ_GeoPal::GetGreen(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    return i >= 0 ? static_cast<std::uint8_t>(entries_[i].green) : 0;
}

std::uint8_t QZ_GeoPal::GetBlue(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    return i >= 0 ? static_cast<std::uint8_t>(entries_[i].blue) : 0;
}

PaletteColor QZ_GeoPal::GetColor(int index, int byNumber) const {
    const int i = Resolve(index, byNumber);
    return i >= 0 ? static_cast<PaletteColor>(entries_[i].color) : 0;
}

// ---------------------------------------------------------------------------------------------
// Pattern images

void QZ_GeoPal::TogglePatternCell(int entry, int cell) {
    const platform::ImageBits bits = CellImageBits(pattern_.get());
    // entry is a position in the 16 x 16 grid and may lie beyond count_. The image must still
    // cover the full grid at the stored cell size, or the pixel address could fall outside it.
    const int w = cellWidth_, h = cellHeight_;
    if (!bits.IsValid() || w < 1 || h < 1 || entry < 0 || entry >= kMaxEntries || cell < 0 || cell >= w * h ||
        bits.width < 16 * w || bits.height < 16 * h)
        return;
    // Cells count row by row from the pattern's top left. With 8 x 8 cells, entry 17 and cell 10
    // give column 8 + 2 = 10 and row 14 * 8 + 7 - 1 = 118 from the bottom.
    const int column = (entry % 16) * w + cell % w;
    const int row = (15 - entry / 16) * h + h - 1 - cell / w;
    std::uint8_t& pixel = RowFromBottom(bits, row)[column];
    // A value other than 0 or 1 becomes 1 first. The display image does not follow until
    // RebuildDisplayPattern is called.
    pixel = pixel == 1 ? 0 : 1;
}

// The object keeps ownership of the result, which lasts only until the display image is next
// replaced.
const PackedDib* QZ_GeoPal::RebuildDisplayPattern() {
    display_.reset();
    display_ = ShrinkDib8(pattern_.get(), DisplayFactor(cellWidth_));
    return display_.get();
}

int QZ_GeoPal::GetPatternDib(DibHandle& out, int index, int byNumber, int full) const {
    // Emptied first, so a failure does not leave the caller an older image.
    out.reset();
    const int entry = Resolve(index, byNumber);
    if (entry < 0)
        return 0;
    const PackedDib* source = full ? pattern_.get() : display_.get();
    const platform::ImageBits bits = CellImageBits(source);
    if (!bits.IsValid())
        return 0;
    // Taken from the image rather than cellWidth_, because the display image may have smaller
    // cells than the pattern.
    const int w = bits.width / 16, h = bits.height / 16;
    DibHandle dib = DibWithColourTable(w, h, bits);
    if (!dib)
        return 0;
    std::uint8_t* rows = DibBits(dib->Header());
    const std::int64_t stride = DibRowStride(w, 8);
    // A shown entry's clear pixels take its colour slot, where the table has one.
    const int slot = entry + 2;
    const bool fill = mode_ == 2 && entries_[entry].flag != 0 && slot <= 255;
    // Both images are walked from the bottom row up. For entry 17 with cells of 8 the copy starts
    // at row 14 * 8 = 112 and column 8.
    const int bottom = (15 - entry / 16) * h;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = RowFromBottom(bits, bottom + y) + (entry % 16) * w;
        std::uint8_t* to = rows + y * stride;
        // For entry 17 clear pixels become 19, its colour slot, and the others keep their value.
        // An entry with flag 0 is copied unchanged.
        for (int x = 0; x < w; ++x)
            to[x] = fill && from[x] == 0 ? static_cast<std::uint8_t>(slot) : from[x];
    }
    out = std::move(dib);
    return 1;
}

// Makes a 16 x 16 image showing each of the 256 pixel values once, with the display image's colour
// table. It fails when there is no usable display image.
int QZ_GeoPal::MakeSwatchDib(DibHandle& out) const {
    out.reset();
    const platform::ImageBits bits = CellImageBits(display_.get());
    if (!bits.IsValid())
        return 0;
    DibHandle dib = DibWithColourTable(16, 16, bits);
    if (!dib)
        return 0;
    std::uint8_t* rows = DibBits(dib->Header());
    for (int i = 0; i < 256; ++i)
        rows[(i / 16) * 16 + i % 16] = static_cast<std::uint8_t>(i);
    out = std::move(dib);
    return 1;
}
