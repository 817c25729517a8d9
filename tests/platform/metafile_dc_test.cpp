/*
 * Draws one fixed page through an EMF and a WMF writer and checks the bytes that Finish returns.
 * Small decoders walk the records and turn them into names of primitives, which must match what a
 * RecordingDC logs for the same page. Further tests read back the headers, the lifetime of pens,
 * brushes and fonts, and the clip records. The last test writes both files to disk and has outside
 * programs convert them, to see that the texts stand upright and in their places.
 */
#include "platform/dc_printers.h"
#include "platform/metafile_dc.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform;

namespace {

// In 0.01 mm, so 231.8 x 170 mm. Both numbers stay below 32767 and fit the signed 16-bit
// coordinates of a WMF.
constexpr Size kExtent{23180, 17000};

// Puts the little-endian value together byte by byte, so neither the byte order of the host nor
// the alignment of the offset matters. An offset past the end makes at() throw instead of reading
// stray memory.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
std::uint32_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8;
}
int I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<int>(U32At(b, at));
}
// The cast to 16 bits brings the sign back: the bytes FF FF are 65535 for U16At and -1 here.
int I16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(U16At(b, at));
}

// A 4 x 2 image: red, green, blue, white over black, grey...
struct SmallImage {
    std::vector<std::uint8_t> pixels;
    // Holds a pointer into pixels, so a copy of the struct would still point at the pixels of the
    // first one.
    ImageBits bits;
    SmallImage() {
        // Four pixels of three bytes make 12, already a multiple of four, so the rows have no
        // padding and the 12 bytes below fill one exactly.
        const int stride = DibStride(4, 24);
        pixels.assign(static_cast<std::size_t>(stride) * 2, 0x80);
        // Each triple is blue, green, red, the order of 24-bit DIB rows, so 0, 0, 255 is the red
        // pixel.
        const std::uint8_t top[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
        std::copy(top, top + 12, pixels.begin() + stride); // bottom-up: the top row is the second
        bits = ImageBits{4, 2, 24, stride, true, pixels.data(), nullptr, 0, 4};
    }
};

// The fixed test page, in HiMetric page units (y from 0 down to minus the height).
void DrawTestPage(DC& dc) {
    // Static, so the pixels stay in place after the function has returned.
    static const SmallImage image;
    dc.SelectPen(Pen{PenStyle::Solid, 20, kBlack});
    dc.SelectBrush(Brush::HollowBrush());
    dc.Rectangle(1000, -1000, 22180, -16000); // the frame
    dc.SelectPen(Pen{PenStyle::Solid, 0, Rgb(200, 0, 0)});
    dc.Polyline(std::vector<Point>{{2000, -12000}, {5000, -9000}, {8000, -11000}, {11000, -8000}});
    dc.SelectBrush(Brush::SolidBrush(Rgb(0, 160, 0)));
    dc.SetPolyFillMode(FillMode::Winding);
    dc.Polygon(std::vector<Point>{{13000, -9000}, {16000, -9000}, {14500, -12000}});
    dc.SelectBrush(Brush::HatchBrush(HatchStyle::DiagonalCross, Rgb(0, 0, 200)));
    dc.Rectangle(17000, -9000, 21000, -13000);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.SetTextColor(Rgb(0, 0, 128));
    dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    Font font;
    font.height = -400;
    font.weight = kFontWeightBold;
    font.faceName = "Times New Roman";
    dc.SelectFont(font);
    // y points up here, so -3000 is nearer the top edge than -6000. The converter test relies on
    // these two labels to notice a page that is upside down.
    dc.TextOut(2000, -3000, "Upper");
    dc.TextOut(2000, -6000, "Lower");
    // Escapement is in tenths of a degree, so 900 is a quarter turn. Selecting the changed font
    // makes the writers create a third font object, after the default one and the upright one.
    font.escapement = 900;
    font.italic = true;
    dc.SelectFont(font);
    dc.TextOut(20000, -7000, "Rotated");
    // The pair gives one line; the move by itself adds no primitive.
    dc.MoveTo(1000, -14000);
    dc.LineTo(22180, -14000);
    // The target has its top at -2000 and its bottom at -4000, since y falls towards the lower
    // edge of the page.
    dc.StretchImage(image.bits, Rect{9000, -2000, 13000, -4000}, Rect{0, 0, 4, 2});
}

struct Decoded {
    std::uint32_t type = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// An EMF record begins with its type and its size in bytes, 32 bits each. The walk ends at the
// first record that makes no sense, so damaged data gives a shorter list rather than an error.
// Callers find out by checking that the last record ends where the buffer does.
std::vector<Decoded> EmfRecords(const std::vector<std::uint8_t>& b) {
    std::vector<Decoded> out;
    std::size_t at = 0;
    while (at + 8 <= b.size()) {
        const Decoded d{U32At(b, at), at, U32At(b, at + 4)};
        // A size of 0 would keep the loop at the same offset for good, and a size past the end
        // would let later reads leave the buffer.
        if (d.size < 8 || d.size % 4 != 0 || at + d.size > b.size())
            break;
        out.push_back(d);
        at += d.size;
    }
    return out;
}

constexpr std::size_t kWmfStart = 22 + 18; // placeable and standard headers

// A WMF record puts the size first, as 32 bits counting 16-bit words, hence the doubling; the
// 16-bit function number follows at offset 4. The smallest record is therefore 3 words, or 6
// bytes.
std::vector<Decoded> WmfRecords(const std::vector<std::uint8_t>& b) {
    std::vector<Decoded> out;
    std::size_t at = kWmfStart;
    while (at + 6 <= b.size()) {
        const Decoded d{U16At(b, at + 4), at, U32At(b, at) * 2};
        if (d.size < 6 || at + d.size > b.size())
            break;
        out.push_back(d);
        at += d.size;
    }
    return out;
}

// The primitives in order, by name, as the recording surface logs them.
std::vector<std::string> RecordedPrimitives(const RecordingDC& dc) {
    std::vector<std::string> out;
    for (const DrawRecord& r : dc.Records()) {
        switch (r.kind) {
        case RecordKind::Line:
            out.push_back("line");
            break;
        case RecordKind::Polyline:
            out.push_back("polyline");
            break;
        case RecordKind::Polygon:
            out.push_back("polygon");
            break;
        case RecordKind::Rectangle:
        // Shares its name with Rectangle, as the two image kinds share theirs, so the comparison
        // does not tell such calls apart.
        case RecordKind::FillRect:
            out.push_back("rectangle");
            break;
        case RecordKind::Ellipse:
            out.push_back("ellipse");
            break;
        case RecordKind::Text:
            out.push_back("text " + r.text);
            break;
        case RecordKind::Pixel:
            out.push_back("pixel");
            break;
        case RecordKind::PatBlt:
            out.push_back("patblt");
            break;
        case RecordKind::StretchImage:
        case RecordKind::DrawImage:
            out.push_back("image");
            break;
        // Leaves no name, so it does not count as a primitive in the comparison with the files.
        case RecordKind::MemorySurface:
            break;
        }
    }
    return out;
}

std::string EmfText(const std::vector<std::uint8_t>& b, const Decoded& d) {
    // Offset 44 of a text record holds the number of characters and offset 48 the place of the
    // string, counted from the start of the record and not of the file.
    const std::uint32_t n = U32At(b, d.offset + 44);
    const std::uint32_t off = U32At(b, d.offset + 48);
    std::string s;
    // Each character takes two bytes. Narrowing to char keeps ASCII texts intact, and the test
    // page draws no others.
    for (std::uint32_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(U16At(b, d.offset + off + 2 * i)));
    return s;
}

// Turns the drawing records into the names that RecordedPrimitives uses; the two lists have to be
// changed together. Records that set state, such as the mapping, colours or objects, fall through
// to the default and leave no trace.
std::vector<std::string> EmfPrimitives(const std::vector<std::uint8_t>& b) {
    std::vector<std::string> out;
    for (const Decoded& d : EmfRecords(b)) {
        switch (d.type) {
        case 54:
            out.push_back("line");
            break;
        case 4:
            out.push_back("polyline");
            break;
        case 3:
            out.push_back("polygon");
            break;
        case 43:
            out.push_back("rectangle");
            break;
        case 42:
            out.push_back("ellipse");
            break;
        case 84:
            out.push_back("text " + EmfText(b, d));
            break;
        case 15:
            out.push_back("pixel");
            break;
        case 76:
            out.push_back("patblt");
            break;
        case 81:
            out.push_back("image");
            break;
        default:
            break;
        }
    }
    return out;
}

// The WMF counterpart of EmfPrimitives, with function numbers in place of record types and the
// same names as the result.
std::vector<std::string> WmfPrimitives(const std::vector<std::uint8_t>& b) {
    std::vector<std::string> out;
    for (const Decoded& d : WmfRecords(b)) {
        switch (d.type) {
        case 0x0213:
            out.push_back("line");
            break;
        case 0x0325:
            out.push_back("polyline");
            break;
        case 0x0324:
            out.push_back("polygon");
            break;
        case 0x041B:
            out.push_back("rectangle");
            break;
        case 0x0418:
            out.push_back("ellipse");
            break;
        case 0x0521: {
            // The length is a 16-bit number right after the 6 bytes of size and function, and the
            // text follows at offset 8 with one byte for each character.
            const int n = I16At(b, d.offset + 6);
            out.push_back("text " + std::string(b.begin() + static_cast<long>(d.offset) + 8,
                                                b.begin() + static_cast<long>(d.offset) + 8 + n));
            break;
        }
        case 0x041F:
            out.push_back("pixel");
            break;
        case 0x061D:
            out.push_back("patblt");
            break;
        case 0x0F43:
            out.push_back("image");
            break;
        default:
            break;
        }
    }
    return out;
}

std::vector<std::uint8_t> MakeEmf(RecordingDC& attribute) {
    EmfDC emf(attribute, kExtent, "Test page");
    // Has to come before the page is drawn, since DrawTestPage gives its coordinates in HiMetric
    // units.
    emf.SetMapMode(MapMode::HiMetric);
    DrawTestPage(emf);
    return emf.Finish();
}

std::vector<std::uint8_t> MakeWmf(RecordingDC& attribute) {
    WmfDC wmf(attribute, kExtent);
    // The WMF gets its mapping from a window and a viewport instead of the HiMetric mode, but with
    // y pointing up as well, so the same page coordinates fit.
    MapWmfPage(wmf, kExtent);
    DrawTestPage(wmf);
    return wmf.Finish();
}

std::filesystem::path TempDir() {
    // The process id keeps test programs that run at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelmu-metafile-" + std::to_string(::getpid()));
    // A directory that is already there is no error, so a second call in the same process is fine.
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    // write takes the length separately, so zero bytes in the picture do not cut it short.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool RunShell(const std::string& command) {
    // The parentheses make the redirection cover the whole command, including each part of a
    // chain. Only exit status 0 counts as success.
    return std::system(("(" + command + ") 2>/dev/null").c_str()) == 0;
}

bool Have(const std::string& tool) {
    // command -v is the lookup of the shell itself, so the tool is not started just to find out
    // whether it exists.
    return RunShell("command -v " + tool + " >/dev/null");
}

// Where the SVG places a text: the y of the <text> element holding it.
struct SvgText {
    bool found = false;
    double x = 0;
    double y = 0;
};

// The number after `name="` in the tag text; NaN-free 0 when absent.
bool Attribute(const std::string& tag, const std::string& name, double& value) {
    // The blank in front keeps x from matching the end of a longer name such as dx. If the
    // attribute is absent the result is false and value stays as it was.
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return false;
    // The 3 stands for the blank, the equals sign and the opening quote around the name. strtod
    // stops by itself at the closing quote.
    value = std::strtod(tag.c_str() + at + name.size() + 3, nullptr);
    return true;
}

// Returns the first text element whose content holds the wanted string, with the position from its
// opening tag. The search covers everything up to the closing tag, so a string inside a nested
// tspan is found too.
SvgText FindText(const std::string& svg, const std::string& text) {
    std::size_t at = 0;
    while ((at = svg.find("<text", at)) != std::string::npos) {
        const std::size_t tagEnd = svg.find('>', at);
        const std::size_t close = svg.find("</text>", at);
        if (tagEnd == std::string::npos || close == std::string::npos)
            break;
        if (svg.substr(tagEnd, close - tagEnd).find(text) != std::string::npos) {
            const std::string tag = svg.substr(at, tagEnd - at);
            SvgText t;
            // An element that holds the string but lacks x or y counts as not found.
            t.found = Attribute(tag, "x", t.x) && Attribute(tag, "y", t.y);
            // A placement by a transform matrix(a b c d e f) moves the text by (e, f).
            const std::size_t matrix = tag.find("matrix(");
            if (matrix != std::string::npos) {
                // The 7 skips the word matrix and its parenthesis. After each number one character
                // is dropped, so commas and blanks both work as separators. With x 0 and y 0,
                // matrix(1,0,0,1,50,80) gives the position (50, 80).
                std::istringstream in(tag.substr(matrix + 7));
                double m[6] = {};
                for (double& v : m) {
                    in >> v;
                    in.ignore(1, ',');
                }
                t.x += m[4];
                t.y += m[5];
            }
            return t;
        }
        // Goes on behind this element, so the next search cannot find the same one again.
        at = close;
    }
    return {};
}

// The picture's width and height: its view box, else its width and height.
bool SvgSize(const std::string& svg, double& width, double& height) {
    const std::size_t at = svg.find("<svg");
    if (at == std::string::npos)
        return false;
    // Cuts out the opening tag, so that a width or height of some inner element is not taken for
    // that of the picture.
    const std::string tag = svg.substr(at, svg.find('>', at) - at);
    const std::size_t box = tag.find("viewBox=\"");
    if (box != std::string::npos) {
        // The 9 skips the attribute name, the equals sign and the quote. The box lists x, y, width
        // and height; the origin is read just to reach the other two.
        std::istringstream in(tag.substr(box + 9));
        double x = 0, y = 0;
        in >> x >> y >> width >> height;
        return width > 0 && height > 0;
    }
    return Attribute(tag, "width", width) && Attribute(tag, "height", height);
}

} // namespace

TEST(EmfWriter, HeaderFieldsReadBackFromTheBytes) {
    // The device sizes and the bounds checked below follow from these 96 dpi.
    RecordingDC attribute(Size{}, 96);
    const std::vector<std::uint8_t> b = MakeEmf(attribute);
    // An EMF header with both of its extensions takes 108 bytes, so a longer file has at least
    // something after it.
    ASSERT_GT(b.size(), 108u);
    const std::vector<Decoded> records = EmfRecords(b);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().type, 1u);
    EXPECT_EQ(records.back().type, 14u); // the end record
    // EmfRecords stops at the first bad record, so this also proves that the walk went through the
    // whole file.
    EXPECT_EQ(records.back().offset + records.back().size, b.size());
    EXPECT_EQ(U32At(b, 40), 0x464D4520u); // " EMF"
    EXPECT_EQ(std::string(b.begin() + 41, b.begin() + 44), "EMF");
    // The byte count and the record count in the header both include the header record itself.
    EXPECT_EQ(U32At(b, 48), b.size());
    EXPECT_EQ(U32At(b, 52), records.size());
    // The frame (0, 0)-(extent) in 0.01 mm; the reference device at 96 dpi.
    EXPECT_EQ(I32At(b, 24), 0);
    EXPECT_EQ(I32At(b, 28), 0);
    EXPECT_EQ(I32At(b, 32), kExtent.cx);
    EXPECT_EQ(I32At(b, 36), kExtent.cy);
    // The extent of 231.8 mm is rounded up to whole millimetres.
    EXPECT_EQ(I32At(b, 80), 232); // millimetres
    EXPECT_EQ(I32At(b, 84), 170);
    // 232 / 25.4 * 96 is about 876.9, rounded to 877; the height gives 170 / 25.4 * 96, about
    // 642.5, rounded to 643.
    EXPECT_EQ(I32At(b, 72), 877); // 232 mm at 96 dpi
    EXPECT_EQ(I32At(b, 76), 643);
    // The description "Kelmu\0Test page\0\0".
    const std::uint32_t chars = U32At(b, 60);
    const std::uint32_t offset = U32At(b, 64);
    std::string description;
    for (std::uint32_t i = 0; i < chars; ++i)
        description.push_back(static_cast<char>(U16At(b, offset + 2 * i)));
    // The length has to be given because the text contains zero characters: 5 + 1 + 9 + 2 = 17.
    // Without it the string would end after the first word.
    EXPECT_EQ(description, std::string("Kelmu\0Test page\0\0", 17));
    // The bounds (device pixels) hold the whole page.
    EXPECT_EQ(I32At(b, 8), 0);
    EXPECT_EQ(I32At(b, 12), 0);
    // The page is 23180 / 2540 * 96, about 876 pixels wide, and the bounds name the last pixel,
    // 875. The device above is one pixel wider because it starts from the rounded 232 mm.
    EXPECT_EQ(I32At(b, 16), 875);
    EXPECT_EQ(I32At(b, 20), 642);
    // The mapping comes before any drawing.
    bool mapped = false;
    for (const Decoded& d : records) {
        // Type 17 sets the map mode and type 43 is a rectangle. The records come in file order, so
        // the flag shows whether the mode was set by then.
        if (d.type == 17) {
            EXPECT_EQ(U32At(b, d.offset + 8), 3u); // HiMetric
            mapped = true;
        }
        if (d.type == 43) {
            EXPECT_TRUE(mapped);
        }
    }
}

TEST(EmfWriter, ObjectsAreCreatedSelectedAndDeletedNeverLeftBehind) {
    for (const bool wmf : {false, true}) {
        SCOPED_TRACE(wmf ? "WMF" : "EMF");
        RecordingDC attribute(Size{}, 96);
        const std::vector<std::uint8_t> b = wmf ? MakeWmf(attribute) : MakeEmf(attribute);
        const std::vector<Decoded> records = wmf ? WmfRecords(b) : EmfRecords(b);
        // The records that create a pen, a brush and a font. The font must stay last, since
        // create[2] is read as a font further down.
        const std::uint32_t create[] = {wmf ? 0x02FAu : 38u, wmf ? 0x02FCu : 39u, wmf ? 0x02FBu : 82u};
        const std::uint32_t del = wmf ? 0x01F0u : 40u;
        // Replays the object table: an index is in the list from its creation until its deletion.
        std::vector<int> alive;
        int most = 0;
        std::vector<std::pair<int, int>> fonts; // height, escapement
        for (const Decoded& d : records) {
            const bool creates = d.type == create[0] || d.type == create[1] || d.type == create[2];
            if (creates) {
                // WMF objects take the lowest free index; EMF ones carry theirs.
                int h = 0;
                if (wmf) {
                    // A WMF creation record does not name its index, so it is worked out as a
                    // player would do it: with 0 and 2 in use the new object gets 1.
                    while (std::find(alive.begin(), alive.end(), h) != alive.end())
                        ++h;
                } else {
                    h = I32At(b, d.offset + 8);
                }
                alive.push_back(h);
                most = std::max(most, static_cast<int>(alive.size()));
            }
            if (d.type == create[2]) {
                // The font description starts after the 6-byte record head in a WMF, and after
                // type, size and handle, 12 bytes, in an EMF. Height, width and escapement follow
                // each other, so the escapement is two fields on: 4 bytes in 16-bit fields, 8 in
                // 32-bit ones.
                const std::size_t f = d.offset + (wmf ? 6 : 12);
                const int height = wmf ? I16At(b, f) : I32At(b, f);
                const int escapement = wmf ? I16At(b, f + 4) : I32At(b, f + 8);
                fonts.emplace_back(height, escapement);
            }
            if (d.type == del) {
                const int h = wmf ? static_cast<int>(U16At(b, d.offset + 6)) : I32At(b, d.offset + 8);
                // A deletion has to name an object that exists at this point; a second deletion of
                // the same index fails here too.
                auto it = std::find(alive.begin(), alive.end(), h);
                ASSERT_NE(it, alive.end()) << "deleted an object that is not alive: " << h;
                alive.erase(it);
            }
        }
        EXPECT_TRUE(alive.empty());
        // The default font of the first drawing, then the plain and the rotated text's.
        EXPECT_EQ(fonts, (std::vector<std::pair<int, int>>{{0, 0}, {-400, 0}, {-400, 900}}));
        // A pen, a brush, a font and the one replacing one of them.
        EXPECT_LE(most, 4);
        if (wmf) {
            // The standard header starts at 22 and holds its number of objects at offset 10. A
            // player sizes its table by this number, so it must be the highest count alive at once
            // and not the total created.
            EXPECT_EQ(static_cast<int>(U16At(b, 22 + 10)), most);
        } else {
            // One more than in the WMF, because handle 0 of an EMF is reserved for the file
            // itself.
            EXPECT_EQ(static_cast<int>(U16At(b, 56)), most + 1);
        }
    }
}

TEST(MetafileWriters, RecordTheSamePrimitivesInOrderAsTheRecordingSurface) {
    RecordingDC recorded(Size{}, 96);
    recorded.SetMapMode(MapMode::HiMetric);
    DrawTestPage(recorded);
    const std::vector<std::string> expected = RecordedPrimitives(recorded);
    // Two rectangles, a polyline, a polygon, three texts, a line and an image. The fixed count
    // keeps the comparisons from passing on empty lists.
    ASSERT_EQ(expected.size(), 9u);
    RecordingDC attribute(Size{}, 96);
    EXPECT_EQ(EmfPrimitives(MakeEmf(attribute)), expected);
    EXPECT_EQ(WmfPrimitives(MakeWmf(attribute)), expected);
}

TEST(WmfWriter, HeadersAndTheUprightPageMapping) {
    RecordingDC attribute(Size{}, 96);
    const std::vector<std::uint8_t> b = MakeWmf(attribute);
    ASSERT_GT(b.size(), kWmfStart);
    EXPECT_EQ(U32At(b, 0), 0x9AC6CDD7u);
    // Right and bottom of the placeable header's box. The 2540 units to the inch below make one
    // unit 0.01 mm, the unit of the extent.
    EXPECT_EQ(I16At(b, 10), kExtent.cx);
    EXPECT_EQ(I16At(b, 12), kExtent.cy);
    EXPECT_EQ(U16At(b, 14), 2540u);
    // The checksum is the exclusive or of the ten 16-bit words before it, bytes 0 to 19.
    std::uint32_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= U16At(b, i);
    EXPECT_EQ(U16At(b, 20), checksum);
    EXPECT_EQ(U16At(b, 22), 1u);
    // The header size counts 16-bit words: 9 words are the 18 bytes that kWmfStart allows for it.
    EXPECT_EQ(U16At(b, 24), 9u);
    EXPECT_EQ(U16At(b, 26), 0x300u);
    // This size counts words as well and leaves out the 22 bytes of the placeable header.
    EXPECT_EQ(U32At(b, 28) * 2, b.size() - 22);
    const std::vector<Decoded> records = WmfRecords(b);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().type, 0u);
    EXPECT_EQ(records.back().offset + records.back().size, b.size());
    // Worked out in words, the unit in which the header states the largest record.
    std::uint32_t largest = 0;
    for (const Decoded& d : records)
        largest = std::max<std::uint32_t>(largest, static_cast<std::uint32_t>(d.size / 2));
    EXPECT_EQ(U32At(b, 34), largest);
    // Anisotropic; the window's y extent negative so y points up; the viewport in pixels.
    bool window = false;
    for (const Decoded& d : records) {
        if (d.type == 0x0103) {
            EXPECT_EQ(U16At(b, d.offset + 6), 8u);
        }
        if (d.type == 0x020C) {
            EXPECT_EQ(I16At(b, d.offset + 6), -kExtent.cy); // y first
            EXPECT_EQ(I16At(b, d.offset + 8), kExtent.cx);
            window = true;
        }
        if (d.type == 0x020E) {
            // The viewport also has y first: 17000 units at 96 dpi are 643 pixels and 23180 units
            // are 876.
            EXPECT_EQ(I16At(b, d.offset + 6), 643);
            EXPECT_EQ(I16At(b, d.offset + 8), 876);
        }
    }
    EXPECT_TRUE(window);
}

TEST(MetafileWriters, FinishTwiceAndDrawingAfterwardsAddNothing) {
    RecordingDC attribute(Size{}, 96);
    EmfDC emf(attribute, kExtent, "x");
    emf.SetMapMode(MapMode::HiMetric);
    emf.Rectangle(0, 0, 10, -10);
    const std::vector<std::uint8_t> first = emf.Finish();
    EXPECT_FALSE(first.empty());
    // Neither this rectangle nor the file comes out again: the second Finish returns an empty
    // buffer, so a caller has to keep the result of the first.
    emf.Rectangle(0, 0, 10, -10);
    EXPECT_TRUE(emf.Finish().empty());
}

TEST(MetafileWriters, TextExtentsComeFromTheAttributeSurface) {
    RecordingDC attribute(Size{}, 96);
    EmfDC emf(attribute, kExtent, "x");
    Font font;
    font.height = -300;
    emf.SelectFont(font);
    // The writer measures on the attribute surface, so with the same font on both the numbers must
    // agree.
    attribute.SelectFont(font);
    EXPECT_EQ(emf.GetTextExtent("abcd"), attribute.GetTextExtent("abcd"));
    EXPECT_EQ(emf.GetTextMetrics().height, attribute.GetTextMetrics().height);
    // Now the two fonts differ. The extent must still follow the writer's own font of height 300,
    // and measuring must not leave that font selected on the attribute surface.
    attribute.SelectFont(Font{});
    EXPECT_EQ(emf.GetTextExtent("abcd").cy, 300);
    EXPECT_EQ(attribute.GetFont(), Font{}); // left as it was
}

TEST(MetafileWriters, ClipRectanglesAreSavedAndRestoredAroundTheirDrawing) {
    for (const bool wmf : {false, true}) {
        SCOPED_TRACE(wmf ? "WMF" : "EMF");
        RecordingDC attribute(Size{}, 96);
        // Held through the base class, so the same drawing calls below run against both writers.
        std::unique_ptr<MetafileDC> dc;
        if (wmf) {
            dc = std::make_unique<WmfDC>(attribute, kExtent);
            MapWmfPage(*dc, kExtent);
        } else {
            dc = std::make_unique<EmfDC>(attribute, kExtent, "x");
            dc->SetMapMode(MapMode::HiMetric);
        }
        dc->SelectClipRect(Rect{1000, -1000, 5000, -5000});
        dc->Rectangle(0, 0, 9000, -9000);
        // Changes the clip with no drawing after it, so the file gets a clip around nothing.
        dc->IntersectClipRect(Rect{2000, -2000, 3000, -3000});
        dc->RemoveClip();
        dc->Rectangle(0, 0, 9000, -9000);
        const std::vector<std::uint8_t> b = dc->Finish();
        std::vector<std::string> seen;
        for (const Decoded& d : wmf ? WmfRecords(b) : EmfRecords(b)) {
            if (d.type == (wmf ? 0x001Eu : 33u))
                seen.push_back("save");
            if (d.type == (wmf ? 0x0127u : 34u))
                seen.push_back("restore");
            if (d.type == (wmf ? 0x0416u : 30u)) {
                // The clip back in logical units, within a unit of the rectangle asked for.
                const int left = wmf ? I16At(b, d.offset + 12) : I32At(b, d.offset + 8);
                // A pixel at 96 dpi is 2540 / 96, about 26.5 units, so 27 allows for one pixel of
                // rounding. With just the first save seen this is the clip at 1000; the later one
                // is the intersection, which starts at 2000. A WMF stores the sides as bottom,
                // right, top, left, which puts left at offset 12.
                EXPECT_NEAR(left, seen.size() == 1 ? 1000 : 2000, 27);
                seen.push_back("clip");
            }
            if (d.type == (wmf ? 0x041Bu : 43u))
                seen.push_back("rectangle");
        }
        // Each clip sits inside its own save and restore. A changed clip first goes back to the
        // unclipped state and saves it again, and removing the clip is a plain restore, so the
        // last rectangle is drawn unclipped.
        EXPECT_EQ(seen, (std::vector<std::string>{"save", "clip", "rectangle", "restore", "save", "clip",
                                                  "restore", "rectangle"}));
    }
}

TEST(MetafileWriters, Utf16OfUtf8) {
    // One, two and three bytes of UTF-8, each giving a single unit.
    EXPECT_EQ(Utf8ToUtf16("A\xc3\xa9\xe2\x82\xac"), (std::u16string{u'A', 0xE9, 0x20AC}));
    // U+1F600 does not fit 16 bits and becomes a pair: less 0x10000 it is 0xF600, whose upper ten
    // bits 0x3D give D83D and whose lower ten 0x200 give DE00.
    EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    // A byte that cannot begin a character becomes U+FFFD and reading goes on with the next one.
    // The literal is in two pieces because the a would otherwise be read as part of the hex
    // escape.
    EXPECT_EQ(Utf8ToUtf16("\xff"
                          "a"),
              (std::u16string{0xFFFD, u'a'}));
    // A sequence cut short by the end of the text gives one replacement character.
    EXPECT_EQ(Utf8ToUtf16("\xc3"), (std::u16string{0xFFFD}));
}

// Outside readers decide what the pictures show: the texts inside the picture, upright (the
// label drawn above another stays above).
TEST(MetafileWriters, OutsideConvertersShowThePageUpright) {
    const std::filesystem::path dir = TempDir();
    RecordingDC attribute(Size{}, 96);
    WriteFile(dir / "page.emf", MakeEmf(attribute));
    WriteFile(dir / "page.wmf", MakeWmf(attribute));
    struct Case {
        const char* tool;
        std::string command;
        std::filesystem::path svg;
    };
    const Case cases[] = {
        {"emf2svg-conv",
         "emf2svg-conv -i " + (dir / "page.emf").string() + " -o " + (dir / "emf.svg").string(),
         dir / "emf.svg"},
        {"wmf2svg", "wmf2svg -o " + (dir / "wmf.svg").string() + " " + (dir / "page.wmf").string(),
         dir / "wmf.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Both converters are required: a missing one fails the test rather than skipping it.
        ASSERT_TRUE(Have(c.tool)) << c.tool << " is installed by tools/setup.sh";
        ASSERT_TRUE(RunShell(c.command + " >/dev/null"));
        const std::string svg = ReadText(c.svg);
        double width = 0, height = 0;
        // The size gives the scale of the positions. The checks below compare order and ratios, so
        // the units a converter chooses do not matter.
        ASSERT_TRUE(SvgSize(svg, width, height)) << svg.substr(0, 400);
        const SvgText upper = FindText(svg, "Upper");
        const SvgText lower = FindText(svg, "Lower");
        ASSERT_TRUE(upper.found && lower.found) << svg.substr(0, 2000);
        EXPECT_TRUE(FindText(svg, "Rotated").found);
        // The whole page: 23180 x 17000 units at 96 dpi (876 x 643), within a pixel.
        EXPECT_NEAR(width / height, 876.0 / 643.0, 0.01);
        // SVG counts y downwards, so the label nearer the top has the smaller value.
        EXPECT_LT(upper.y, lower.y);
        for (const SvgText& t : {upper, lower}) {
            EXPECT_GT(t.y, 0.0);
            EXPECT_LT(t.y, height);
            EXPECT_GT(t.x, 0.0);
            EXPECT_LT(t.x, width);
        }
        // Upper at 3000 of 17000 units down the page.
        EXPECT_NEAR(upper.y / height, 3000.0 / 17000.0, 0.05);
    }
    // The image in the EMF's SVG is upright: its top-left pixel is the red one of the top row.
    {
        const std::string svg = ReadText(dir / "emf.svg");
        const std::size_t at = svg.find("data:image/png;base64,");
        ASSERT_NE(at, std::string::npos);
        // 22 is the length of the prefix searched for above; the encoded data runs from there to
        // the closing quote.
        const std::size_t start = at + 22;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before base64 reads the file.
        std::ofstream(dir / "image.b64") << svg.substr(start, svg.find('"', start) - start);
        ASSERT_TRUE(
            RunShell("base64 -d " + (dir / "image.b64").string() + " > " + (dir / "image.png").string()));
        ASSERT_TRUE(Have("convert"));
        // Cuts the picture down to its top-left pixel and prints that as text, with the colour as
        // #RRGGBB. If the rows were swapped, the pixel would be the grey 0x80 of the lower row and
        // not red.
        ASSERT_TRUE(RunShell("convert " + (dir / "image.png").string() + " -crop 1x1+0+0 txt:- > " +
                             (dir / "pixel.txt").string()));
        EXPECT_NE(ReadText(dir / "pixel.txt").find("#FF0000"), std::string::npos)
            << ReadText(dir / "pixel.txt");
    }
    // Optional, unlike the converters above: without the program this part is left out.
    if (Have("libreoffice")) {
        for (const char* name : {"page.emf", "page.wmf"}) {
            SCOPED_TRACE(name);
            // HOME points into the temporary directory, so the profile that the program writes
            // there goes away with the other files.
            EXPECT_TRUE(RunShell("cd " + dir.string() + " && HOME=" + dir.string() +
                                 " libreoffice --headless --convert-to png " + name + " >/dev/null"));
        }
    }
    // After a failure the files stay for inspection. A failed ASSERT leaves the function earlier
    // and so keeps them as well.
    if (!HasFailure())
        std::filesystem::remove_all(dir);
}
