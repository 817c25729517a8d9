// GeoTIFF grids against GDAL: images written by gdal_translate are read and checked against
// gdallocationinfo; the images written here are read back by gdalinfo, gdallocationinfo and listgeo.

#include "maps/dem.h"

#include "dem_test_support.h"
#include "platform/process.h"
#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using demtest::TempFolder;

namespace {

constexpr int kWidth = 40; // 16 x 16 tiles: the last tile column and row are clipped
constexpr int kHeight = 35;

// The source values by image position (row 0 north), as the ASCII grid holds them.
int SourceValue(int column, int row) {
    // Values rise by 100 per column and fall by one per image row going south, so no two cells are
    // equal and a shifted or flipped read shows. The lowest is at (0, 34), 0 + 0 - 500 = -500, the
    // highest at (39, 0), 3900 + 34 - 500 = 3434; the -scale arguments below use these bounds.
    return column * 100 + (kHeight - 1 - row) - 500;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The images are made once for the suite and shared by its tests, which read them through QZ_Dem
// and ask gdallocationinfo for the same positions. Tests write into the same folder too, so a new
// file needs a name that no other test relies on.
class GeoTiffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before the first Path call, because Path dereferences this
        // pointer.
        folder_ = new TempFolder;
        std::ofstream asc(Path("source.asc"));
        asc << "ncols " << kWidth << "\nnrows " << kHeight
            << "\nxllcorner 138\nyllcorner 35\ncellsize 0.05\n";
        for (int r = 0; r < kHeight; ++r) {
            for (int c = 0; c < kWidth; ++c)
                asc << SourceValue(c, r) << (c + 1 < kWidth ? " " : "\n");
        }
        // Closing flushes the text to disk; gdal_translate is another process and would otherwise
        // find a file cut short.
        asc.close();
        const std::string src = Path("source.asc");
        Translate({"-ot", "Int16", "-a_srs", "EPSG:4326", src, Path("striped.tif")});
        Translate({"-ot", "Int16", "-a_srs", "EPSG:4326", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co",
                   "BLOCKYSIZE=16", src, Path("tiled.tif")});
        // The slope is 1966.5 / 3934, just under a half, so the samples carry fractions that a
        // reader treating them as integers would lose.
        Translate({"-ot", "Float32", "-a_srs", "EPSG:4326", "-scale", "-500", "3434", "-250", "1716.5", src,
                   Path("float.tif")});
        Translate({"-ot", "Float32", "-a_srs", "EPSG:4326", "-scale", "-500", "3434", "-250", "1716.5", "-co",
                   "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", src,
                   Path("float_tiled.tif")});
        Translate({"-ot", "Byte", "-a_srs", "EPSG:4326", "-scale", "-500", "3434", "0", "255", src,
                   Path("byte.tif")});
        // The new corners replace those of the source: 40 columns and 35 rows over 2 x 2 degrees,
        // so cells are no longer square and the longitudes are negative.
        Translate({"-ot", "Int16", "-a_srs", "EPSG:4326", "-a_ullr", "-10.5", "60", "-8.5", "58", src,
                   Path("ullr.tif")});
        // The samples are those of striped.tif; only the name differs, and its ZS0.5 part is what
        // the reader takes as a scale.
        Translate({"-ot", "Int16", "-a_srs", "EPSG:4326", src, Path("srtm_ZS0.5.tif")});
        // Neither a coordinate system nor, with the baseline profile, any GeoTIFF tags are
        // written, which makes this the image without a position.
        Translate({"-ot", "Int16", "-co", "PROFILE=BASELINE", src, Path("plain.tif")});
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static std::string Path(const std::string& name) { return (*folder_) / name; }

    // Runs an outside tool with its output in a file; its text.
    static std::string Run(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
        // Each run overwrites the same file, so the text is read back before the next tool starts.
        const std::string out = Path("tool.out");
        int status = -1;
        // These checks do not stop the test: after a failed run the caller still gets whatever the
        // tool printed and has to check it.
        EXPECT_EQ(platform::RunRedirected(argv, input, out, &status), 0) << argv[0];
        EXPECT_EQ(status, 0) << argv[0] << ": " << ReadText(out);
        return ReadText(out);
    }
    static void Translate(std::vector<std::string> args) {
        args.insert(args.begin(), {"gdal_translate", "-q"});
        Run(args);
    }
    // gdallocationinfo's values at image positions (column, row).
    static std::vector<double> ValuesAt(const std::string& tif, const std::vector<std::pair<int, int>>& at) {
        std::ofstream in(Path("points.txt"));
        for (const auto& p : at)
            in << p.first << " " << p.second << "\n";
        // The points must be on disk before the tool reads them as its standard input.
        in.close();
        std::istringstream s(Run({"gdallocationinfo", "-valonly", tif}, Path("points.txt")));
        std::vector<double> v;
        double x;
        // Reading stops at the first word that is not a number, so a failed lookup gives a short
        // list. Callers therefore compare the size with the number of points before they index it.
        while (s >> x)
            v.push_back(x);
        return v;
    }

    static TempFolder* folder_;
};

TempFolder* GeoTiffTest::folder_ = nullptr;

// The four corners come first, then both sides of the tile corner at 16, then cells of the clipped
// tiles: (17, 33) lies in the last tile row, which has 3 rows, and (32, 31) in the last tile
// column, which has 8 columns.
const std::vector<std::pair<int, int>> kProbes = {{0, 0},   {39, 0},  {0, 34},  {39, 34}, {15, 15},
                                                  {16, 16}, {17, 33}, {32, 31}, {7, 20}};

} // namespace

TEST_F(GeoTiffTest, StripedAndTiledInt16MatchGdal) {
    for (const char* name : {"striped.tif", "tiled.tif"}) {
        SCOPED_TRACE(name);
        platform::ScriptedPrompter prompter;
        // While the scope lives, messages to the user are collected in the prompter, so a test can
        // check their text or that there were none.
        platform::ScopedPrompter scope(prompter);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(Path(name), nullptr, 0, nullptr), 1);
        EXPECT_TRUE(prompter.Texts().empty());
        const DemHeader* h = dem.GetHeader();
        ASSERT_EQ(h->Xdim, kWidth);
        ASSERT_EQ(h->Ydim, kHeight);
        EXPECT_EQ(h->Bytes, 2);
        EXPECT_EQ(h->Ver, 3);
        EXPECT_FLOAT_EQ(h->West, 138.0f);
        EXPECT_FLOAT_EQ(h->East, 140.0f);
        EXPECT_FLOAT_EQ(h->North, 36.75f);
        EXPECT_FLOAT_EQ(h->South, 35.0f);
        const std::vector<double> gdal = ValuesAt(Path(name), kProbes);
        ASSERT_EQ(gdal.size(), kProbes.size());
        for (std::size_t i = 0; i < kProbes.size(); ++i) {
            const auto [column, row] = kProbes[i];
            // Grid rows run from south to north and image rows from north to south: image row 34
            // is grid row 0, image row 0 is grid row 34.
            EXPECT_EQ(dem.GetRows()[kHeight - 1 - row][column], gdal[i]) << column << " " << row;
        }
        // Every cell, tile edges included.
        int wrong = 0;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c)
                wrong += dem.GetRows()[kHeight - 1 - r][c] != SourceValue(c, r);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(h->Zmin, SourceValue(0, kHeight - 1));
        EXPECT_EQ(h->Zmax, SourceValue(kWidth - 1, 0));
        EXPECT_EQ(h->Zs, 1.0f);
    }
}

TEST_F(GeoTiffTest, FloatByteBoxAndNameScale) {
    // The scale is what the reader should apply on top of the stored sample. GDAL reports samples
    // without knowing about the name, so its values are multiplied before the comparison.
    struct {
        const char* name;
        double scale;
    } cases[] = {{"float.tif", 1.0},
                 {"float_tiled.tif", 1.0},
                 {"byte.tif", 1.0},
                 {"ullr.tif", 1.0},
                 {"srtm_ZS0.5.tif", 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QZ_Dem dem;
        ASSERT_EQ(dem.ReadFile(Path(c.name), nullptr, 0, nullptr), 1);
        const std::vector<double> gdal = ValuesAt(Path(c.name), kProbes);
        ASSERT_EQ(gdal.size(), kProbes.size());
        for (std::size_t i = 0; i < kProbes.size(); ++i) {
            const auto [column, row] = kProbes[i];
            EXPECT_FLOAT_EQ(dem.GetRows()[kHeight - 1 - row][column], static_cast<float>(gdal[i] * c.scale));
        }
    }
    QZ_Dem ullr;
    ASSERT_EQ(ullr.ReadFile(Path("ullr.tif"), nullptr, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(ullr.GetHeader()->West, -10.5f);
    EXPECT_FLOAT_EQ(ullr.GetHeader()->North, 60.0f);
    EXPECT_FLOAT_EQ(ullr.GetHeader()->East, -8.5f);
    EXPECT_FLOAT_EQ(ullr.GetHeader()->South, 58.0f);
    // Sample 1000 of a ZS0.5 name gives 500, which enters the range.
    QZ_Dem scaled;
    ASSERT_EQ(scaled.ReadFile(Path("srtm_ZS0.5.tif"), nullptr, 0, nullptr), 1);
    // Column 15 of the top row holds 1500 + 34 - 500 = 1034, so 517 is expected.
    EXPECT_EQ(scaled.GetRows()[kHeight - 1 - 0][15], SourceValue(15, 0) * 0.5f);
    EXPECT_EQ(scaled.GetHeader()->Zmax, SourceValue(kWidth - 1, 0) * 0.5f);
    // Only the file's own name scales: a folder named with "ZS" changes nothing.
    QZ_Dem direct;
    ASSERT_EQ(direct.ReadFile(Path("float.tif"), nullptr, 0, nullptr), 1);
    // One folder has no number after ZS and the other a readable 2. If the whole path were
    // searched, the copy of float.tif under ZS2 could come back doubled.
    for (const char* folder : {"ZSa", "ZS2"}) {
        const std::string inside = Path(folder);
        std::filesystem::create_directories(inside);
        std::filesystem::copy_file(Path("srtm_ZS0.5.tif"), inside + "/srtm_ZS0.5.tif",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(Path("float.tif"), inside + "/float.tif",
                                   std::filesystem::copy_options::overwrite_existing);
        QZ_Dem named;
        ASSERT_EQ(named.ReadFile(inside + "/srtm_ZS0.5.tif", nullptr, 0, nullptr), 1);
        EXPECT_EQ(named.GetHeader()->Zmax, SourceValue(kWidth - 1, 0) * 0.5f) << folder;
        QZ_Dem plain;
        ASSERT_EQ(plain.ReadFile(inside + "/float.tif", nullptr, 0, nullptr), 1);
        EXPECT_EQ(plain.GetHeader()->Zmax, direct.GetHeader()->Zmax) << folder;
    }
}

TEST_F(GeoTiffTest, HeaderReaderAndItsRefusals) {
    DemHeader h;
    ASSERT_EQ(ReadDemHeader(Path("tiled.tif"), &h), 3);
    EXPECT_EQ(h.Xdim, kWidth);
    // Only the header is read, so the range is still inverted, low above high, where the full
    // reader gives the real bounds.
    EXPECT_EQ(h.Zmin, 30000.0f);
    EXPECT_EQ(h.Zmax, -30000.0f);
    EXPECT_FLOAT_EQ(h.West, 138.0f);
    EXPECT_LT(h.Px0, 0.0f);
    EXPECT_GT(h.Res, 0);

    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scope(prompter);
    // The header reader refuses 8-bit samples although ReadFile accepts the same file in the test
    // above.
    EXPECT_EQ(ReadGeoTiffHeader(Path("byte.tif"), &h), 0);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Not a valid GeoTiff(>=16bit) file!"}));
    prompter.Clear();
    // A missing file is refused without a message, unlike one of the wrong kind.
    EXPECT_EQ(ReadGeoTiffHeader(Path("missing.tif"), &h), 0);
    EXPECT_TRUE(prompter.Texts().empty());

    // Without geokeys the full reader says so and goes on with the fallback corners.
    QZ_Dem dem;
    EXPECT_EQ(ReadGeoTiffHeader(Path("plain.tif"), &h), 0);
    // The header reader's own messages are dropped here, so the list below holds just those of
    // ReadFile.
    prompter.Clear();
    ASSERT_EQ(dem.ReadFile(Path("plain.tif"), nullptr, 0, nullptr), 1);
    EXPECT_EQ(prompter.Texts(),
              (std::vector<std::string>{"Not a valid GeoTiff file!", "No geograph coordinates!",
                                        "No geograph coordinates!"}));
    EXPECT_EQ(dem.GetHeader()->West, 0.0f);
    EXPECT_EQ(dem.GetHeader()->North, 1.0f);
    EXPECT_EQ(dem.GetHeader()->East, 1.0f);
    EXPECT_EQ(dem.GetHeader()->South, 0.0f);
    EXPECT_EQ(dem.GetRows()[0][0], SourceValue(0, kHeight - 1));
}

TEST_F(GeoTiffTest, WrittenImageReadsBackInGdalAndListgeo) {
    QZ_Dem dem;
    DemHeader h = demtest::NativeHeader(5, 4, 138.5f, 139.75f, 35.0f, 36.0f);
    ASSERT_EQ(dem.Create(&h), 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            dem.GetRows()[r][c] = static_cast<float>(r * 1000 + c * 10) + 0.9f;
    // These three cells tell cutting off the fraction from other conversions: rounding would make
    // 123.9 into 124, and rounding down would make -0.7 into -1 and -31000.2 into -31001.
    dem.GetRows()[0][0] = 123.9f;
    dem.GetRows()[0][1] = -0.7f;
    dem.GetRows()[3][4] = -31000.2f;
    const std::string path = Path("written.tif");
    ASSERT_EQ(dem.WriteGeoTiff(path), 1);

    std::string info;
    // Dropping all white space makes the searches below independent of how gdalinfo lays out its
    // JSON. The cast is needed because isspace is undefined for negative char values.
    for (char ch : Run({"gdalinfo", "-json", path}))
        if (!std::isspace(static_cast<unsigned char>(ch)))
            info += ch;
    EXPECT_NE(info.find("\"type\":\"Int16\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"upperLeft\":[138.5,36.0]"), std::string::npos) << info;
    EXPECT_NE(info.find("\"lowerRight\":[139.75,35.0]"), std::string::npos) << info;
    // The coordinate system is text inside a JSON string, so its quotes appear with a backslash
    // before them.
    EXPECT_NE(info.find("ID[\\\"EPSG\\\",4326]"), std::string::npos) << info;

    // Image row 0 is the northern grid row.
    const std::vector<double> v = ValuesAt(path, {{0, 3}, {1, 3}, {2, 3}, {4, 0}, {0, 0}, {3, 1}});
    // Point (2, 3) is grid row 0, column 2, where 20.9 was stored, and (3, 1) is grid row 2,
    // column 3, where 2030.9 became 2030.
    EXPECT_EQ(v, (std::vector<double>{123, 0, 20.0, -31000, 3000, 2030}));

    const std::string geo = Run({"listgeo", path});
    EXPECT_NE(geo.find("GTModelTypeGeoKey (Short,1): ModelTypeGeographic"), std::string::npos) << geo;
    EXPECT_NE(geo.find("GeographicTypeGeoKey (Short,1): GCS_WGS_84"), std::string::npos) << geo;
    std::istringstream lines(geo.substr(geo.find("ModelTiepointTag")));
    std::string line;
    // The rest of the heading line is skipped so that the six numbers of the tie point follow.
    std::getline(lines, line);
    double tie[6];
    for (double& t : tie)
        lines >> t;
    // A tie point holds three raster coordinates and then three model coordinates, so entries 3
    // and 4 are the longitude and latitude.
    EXPECT_EQ(tie[3], 138.5);
    EXPECT_EQ(tie[4], 36.0);

    // And our own reader takes it back.
    QZ_Dem back;
    ASSERT_EQ(back.ReadFile(path, nullptr, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(back.GetHeader()->East, 139.75f);
    EXPECT_EQ(back.GetRows()[2][3], 2030.0f);

    QZ_Dem empty;
    EXPECT_EQ(empty.WriteGeoTiff(Path("empty.tif")), 0);
    // A folder that does not exist is not created; the write fails.
    EXPECT_EQ(dem.WriteGeoTiff(Path("no_folder/x.tif")), 0);
}

namespace {

// The low byte goes first, as the II byte order asks. The caller has to size the buffer, since
// nothing is checked here.
void PutU16(std::vector<unsigned char>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v & 0xff);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

// A 305-byte little-endian TIFF that declares 65535 x 65342 int16 samples in one strip of the
// bytes after its directory, written from the TIFF layout.
std::vector<unsigned char> HugeTiff(unsigned compression) {
    struct Entry {
        unsigned tag, type;
        std::uint32_t value;
    };
    // Header, entry count, ten entries of 12 bytes and the offset of the next directory: 8 + 2 +
    // 120 + 4 = 134, which leaves 171 bytes for samples.
    const std::size_t dataAt = 8 + 2 + 10 * 12 + 4;
    // TIFF wants the entries in rising order of tag. Type 3 is a 16-bit and type 4 a 32-bit value.
    const std::vector<Entry> entries = {
        {256, 4, 65535},  {257, 4, 65342}, {258, 3, 16},    {259, 3, compression},  {262, 3, 1},
        {273, 4, dataAt}, {277, 3, 1},     {278, 4, 65342}, {279, 4, 305 - dataAt}, {339, 3, 2}};
    // Bytes not set below stay zero, among them the next-directory offset, which marks this
    // directory as the last.
    std::vector<unsigned char> b(305, 0);
    b[0] = b[1] = 'I';
    PutU16(b, 2, 42);
    PutU32(b, 4, 8);
    PutU16(b, 8, static_cast<unsigned>(entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::size_t at = 10 + 12 * k;
        PutU16(b, at, entries[k].tag);
        PutU16(b, at + 2, entries[k].type);
        PutU32(b, at + 4, 1);
        // A 16-bit value fills the first two bytes of the four-byte field.
        if (entries[k].type == 3)
            PutU16(b, at + 8, entries[k].value);
        else
            PutU32(b, at + 8, entries[k].value);
    }
    return b;
}

} // namespace

// Plain samples may take at most 64 times the file's bytes, compressed ones 4096 times: a small file
// declaring a huge image is refused before its cells are sized, while a flat grid that deflate
// packs some 800 times still reads.
TEST_F(GeoTiffTest, ImagesFarLargerThanTheirFileAreRefused) {
    // 1 means uncompressed and 8 deflate, so both limits are tried. The image would need 65535 x
    // 65342 x 2 bytes, about 28 million times the file's 305, far beyond either.
    for (unsigned compression : {1u, 8u}) {
        SCOPED_TRACE(compression);
        const std::string path = Path("huge.tif");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is read.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(HugeTiff(compression).data()), 305);
        platform::ScriptedPrompter prompter;
        platform::ScopedPrompter scope(prompter);
        QZ_Dem dem;
        EXPECT_EQ(dem.ReadFile(path, nullptr, 0, nullptr), 0);
        EXPECT_EQ(dem.GetData(), nullptr);
        ASSERT_FALSE(prompter.Texts().empty());
        EXPECT_EQ(prompter.Texts().back(),
                  path + ": an image of 65535 x 65342 samples is far more than the file holds");
    }

    const std::string flat = Path("flat.tif");
    Run({"gdal_create",      "-q",      "-of",       "GTiff", "-outsize", "2000", "2000",
         "-bands",           "1",       "-ot",       "Int16", "-burn",    "7",    "-a_srs",
         "EPSG:4326",        "-a_ullr", "138",       "36",    "139",      "35",   "-co",
         "COMPRESS=DEFLATE", "-co",     "TILED=YES", flat});
    // The samples take 8,000,000 bytes, so the file must be under 16,000. That is well past the
    // 64-fold limit and shows that the wider one is applied to compressed data.
    ASSERT_LT(std::filesystem::file_size(flat) * 500, 2000u * 2000u * 2u)
        << "not packed as tightly as expected";
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(flat, nullptr, 0, nullptr), 1);
    EXPECT_EQ(dem.GetRows()[1999][1999], 7.0f);
}
