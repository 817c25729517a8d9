/*
 * Checks a picture file library from both ends: pictures built in memory are saved by ending,
 * loaded back and compared pixel by pixel, and outside tools, stored sample files and hand-built
 * damaged files supply what the library's own round trip cannot prove. The helpers at the top
 * build the test pictures, measure the largest colour difference, run command line tools and
 * exchange raw PPM pictures with them. Tests work in their own temporary folder, and those that
 * need a tool are skipped when it is not on the PATH. Later tests cover the in-memory kit, DIB
 * conversions, drawing and the HTML thumbnail index.
 */
#include "plot/image_file.h"

#include "plot/image_bif.h"
#include "plot/image_bmp.h"
#include "plot/image_browser.h"
#include "plot/image_eps.h"
#include "plot/image_gif.h"
#include "plot/image_jpeg.h"
#include "plot/image_kit.h"
#include "plot/image_pcx.h"
#include "plot/image_png.h"
#include "plot/image_tga.h"
#include "plot/image_tiff.h"

#include "core/byte_order.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/recording_dc.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::ColorRef;

namespace {

using kelmu_test::ReadBytes;
using kelmu_test::ReadText;
using kelmu_test::TempFolder;
using kelmu_test::WriteBytes;

// Indexed images: pixel (x, y) = (x + 2 y) mod colours over a table of distinct colours (or a grey
// ramp); true-colour images: red 30 x, green 50 y, blue 20 (x + y).
ImageDesc MakeImage(int w, int h, int bits, bool grey = false) {
    // Several tests rely on the sizes passed here for their expected numbers, so changing the
    // pattern means recomputing, for instance, the averaged colour in the resize test.
    ImageDesc image;
    EXPECT_EQ(AllocImage(image, w, h, bits), kImageOk);
    if (bits <= 8 && !grey)
        for (int i = 0; i < image.paletteColors; ++i) {
            // Entries are stored blue, green, red, with the fourth byte left alone. The factors
            // 13, 91 and 37 are odd, so each channel runs through 256 different values before it
            // repeats, even though the products wrap at 8 bits; no two entries are therefore
            // equal. Entry 1 is blue 18, green 108, red 237.
            image.palette[4 * i] = static_cast<std::uint8_t>(i * 13 + 5);
            image.palette[4 * i + 1] = static_cast<std::uint8_t>(i * 91 + 17);
            image.palette[4 * i + 2] = static_cast<std::uint8_t>(i * 37 + 200);
        }
    // Runs after the palette is final, because the image type records whether the picture is grey,
    // and the table written above replaces the grey ramp that the grey variant keeps.
    UpdateImageType(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (bits <= 8) {
                // In a 7 x 5 picture the largest index is 6 + 2 * 4 = 14, so nothing wraps at 16
                // or 256 colours. With two colours the 2 y term drops out and each row is the same
                // alternation of 0 and 1.
                const int index = (x + 2 * y) % image.paletteColors;
                const std::uint8_t* e = image.palette + 4 * index;
                // The pixel is set by colour and not by index, so distinct palette entries are
                // needed for the colour to name a single index.
                SetImagePixel(image, x, y, platform::Rgb(e[2], e[1], e[0]));
            } else {
                // At 7 x 5 the channels peak at 180, 200 and 200. A 9 x 6 picture already asks for
                // blue 260 in its last corner, so comparisons at such sizes take the expected
                // colour from GetImagePixel instead of working out the formula again.
                SetImagePixel(image, x, y, platform::Rgb(30 * x, 50 * y, 20 * (x + y)));
            }
        }
    return image;
}

// A smooth picture for the lossy formats.
ImageDesc MakeSmooth(int w, int h, bool grey) {
    // Grey pictures have 8 bits and use the palette that AllocImage leaves, so no table is written
    // here; others have 24 bits. Neighbouring pixels differ by a few steps only, which keeps the
    // error of a lossy format small.
    ImageDesc image;
    EXPECT_EQ(AllocImage(image, w, h, grey ? 8 : 24), kImageOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For 16 x 16 pixels v ends at 8 * 15 + 4 * 15 = 180, within one byte. At 32 x 32 it
            // goes past 255, which does not matter to the quality test, as that one compares no
            // pixels.
            const int v = 8 * x + 4 * y;
            SetImagePixel(image, x, y,
                          grey ? platform::Rgb(v, v, v) : platform::Rgb(v, 200 - 6 * y, 60 + 5 * x));
        }
    return image;
}

// Returns the largest difference found in a single channel, so 0 means identical colours. It walks
// the size of a and reads b at the same places, so b must be at least as large; an a without
// pixels gives 0 and proves nothing. Colours are compared, not indices, which lets a palette
// picture be checked against a true-colour one.
int MaxDifference(const ImageDesc& a, const ImageDesc& b) {
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const ColorRef p = GetImagePixel(a, x, y), q = GetImagePixel(b, x, y);
            worst = std::max({worst, std::abs(platform::RedOf(p) - platform::RedOf(q)),
                              std::abs(platform::GreenOf(p) - platform::GreenOf(q)),
                              std::abs(platform::BlueOf(p) - platform::BlueOf(q))});
        }
    return worst;
}

// Looks through the PATH folders in order for an entry that may be executed, without running it.
// An unset PATH counts as empty and gives false, and empty PATH entries are passed over.
bool ToolAvailable(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs the tool; its exit status, its output in output.
int RunTool(const TempFolder& folder, const std::vector<std::string>& argv, std::string& output) {
    // The log lies in the test's own folder and is read back after each run. When the tool cannot
    // be run the result is -1 and output keeps its former text, so a failure message may show the
    // text of an earlier run.
    const std::string log = folder / "tool-output.txt";
    int status = -1;
    if (platform::RunRedirected(argv, "/dev/null", log, &status) != 0)
        return -1;
    output = ReadText(log);
    return status;
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body;
// inside a helper it would leave only the helper. The caller supplies the final semicolon, and an
// else written after it would attach to the hidden if.
#define REQUIRE_TOOL(name)                                                                                   \
    if (!ToolAvailable(name))                                                                                \
    GTEST_SKIP() << name << " is not installed"

// PPM (P6) for the outside writers and from Ghostscript.
void WritePpm(const std::string& path, const ImageDesc& image) {
    // A single line feed ends the header and the samples follow at once, top row first, in red,
    // green, blue order. The string serves as a byte buffer, so zero bytes among the samples are
    // kept.
    std::string text =
        "P6\n" + std::to_string(image.Width()) + " " + std::to_string(image.Height()) + "\n255\n";
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const ColorRef c = GetImagePixel(image, x, y);
            text += static_cast<char>(platform::RedOf(c));
            text += static_cast<char>(platform::GreenOf(c));
            text += static_cast<char>(platform::BlueOf(c));
        }
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool ReadPpm(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgb) {
    // Fails on a wrong signature, fewer than three header numbers, a sample maximum other than
    // 255, or too few sample bytes. The last of these is found after w and h have been set, so the
    // outputs count only when the result is true.
    const std::vector<std::uint8_t> b = ReadBytes(path);
    // Header words separated by white space, comments from "#" to the line end.
    std::vector<int> words;
    std::size_t at = 2;
    if (b.size() < 2 || b[0] != 'P' || b[1] != '6')
        return false;
    while (words.size() < 3 && at < b.size()) {
        // The inner loop stops on the line feed and the shared step below moves past it. Digits
        // inside a comment are thus never taken for a header number.
        if (b[at] == '#') {
            while (at < b.size() && b[at] != '\n')
                ++at;
        } else if (std::isdigit(b[at])) {
            int v = 0;
            while (at < b.size() && std::isdigit(b[at]))
                v = 10 * v + (b[at++] - '0');
            words.push_back(v);
            // The digit loop already stands behind the number, so the shared step must not run.
            // After the third number this leaves the position on the one separator before the
            // samples, which is stepped over once further down; a second step would shift each
            // sample by one byte.
            continue;
        }
        ++at;
    }
    if (words.size() < 3)
        return false;
    if (words[2] != 255)
        return false;
    w = words[0];
    h = words[1];
    ++at;
    // The cast comes first so that the product is formed in size_t and not in int. For the header
    // "P6\n7 5\n255\n" the samples start at byte 11 and the file needs at least 11 + 7 * 5 * 3 =
    // 116 bytes; anything beyond that is ignored.
    if (b.size() < at + static_cast<std::size_t>(w) * h * 3)
        return false;
    rgb.assign(b.begin() + at, b.begin() + at + static_cast<std::size_t>(w) * h * 3);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The table

TEST(ImageFileTable, RowComesFromTheLastEnding) {
    struct Case {
        const char* name;
        int row;
    } cases[] = {{"a.v2.jpg", 7},        {"folder.x/photo.JPG", 7},
                 {"scan.cb", 0},         {"scan.CT", 1},
                 {"x.tif", 2},           {"x.pcx", 3},
                 {"x.gif", 4},           {"x.tga", 5},
                 {"x.bmp", 6},           {"x.bif", 8},
                 {"x.png", 9},           {"x.eps", 10},
                 {"noending", -1},       {"folder.jpg/file", -1},
                 {"x.jpeg", -1},         {"x.tiff", -1},
                 {"archive.tif.gz", -1}, {"C:\\pics.d\\a.Png", 9}};
    // The cases pin down that only the text after the last dot of the file name counts, that case
    // is ignored, and that the ending must match in full: ".jpeg" and ".tiff" are not taken for
    // ".jpg" and ".tif". A dot in a folder name gives no ending.
    for (const Case& c : cases)
        EXPECT_EQ(ImageFormatRow(c.name), c.row) << c.name;
    // The second argument limits how many rows are searched. With 10 only rows 0 to 9 are seen,
    // the kinds that can be loaded, so the save-only ".eps" in row 10 is not found.
    EXPECT_EQ(ImageFormatRow("x.eps", 10), -1);
}

TEST(ImageFileTable, UpperCaseJpgUnderADottedFolderIsAJpeg) {
    TempFolder folder;
    ASSERT_TRUE(fs::create_directory(folder / "pics.v2"));
    const std::string path = folder / "pics.v2/photo.JPG";
    ASSERT_EQ(SaveImageFile(path, MakeSmooth(16, 16, false), 90), kImageOk);
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // FF D8 starts a JPEG stream, which proves that the writer was chosen by the upper-case ending
    // and not by the dot in the folder name.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    ImageDesc back;
    ASSERT_EQ(LoadImageFile(path, back), kImageOk);
    EXPECT_EQ(back.Width(), 16);
    EXPECT_EQ(back.Height(), 16);
    std::string text;
    ASSERT_EQ(ImageFileSummaryText(path, text), kImageOk);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix. The same form is used for the EPS header and the menu page.
    EXPECT_EQ(text.rfind("File name: " + path + "\nFile type: SOF0\n", 0), 0u) << text;
}

TEST(ImageFileTable, EpsIsSaveOnlyAndUnknownEndingsTouchNothing) {
    TempFolder folder;
    ImageDesc image = MakeImage(4, 3, 24);
    EXPECT_EQ(SaveImageFile(folder / "a.eps", image, 0), kImageOk);
    ImageDesc loaded;
    // The file exists at this point, so the refusal can only come from its ending. The last check
    // in this test is the reverse: "noending" was never written, yet the unknown ending is
    // reported and not the absent file.
    EXPECT_EQ(LoadImageFile(folder / "a.eps", loaded), kImageUnknownEnding);
    std::string text;
    EXPECT_EQ(ImageFileSummaryText(folder / "a.eps", text), kImageUnknownEnding);
    EXPECT_EQ(SaveImageFile(folder / "a.xyz", image, 0), kImageUnknownEnding);
    EXPECT_FALSE(fs::exists(folder / "a.xyz"));
    EXPECT_EQ(LoadImageFile(folder / "noending", loaded), kImageUnknownEnding);
}

// ---------------------------------------------------------------------------------------------
// Writing each kind and reading it back

struct RoundTrip {
    const char* ending;
    int bits;
    bool grey;
    // What the number means depends on the ending: a compression choice for TIFF, run-length
    // coding for TGA at 8 and for indexed BMP at 10, and the quality for JPEG.
    int option;
    // The largest difference allowed in a channel. Zero demands exact colours; a value above zero
    // also makes the test use the smooth picture when the depth is 8 bits or more.
    int tolerance;
};

// Carries no state of its own; it exists to tie the RoundTrip parameter to the test below, and the
// temporary folder is made afresh inside each run.
class ImageFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ImageFileRoundTrip, WriteAndReadBack) {
    const RoundTrip& c = GetParam();
    TempFolder folder;
    const bool lossy = c.tolerance > 0;
    // The smooth picture takes its depth from the grey flag alone, 8 bits for grey and 24
    // otherwise, which agrees with the lossy rows of the table. It is 16 x 16, while exact formats
    // get the 7 x 5 pattern, whose odd width also exercises row padding.
    ImageDesc image = lossy && c.bits >= 8 ? MakeSmooth(16, 16, c.grey) : MakeImage(7, 5, c.bits, c.grey);
    const std::string path = folder / (std::string("picture") + c.ending);
    ASSERT_EQ(SaveImageFile(path, image, c.option), kImageOk) << c.ending;
    ImageDesc back;
    ASSERT_EQ(LoadImageFile(path, back), kImageOk) << c.ending;
    ASSERT_EQ(back.Width(), image.Width());
    ASSERT_EQ(back.Height(), image.Height());
    EXPECT_LE(MaxDifference(image, back), c.tolerance) << c.ending << " " << c.bits;
    // No temporary file is left beside the target.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// Each row gives ending, bits, grey, option and tolerance. Only three rows allow a difference: the
// 24-bit GIF, since that format holds at most 256 colours in a table, and the two JPEG rows, since
// their coding loses detail.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageFileRoundTrip,
    ::testing::Values(RoundTrip{".tif", 1, false, 4, 0}, RoundTrip{".tif", 4, false, 1, 0},
                      RoundTrip{".tif", 8, false, 2, 0}, RoundTrip{".tif", 8, true, 3, 0},
                      RoundTrip{".tif", 24, false, 0, 0}, RoundTrip{".cb", 24, false, 4, 0},
                      RoundTrip{".ct", 8, false, 4, 0}, RoundTrip{".pcx", 1, false, 0, 0},
                      RoundTrip{".pcx", 4, false, 0, 0}, RoundTrip{".pcx", 8, false, 0, 0},
                      RoundTrip{".pcx", 24, false, 0, 0}, RoundTrip{".gif", 8, false, 0, 0},
                      RoundTrip{".gif", 1, false, 0, 0}, RoundTrip{".gif", 24, false, 0, 8},
                      RoundTrip{".tga", 4, false, 7, 0}, RoundTrip{".tga", 8, false, 7, 0},
                      RoundTrip{".tga", 8, true, 8, 0}, RoundTrip{".tga", 24, false, 8, 0},
                      RoundTrip{".tga", 24, false, 0, 0}, RoundTrip{".bmp", 1, false, 9, 0},
                      RoundTrip{".bmp", 4, false, 9, 0}, RoundTrip{".bmp", 8, false, 10, 0},
                      RoundTrip{".bmp", 24, false, 75, 0}, RoundTrip{".jpg", 24, false, 95, 12},
                      RoundTrip{".jpg", 8, true, 95, 6}, RoundTrip{".bif", 1, false, 0, 0},
                      RoundTrip{".bif", 4, false, 0, 0}, RoundTrip{".bif", 24, false, 0, 0},
                      RoundTrip{".png", 1, false, 0, 0}, RoundTrip{".png", 4, false, 0, 0},
                      RoundTrip{".png", 8, false, 0, 0}, RoundTrip{".png", 8, true, 0, 0},
                      RoundTrip{".png", 24, false, 0, 0}));

TEST(ImageFileSave, OptionsReachTheWriters) {
    TempFolder folder;
    ImageDesc colour = MakeImage(7, 5, 24);
    ImageDesc indexed = MakeImage(7, 5, 8);
    // The expected numbers are values of the TIFF compression tag: 1 is uncompressed, 32773
    // PackBits, 5 LZW and 8 Deflate. Option 0 and the unlisted 75 both end at 8.
    struct TiffCase {
        int option;
        unsigned compression;
    } tiffCases[] = {{0, 8}, {1, 1}, {2, 32773}, {3, 5}, {4, 8}, {75, 8}};
    for (const TiffCase& c : tiffCases) {
        ASSERT_EQ(SaveImageFile(folder / "t.tif", colour, c.option), kImageOk);
        TiffFileInfo info;
        ASSERT_EQ(ReadTiffInfo(folder / "t.tif", info), kImageOk);
        EXPECT_EQ(info.compression, c.compression) << c.option;
    }
    struct Case {
        const ImageDesc* image;
        int option;
        // The first loop below reads this as the BMP compression field, the second as the TGA
        // image type.
        std::uint32_t value;
    };
    // Option 10 gives run-length coding, value 1, for the indexed picture only. The 24-bit picture
    // with the same option stays at 0, as BMP has no such coding for 24 bits.
    for (const Case& c :
         {Case{&indexed, 75, 0}, Case{&indexed, 9, 0}, Case{&indexed, 10, 1}, Case{&colour, 10, 0}}) {
        ASSERT_EQ(SaveImageFile(folder / "b.bmp", *c.image, c.option), kImageOk);
        BmpFileInfo info;
        ASSERT_EQ(ReadBmpInfo(folder / "b.bmp", info), kImageOk);
        EXPECT_EQ(info.compression, c.value) << c.option;
    }
    // Option 8 adds run lengths: type 10 for true colour and 9 for a colour-mapped picture.
    // Options 7 and 75 both write plain true colour, type 2.
    for (const Case& c :
         {Case{&colour, 8, 10}, Case{&colour, 7, 2}, Case{&colour, 75, 2}, Case{&indexed, 8, 9}}) {
        ASSERT_EQ(SaveImageFile(folder / "t.tga", *c.image, c.option), kImageOk);
        TgaFileInfo info;
        ASSERT_EQ(ReadTgaInfo(folder / "t.tga", info), kImageOk);
        EXPECT_EQ(info.imageType, static_cast<int>(c.value)) << c.option;
    }
}

TEST(ImageFileSave, JpegQualityFromTheOption) {
    REQUIRE_TOOL("identify");
    TempFolder folder;
    ImageDesc image = MakeSmooth(32, 32, false);
    // Options 3 and 5 come out as quality 75, while 90 is used as it stands. The quality is read
    // back by an outside tool, because it is not stored as a plain number in a JPEG file but
    // follows from the quantization tables.
    for (const auto& [option, quality] : {std::pair{3, "75"}, std::pair{90, "90"}, std::pair{5, "75"}}) {
        ASSERT_EQ(SaveImageFile(folder / "q.jpg", image, option), kImageOk);
        std::string output;
        ASSERT_EQ(RunTool(folder, {"identify", "-format", "%Q", folder / "q.jpg"}, output), 0);
        EXPECT_EQ(output, quality) << option;
    }
}

TEST(ImageFileSave, FailedSaveLeavesTheOldFile) {
    TempFolder folder;
    WriteBytes(folder / "old.png", {1, 2, 3});
    ImageDesc empty;
    // An image without pixels makes the save fail after the target already exists. The three old
    // bytes must survive, so a writer may not truncate or replace the target until the new picture
    // is complete.
    EXPECT_NE(SaveImageFile(folder / "old.png", empty, 0), kImageOk);
    EXPECT_EQ(ReadBytes(folder / "old.png"), (std::vector<std::uint8_t>{1, 2, 3}));
    // The folder is not there, and the save has to report that instead of creating it.
    EXPECT_NE(SaveImageFile(folder / "missing/new.png", MakeImage(2, 2, 8), 0), kImageOk);
}

TEST(ImageFileSave, WritesThroughALinkAndKeepsThePermissions) {
    // Writers that use the stream and one whose library opens the temporary path itself.
    for (const char* ending : {".png", ".bmp", ".tif", ".gif"}) {
        TempFolder folder;
        const std::string target = folder / (std::string("target") + ending);
        const std::string link = folder / (std::string("link") + ending);
        WriteBytes(target, {1, 2, 3});
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // The link holds only the file name, so it resolves inside its own folder. Saving to the
        // link must follow it: putting the finished file in place of the link would leave the old
        // three bytes in the target.
        fs::create_symlink(fs::path(target).filename(), link);
        const ImageDesc image = MakeImage(7, 5, 8);
        ASSERT_EQ(SaveImageFile(link, image, 0), kImageOk) << ending;
        EXPECT_TRUE(fs::is_symlink(link)) << ending;
        // The permissions were set on the old file to owner read and write plus group read. They
        // have to carry over to the new contents even where the data was first written under a
        // temporary name.
        EXPECT_EQ(fs::status(target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << ending;
        ImageDesc back;
        // Loads the target and not the link, which shows that the new picture really arrived in
        // the linked file.
        ASSERT_EQ(LoadImageFile(target, back), kImageOk) << ending;
        EXPECT_EQ(back.Width(), 7) << ending;
    }
}

// ---------------------------------------------------------------------------------------------
// What the outside tools say about our files

TEST(ImageFileOutsideTools, IdentifyReadsEveryWrittenKind) {
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("convert");
    TempFolder folder;
    struct Case {
        const char* ending;
        // Put in front of the path for ImageMagick. The ".cb" files hold TIFF data under another
        // ending, so there the format is named outright.
        const char* prefix;
        int bits;
        int option;
    } cases[] = {{".tif", "", 24, 4}, {".tif", "", 8, 2},   {".cb", "tiff:", 24, 3}, {".pcx", "", 8, 0},
                 {".pcx", "", 24, 0}, {".pcx", "", 1, 0},   {".gif", "", 8, 0},      {".gif", "", 24, 0},
                 {".tga", "", 8, 7},  {".tga", "", 24, 8},  {".bmp", "", 4, 9},      {".bmp", "", 8, 10},
                 {".bmp", "", 24, 9}, {".jpg", "", 24, 75}, {".png", "", 4, 0},      {".png", "", 24, 0}};
    for (const Case& c : cases) {
        ImageDesc image = MakeImage(7, 5, c.bits);
        const std::string path = folder / (std::string("id") + c.ending);
        ASSERT_EQ(SaveImageFile(path, image, c.option), kImageOk);
        std::string output;
        EXPECT_EQ(RunTool(folder, {"identify", "-format", "%w %h", std::string(c.prefix) + path}, output), 0)
            << c.ending << " " << c.bits << ": " << output;
        EXPECT_EQ(output, "7 5") << c.ending << " " << c.bits;
        // The size check is enough for JPEG: the stepped pattern is not suited to a lossy format,
        // and its colours are compared with a tolerance in other tests.
        if (std::string(c.ending) == ".jpg")
            continue;
        // The outside reader sees our pixels.
        ASSERT_EQ(RunTool(folder,
                          {"convert", std::string(c.prefix) + path, "-depth", "8", folder / "check.ppm"},
                          output),
                  0)
            << output;
        // ReadPpm accepts only samples with a maximum of 255, which is why convert was called with
        // a depth of 8 bits.
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        ASSERT_TRUE(ReadPpm(folder / "check.ppm", w, h, rgb));
        const int tolerance = std::string(c.ending) == ".gif" && c.bits == 24 ? 16 : 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const ColorRef p = GetImagePixel(image, x, y);
                // Three bytes per pixel, rows without padding: pixel (3, 2) starts at (2 * 7 + 3)
                // * 3 = 51.
                const std::uint8_t* q = &rgb[(static_cast<std::size_t>(y) * 7 + x) * 3];
                EXPECT_NEAR(q[0], platform::RedOf(p), tolerance)
                    << c.ending << " " << c.bits << " " << x << "," << y;
                EXPECT_NEAR(q[2], platform::BlueOf(p), tolerance) << c.ending << " " << c.bits;
            }
    }
}

TEST(ImageFileOutsideTools, TiffinfoAndPngcheckAcceptOurFiles) {
    TempFolder folder;
    ImageDesc image = MakeImage(7, 5, 8);
    std::string output;
    if (ToolAvailable("tiffinfo")) {
        // Options 1 to 4 write four different compressions, so tiffinfo sees uncompressed,
        // PackBits, LZW and Deflate files in turn.
        for (int option = 1; option <= 4; ++option) {
            ASSERT_EQ(SaveImageFile(folder / "a.tif", image, option), kImageOk);
            EXPECT_EQ(RunTool(folder, {"tiffinfo", folder / "a.tif"}, output), 0) << output;
            EXPECT_NE(output.find("Image Width: 7 Image Length: 5"), std::string::npos) << output;
            // The first letter is left out so that both "Error" and "error" are caught, since a
            // message may appear although the exit status is 0.
            EXPECT_EQ(output.find("rror"), std::string::npos) << output;
        }
    }
    if (ToolAvailable("pngcheck")) {
        for (int bits : {1, 4, 8, 24}) {
            ASSERT_EQ(SaveImageFile(folder / "a.png", MakeImage(7, 5, bits), 0), kImageOk);
            EXPECT_EQ(RunTool(folder, {"pngcheck", "-v", folder / "a.png"}, output), 0) << output;
            EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
        }
    }
    // Each tool covers its own half of the test, so the skip is reported only when neither could
    // run.
    if (!ToolAvailable("tiffinfo") && !ToolAvailable("pngcheck"))
        GTEST_SKIP() << "tiffinfo and pngcheck are not installed";
}

TEST(ImageFileOutsideTools, GhostscriptRendersTheEps) {
    REQUIRE_TOOL("gs");
    TempFolder folder;
    for (bool grey : {false, true}) {
        ImageDesc image = grey ? MakeSmooth(12, 8, true) : MakeImage(12, 8, 24);
        ASSERT_EQ(SaveImageFile(folder / "a.eps", image, 0), kImageOk);
        const std::string text = ReadText(folder / "a.eps");
        EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
        // The page is as many points wide and high as the picture has pixels, which the rendering
        // below depends on.
        EXPECT_NE(text.find("%%BoundingBox: 0 0 12 8\n"), std::string::npos);
        std::string output;
        ASSERT_EQ(RunTool(folder,
                          {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                           "-sDEVICE=ppmraw", "-sOutputFile=" + (folder / "eps.ppm"), folder / "a.eps"},
                          output),
                  0)
            << output;
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        // At 72 dots per inch one point becomes one pixel, and the crop to the bounding box cuts
        // the page to the picture. The result is therefore 12 x 8 and can be compared pixel for
        // pixel, with a difference of 1 allowed in each channel.
        ASSERT_TRUE(ReadPpm(folder / "eps.ppm", w, h, rgb));
        ASSERT_EQ(w, 12);
        ASSERT_EQ(h, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                const ColorRef p = GetImagePixel(image, x, y);
                const std::uint8_t* q = &rgb[(static_cast<std::size_t>(y) * 12 + x) * 3];
                EXPECT_NEAR(q[0], platform::RedOf(p), 1) << x << "," << y;
                EXPECT_NEAR(q[1], platform::GreenOf(p), 1) << x << "," << y;
                EXPECT_NEAR(q[2], platform::BlueOf(p), 1) << x << "," << y;
            }
    }
}

TEST(ImageFileOutsideTools, FilesWrittenByImageMagickLoad) {
    REQUIRE_TOOL("convert");
    TempFolder folder;
    // The 54 pixels can hold at most 54 different colours, so a palette of 256 entries loses
    // nothing. That is why the palette and GIF cases can demand an exact match.
    ImageDesc image = MakeImage(9, 6, 24);
    WritePpm(folder / "source.ppm", image);
    struct Case {
        std::vector<std::string> options;
        const char* target;
        int tolerance;
    } cases[] = {{{}, "a.bmp", 0},
                 {{}, "BMP3:b.bmp", 0},
                 {{"-type", "Palette", "-compress", "RLE"}, "BMP3:c.bmp", 0},
                 // Without an orientation the writer leaves the origin flag at the bottom but
                 // writes the top row first.
                 {{"-orient", "TopLeft"}, "a.tga", 0},
                 {{"-orient", "TopLeft", "-compress", "RLE"}, "b.tga", 0},
                 {{}, "a.pcx", 0},
                 {{"-type", "Palette"}, "b.pcx", 0},
                 {{}, "a.gif", 0},
                 {{}, "a.png", 0},
                 {{"-type", "Palette"}, "b.png", 0},
                 {{}, "a.tif", 0},
                 {{"-compress", "LZW", "-type", "Palette"}, "b.tif", 0},
                 {{"-quality", "95"}, "a.jpg", 12}};
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"convert", folder / "source.ppm"};
        // The options stand between the source and the target, so that convert applies them to the
        // picture it has read before writing it.
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::string target = c.target;
        // A format prefix has to stay in front of the whole path, so the folder is inserted behind
        // it. "BMP3:b.bmp" splits after the colon into "BMP3:" and "b.bmp" and becomes the prefix,
        // then the folder, then "b.bmp"; a target without a colon gets an empty prefix.
        const std::size_t colon = target.find(':');
        const std::string file = colon == std::string::npos ? target : target.substr(colon + 1);
        const std::string prefix = colon == std::string::npos ? "" : target.substr(0, colon + 1);
        argv.push_back(prefix + (folder / file));
        std::string output;
        ASSERT_EQ(RunTool(folder, argv, output), 0) << output;
        ImageDesc loaded;
        ASSERT_EQ(LoadImageFile(folder / file, loaded), kImageOk) << c.target;
        ASSERT_EQ(loaded.Width(), 9) << c.target;
        ASSERT_EQ(loaded.Height(), 6) << c.target;
        EXPECT_LE(MaxDifference(image, loaded), c.tolerance) << c.target;
    }
}

// ---------------------------------------------------------------------------------------------
// Information texts

TEST(ImageFileSummary, TextsOfEachKind) {
    TempFolder folder;
    ImageDesc colour = MakeImage(7, 5, 24);
    ImageDesc indexed = MakeImage(7, 5, 8);
    struct Case {
        std::string name;
        const ImageDesc* image;
        int option;
        std::string text;
    };
    // "%P" stands for the full path, which is known only at run time. Some numbers are derived:
    // the BMP image size 120 is 5 rows of 7 * 3 = 21 bytes, each padded to 24; the PCX line of 7
    // bytes is rounded up to 8; and byte order 4949 is the hexadecimal code of the letters II.
    const Case cases[] = {
        {"a.bmp", &colour, 9,
         "File name: %P\nImage width: 7, Image length: 5\nPlanes: 1\nBitCount: 24\nHeader size: 40\n"
         "Compression: 0, Image size: 120\nColors used: 0, Colors Important: 0"},
        {"a.tif", &colour, 4,
         "File name: %P\nImage width: 7, Image length: 5\nBits per sample: 8\nCompression: 8\n"
         "ByteOrder: 4949, Samples per pixel: 3\nPhoto interp: 2, Planar config: 1\nVictor bits per pixel: "
         "24\n"
         "Pages: 1\n\nClass: RGB"},
        {"b.tif", &indexed, 1,
         "File name: %P\nImage width: 7, Image length: 5\nBits per sample: 8\nCompression: 1\n"
         "ByteOrder: 4949, Samples per pixel: 1\nPhoto interp: 3, Planar config: 1\nVictor bits per pixel: "
         "8\n"
         "Pages: 1\n\nClass: Palette color"},
        {"a.png", &colour, 0,
         "File name: %P\nImage width: 7, Image length: 5\nImageId: 0\nColor type: 2, bit depth: 8, channels: "
         "3\n"
         "Interlace: 0\nVictor bits per pixel: 24"},
        {"a.gif", &indexed, 0,
         "File name: %P\nImage width: 7, Image length: 5\nBits per pixel: 8, Code size: 8\n"
         "Interlace flag: 0, GIF version: 87\nTransparent color: -1, Victor bits per pixel: 8"},
        {"a.tga", &colour, 7,
         "File name: %P\nImage width: 7, Image length: 5\nBits per sample: 24\nScreen origin: 1\nImage type: "
         "2\n"
         "Victor bits per pixel: 24"},
        {"a.pcx", &indexed, 0,
         "File name: %P\nImage width: 7, Image length: 5\nPlanes: 1\nBits per pixel: 8\nVersion: 5, Bytes "
         "per line: 8\n"
         "Palette interp: 1\nVictor bits per pixel: 8"},
        {"a.bif", &indexed, 0, "No information is available for %P"},
    };
    for (const Case& c : cases) {
        const std::string path = folder / c.name;
        ASSERT_EQ(SaveImageFile(path, *c.image, c.option), kImageOk) << c.name;
        std::string expected = c.text;
        // Replaces the first "%P" only, and needs one to be there: without it find returns npos
        // and replace throws.
        expected.replace(expected.find("%P"), 2, path);
        platform::ScriptedPrompter prompter;
        // Takes the message boxes for this one round, so the request count starts at zero for each
        // file and a second box would be noticed.
        platform::ScopedPrompter scoped(prompter);
        EXPECT_EQ(ShowImageFileSummary(nullptr, path), kImageOk) << c.name;
        ASSERT_EQ(prompter.Requests().size(), 1u) << c.name;
        EXPECT_EQ(prompter.Requests()[0].text, expected) << c.name;
        EXPECT_EQ(prompter.Requests()[0].caption, "File information");
    }
}

TEST(ImageFileSummary, JpegTextListsTheSamplingFactors) {
    TempFolder folder;
    const std::string path = folder / "a.jpg";
    ASSERT_EQ(SaveImageFile(path, MakeSmooth(16, 16, false), 75), kImageOk);
    std::string text;
    ASSERT_EQ(ImageFileSummaryText(path, text), kImageOk);
    // Each pair gives the horizontal and the vertical factor. Component 1 is sampled twice as
    // densely both ways as components 2 and 3, which is the usual halving of the colour channels.
    EXPECT_EQ(text,
              "File name: " + path +
                  "\nFile type: SOF0\nImage width: 16, Image length: 16\nComponents: 3\nSample precision: 8\n"
                  "Victor bits per pixel: 24\nSampling factors\n\tComp 1:  22\n\tComp 2:  11\n\tComp 3:  11");
    // Markers that end before a frame header: the type is unknown.
    WriteBytes(folder / "b.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    ASSERT_EQ(ImageFileSummaryText(folder / "b.jpg", text), kImageOk);
    EXPECT_NE(text.find("File type: Unknown\n"), std::string::npos);
}

TEST(ImageFileSummary, LongPathsAreNotCutShort) {
    TempFolder folder;
    std::string path = folder.Path();
    for (int level = 0; level < 12; ++level) {
        path += std::string(200, static_cast<char>('a' + level)) + "/";
        ASSERT_TRUE(fs::create_directory(path));
    }
    path += "long.bif";
    // Twelve levels of 200 letters and a slash give 2412 characters before the temporary folder
    // and the file name are counted. Each single name stays under the common limit of 255.
    ASSERT_GT(path.size(), 2400u);
    ASSERT_EQ(SaveImageFile(path, MakeImage(3, 2, 8), 0), kImageOk);
    std::string text;
    ASSERT_EQ(ImageFileSummaryText(path, text), kImageOk);
    EXPECT_EQ(text, "No information is available for " + path);
}

TEST(ImageFileSummary, FailuresShowNothing) {
    TempFolder folder;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    // The text for a ".bif" file consists of the path alone, yet the file must still be found to
    // exist before anything is shown.
    EXPECT_EQ(ShowImageFileSummary(nullptr, folder / "none.bif"), kImageCannotOpen);
    EXPECT_EQ(ShowImageFileSummary(nullptr, folder / "a.eps"), kImageUnknownEnding);
    EXPECT_NE(ShowImageFileSummary(nullptr, folder / "none.png"), kImageOk);
    WriteBytes(folder / "text.tif", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_NE(ShowImageFileSummary(nullptr, folder / "text.tif"), kImageOk);
    EXPECT_TRUE(prompter.Requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Damaged files

TEST(ImageFileDamage, CutAndDamagedFilesFailCleanly) {
    TempFolder folder;
    const char* endings[] = {".tif", ".pcx", ".gif", ".tga", ".bmp", ".jpg", ".bif", ".png"};
    for (const char* ending : endings) {
        for (int bits : {8, 24}) {
            SCOPED_TRACE(std::string(ending) + " " + std::to_string(bits));
            const std::string good = folder / (std::string("good") + ending);
            // Option 8 makes the TGA files run-length coded, so the sweep also cuts and damages
            // packed data there.
            ASSERT_EQ(SaveImageFile(good, MakeImage(7, 5, bits), 8), kImageOk);
            kelmu_test::SweepOptions options;
            options.mayReadFrom = 0; // only a file cut inside a trailer may still load, and then whole
            options.flipBytes = 64;
            kelmu_test::CutAndDamageSweep(
                [](const std::string& path) {
                    // The target starts as a valid 2 x 2 picture, so the outcome can tell three
                    // things apart: whether the load succeeded, whether the old picture was left
                    // alone, and whether the full 7 x 5 one arrived. A half-replaced image would
                    // match neither size.
                    ImageDesc image = MakeImage(2, 2, 8);
                    const bool ok = LoadImageFile(path, image) == kImageOk;
                    return kelmu_test::ReadOutcome{ok, image.Width() == 2 && image.Height() == 2,
                                                   image.Width() == 7 && image.Height() == 5};
                },
                good, options);
        }
    }
}

TEST(ImageFileDamage, HugeSizesInSmallFilesFail) {
    TempFolder folder;
    std::vector<std::uint8_t> bmp(14 + 40 + 16, 0);
    StoreLE16(&bmp[0], 19778);
    StoreLE32(&bmp[10], 54);
    StoreLE32(&bmp[14], 40);
    // At 60000 x 60000 pixels and 24 bits a row takes 180000 bytes and the picture 10.8 GB, more
    // than 32 bits can count, while only 16 bytes follow the headers. A size computed in 32 bits
    // would wrap to a smaller, believable number.
    StoreLE32(&bmp[18], 60000);
    StoreLE32(&bmp[22], 60000);
    StoreLE16(&bmp[26], 1);
    StoreLE16(&bmp[28], 24);
    WriteBytes(folder / "huge.bmp", bmp);

    std::vector<std::uint8_t> tga(18 + 16, 0);
    // Type 10 is run-length coded true colour, so the file length alone does not give the picture
    // size; 65535 x 65535 pixels at 3 bytes come to about 12.9 GB.
    tga[2] = 10;
    StoreLE16(&tga[12], 65535);
    StoreLE16(&tga[14], 65535);
    tga[16] = 24;
    WriteBytes(folder / "huge.tga", tga);

    std::vector<std::uint8_t> pcx(128 + 16, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    // PCX stores the last column and row, not the size. With the first ones at 0, 65534 means a
    // width and height of 65535.
    StoreLE16(&pcx[8], 65534);
    StoreLE16(&pcx[10], 65534);
    pcx[65] = 3;
    StoreLE16(&pcx[66], 65534);
    WriteBytes(folder / "huge.pcx", pcx);

    // The size 65535 x 65535 stands in both the screen and the image descriptor, so the two agree
    // and only the few bytes of data behind them give the file away.
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9',  'a',  0xff, 0xff, 0xff, 0xff, 0, 0, 0,   0x2C,
                                     0,   0,   0,   0,   0xff, 0xff, 0xff, 0xff, 0,    8,    2, 0, 0x3B};
    WriteBytes(folder / "huge.gif", gif);

    std::vector<std::uint8_t> bif = {'K', 'B', 'I', 'F'};
    bif.resize(16 + 8, 0);
    // A million pixels each way at 24 bits would need about 3 TB, against 8 bytes after the
    // 16-byte header.
    StoreLE32(&bif[4], 1000000);
    StoreLE32(&bif[8], 1000000);
    StoreLE16(&bif[12], 24);
    WriteBytes(folder / "huge.bif", bif);

    for (const char* name : {"huge.bmp", "huge.tga", "huge.pcx", "huge.gif", "huge.bif"}) {
        ImageDesc image;
        // The exact code matters: such a file is to be reported as badly formed, and the image
        // must be left without pixels.
        EXPECT_EQ(LoadImageFile(folder / name, image), kImageBadFormat) << name;
        EXPECT_FALSE(image.IsAllocated()) << name;
    }
}

namespace {

// The checksum PNG requires, computed bit by bit: the register starts with all bits set and is
// inverted at the end. Slow, but the chunks here are a few bytes long.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from zero gives a mask of all ones when the bit is set and zero
        // otherwise, so the polynomial is applied only after a one has been shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the highest byte first, the order PNG uses: 18000 is 0x4650 and becomes 00 00 46 50.
void PutBE32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int k = 3; k >= 0; --k)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// The length field counts the data only, while the checksum covers the type and the data but not
// the length; that is why start is taken after the length has been written. The type must have at
// least four characters.
void PngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, Crc32(&png[start], png.size() - start));
}

} // namespace

// Sizes under the absolute limit, in files far too small to hold their pixels even packed.
TEST(ImageFileDamage, PicturesTooLargeForTheirFileFail) {
    TempFolder folder;
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    PutBE32(header, 18000);
    PutBE32(header, 18000);
    // 8 bits per channel in true colour, so 18000 x 18000 pixels need 972 MB, while the data chunk
    // holds just the two bytes of a zlib header. The checksums are correct, so a refusal cannot
    // come from them.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", {0x78, 0x9c});
    PngChunk(png, "IEND", {});
    WriteBytes(folder / "large.png", png);

    // 0x30, 0x75 is 30000 with the low byte first, so the file claims 900 million pixels with a
    // two-byte data block.
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9',  'a',  0x30, 0x75, 0x30, 0x75, 0, 0, 0,   0x2C,
                                     0,   0,   0,   0,   0x30, 0x75, 0x30, 0x75, 0,    8,    2, 0, 0x3B};
    WriteBytes(folder / "large.gif", gif);

    // A grey 16000 x 16000 strip that the file does not hold.
    std::vector<std::uint8_t> tif = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                     {273, 4}, {277, 3}, {278, 4}, {279, 4}};
    // One value for each tag above, in the same order. The strip is said to start at byte 200 and
    // to hold 16000 * 16000 = 256000000 bytes, so the declarations agree with each other and only
    // the file length contradicts them.
    const std::uint32_t values[] = {16000, 16000, 8, 1, 1, 200, 1, 16000, 256000000};
    tif.resize(10);
    StoreLE16(&tif[8], 9);
    for (int k = 0; k < 9; ++k) {
        // An entry is tag, type, count and a four-byte value field. Type 3 is a 16-bit value,
        // which fills the first half of that field and leaves the rest zero; type 4 uses it whole.
        std::uint8_t entry[12] = {};
        StoreLE16(entry, tags[k][0]);
        StoreLE16(entry + 2, tags[k][1]);
        StoreLE32(entry + 4, 1);
        if (tags[k][1] == 3)
            StoreLE16(entry + 8, static_cast<std::uint16_t>(values[k]));
        else
            StoreLE32(entry + 8, values[k]);
        tif.insert(tif.end(), entry, entry + 12);
    }
    // The four zero bytes after the entries say that no further directory follows. Padding to 256
    // then puts the strip offset 200 inside the file, with 56 bytes behind it.
    tif.resize(tif.size() + 4, 0);
    tif.resize(256, 0);
    WriteBytes(folder / "large.tif", tif);

    for (const char* name : {"large.png", "large.gif", "large.tif"}) {
        ImageDesc image;
        EXPECT_EQ(LoadImageFile(folder / name, image), kImageBadFormat) << name;
        EXPECT_FALSE(image.IsAllocated()) << name;
    }
}

TEST(ImageFileDamage, VariantsThisKitCannotReadAreRefused) {
    TempFolder folder;
    ImageDesc image = MakeImage(7, 5, 8);
    ASSERT_EQ(SaveImageFile(folder / "two.pcx", image, 0), kImageOk);
    // Starting from a file the kit has just written and changing one byte keeps the rest valid, so
    // the result must be kImageUnsupported for the variant and not a complaint about damage.
    std::vector<std::uint8_t> pcx = ReadBytes(folder / "two.pcx");
    pcx[65] = 2; // two 8-bit planes
    WriteBytes(folder / "two.pcx", pcx);
    ImageDesc loaded;
    EXPECT_EQ(LoadImageFile(folder / "two.pcx", loaded), kImageUnsupported);

    // Option 7 writes the plain, not run-length coded form.
    ASSERT_EQ(SaveImageFile(folder / "mapped.tga", image, 7), kImageOk);
    std::vector<std::uint8_t> tga = ReadBytes(folder / "mapped.tga");
    tga[16] = 16; // 16-bit indices
    WriteBytes(folder / "mapped.tga", tga);
    EXPECT_EQ(LoadImageFile(folder / "mapped.tga", loaded), kImageUnsupported);
    EXPECT_FALSE(loaded.IsAllocated());
}

TEST(ImageFileDamage, MissingFiles) {
    TempFolder folder;
    for (const char* name : {"a.tif", "a.pcx", "a.gif", "a.tga", "a.bmp", "a.jpg", "a.bif", "a.png"}) {
        ImageDesc image;
        // Opening comes before any format check, so an absent file gives the same code for each of
        // these kinds.
        EXPECT_EQ(LoadImageFile(folder / name, image), kImageCannotOpen) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// The kit and the DIB conversions

TEST(ImageKit, AllocationForLoadFallsBackToAValidImage) {
    ImageDesc image;
    EXPECT_EQ(AllocImageForLoad(image, 7, 5, 24), kImageOk);
    EXPECT_EQ(image.Width(), 7);
    EXPECT_EQ(image.Height(), 5);
    // A size that is refused is reported, but the caller is still left with a usable 512 x 480
    // picture of 8 bits. Plain AllocImage behaves differently: the failed call with 16 bits below
    // frees the picture that was there.
    EXPECT_EQ(AllocImageForLoad(image, 0, 5, 24), kImageBadRange);
    EXPECT_EQ(image.Width(), 512);
    EXPECT_EQ(image.Height(), 480);
    EXPECT_EQ(image.BitsPerPixel(), 8);
    EXPECT_EQ(AllocImage(image, 4, 4, 16), kImageBadRange);
    EXPECT_FALSE(image.IsAllocated());
}

TEST(ImageKit, DescriptorFields) {
    ImageDesc image = MakeImage(5, 3, 8, true);
    // Rows are padded to a multiple of four bytes, so 5 pixels of one byte take 8. The end
    // positions are inclusive, hence 4 and 2 for a 5 x 3 picture.
    EXPECT_EQ(image.bufferWidth, 8);
    EXPECT_EQ(image.paletteColors, 256);
    EXPECT_EQ(image.imageType & 1, 1);
    EXPECT_EQ(image.endX, 4);
    EXPECT_EQ(image.endY, 2);
    EXPECT_EQ(image.bitmapHeader, image.dib->Header());
    EXPECT_EQ(image.pixels, DibBits(image.dib->Header()));
    ImageDesc moved = std::move(image);
    // The pixel pointer refers into the DIB the image owns, so after a move it must still match
    // the DIB that came along.
    EXPECT_EQ(moved.pixels, DibBits(moved.dib->Header()));
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    const std::string text = ShowImageDescriptor(nullptr, moved);
    EXPECT_NE(text.find("\nBuffer width: 8\nStart X: 0, start Y: 0, end X: 4, end Y: 2\nImage width: 5\n"
                        "Image length: 3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("palette colors: 256\nBits per pixel: 8\nImage type: 1 (grayscale)\n"),
              std::string::npos);
    ASSERT_EQ(prompter.Requests().size(), 1u);
    EXPECT_EQ(prompter.Requests()[0].caption, "Image descriptor");
    EXPECT_NE(ShowImageDescriptor(nullptr, MakeImage(2, 2, 24)).find("(not grayscale)"), std::string::npos);
}

TEST(ImageKit, ResizeToTheCurrentSizeTouchesNothing) {
    ImageDesc image = MakeImage(6, 4, 24);
    const std::uint8_t* pixels = image.pixels;
    EXPECT_EQ(ResizeImage(image, 6, 4), 1);
    // An unchanged pointer shows that resizing to the same size did not allocate new pixels.
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_EQ(ResizeImage(image, 3, 2), 1);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    // Each pixel is the mean of a 2 x 2 block.
    EXPECT_EQ(GetImagePixel(image, 1, 0), platform::Rgb(75, 25, 60));
    // A zero width is refused with 0 and the 3 x 2 picture stays as it was.
    EXPECT_EQ(ResizeImage(image, 0, 2), 0);
    EXPECT_EQ(image.Width(), 3);
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    ImageDesc empty;
    EXPECT_EQ(ResizeImage(empty, 4, 4), 0);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Error at calling resizeimage.",
                                                          "Error at calling LvicResizeImage."}));
}

TEST(ImageKit, CropPadCopyAndArea) {
    ImageDesc image = MakeImage(7, 5, 24);
    ImageDesc crop = CropImage(image, 2, 1, 3, 2);
    ASSERT_EQ(crop.Width(), 3);
    // The arguments are the left column, top row, width and height, so crop pixel (2, 1) is source
    // pixel (2 + 2, 1 + 1).
    EXPECT_EQ(GetImagePixel(crop, 0, 0), GetImagePixel(image, 2, 1));
    EXPECT_EQ(GetImagePixel(crop, 2, 1), GetImagePixel(image, 4, 2));

    ImageDesc padded = PadImage(image, 2, 1, 3, 2, 7, 1);
    ASSERT_EQ(padded.Width(), 7);
    ASSERT_EQ(padded.Height(), 2);
    // The 3 columns cut out are centred in a width of 7, which leaves (7 - 3) / 2 = 2 white
    // columns on either side: column 2 is the first of the picture and column 6 is white again.
    EXPECT_EQ(GetImagePixel(padded, 0, 0), platform::kWhite);
    EXPECT_EQ(GetImagePixel(padded, 2, 0), GetImagePixel(image, 2, 1));
    EXPECT_EQ(GetImagePixel(padded, 6, 1), platform::kWhite);

    ImageDesc copy = CopyImageDesc(image);
    EXPECT_EQ(copy.dib->bytes, image.dib->bytes);
    EXPECT_NE(copy.pixels, image.pixels);

    // The area includes both ends: columns 1 to 3 and rows 2 to 4 give 3 x 3 pixels. An end column
    // of 7 lies past the last column, 6, and yields no DIB at all.
    image.startX = 1;
    image.startY = 2;
    image.endX = 3;
    image.endY = 4;
    DibHandle area = ImageAreaToDib(image);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(DibWidth(area.get()), 3);
    EXPECT_EQ(DibHeight(area.get()), 3);
    image.endX = 7;
    EXPECT_EQ(ImageAreaToDib(image), nullptr);
}

TEST(ImageKit, UndoKeepsACopyAndTheAreas) {
    ImageUndo undo;
    ImageDesc image = MakeImage(4, 4, 8);
    EXPECT_EQ(RestoreImageUndo(undo, image), kImageUndoEmpty);
    image.startX = 1;
    image.endX = 2;
    ASSERT_EQ(SaveImageUndo(undo, image), kImageOk);
    EXPECT_TRUE(undo.full);
    SetImagePixel(image, 0, 0, platform::Rgb(0, 0, 0));
    image.startX = 0;
    // Taken before the restore, so that the comparison does not depend on what the undo buffer
    // still holds afterwards.
    const std::vector<std::uint8_t> saved = undo.copy.dib->bytes;
    ASSERT_EQ(RestoreImageUndo(undo, image), kImageOk);
    EXPECT_EQ(image.dib->bytes, saved);
    EXPECT_EQ(image.startX, 1);
    EXPECT_EQ(image.endX, 2);
}

TEST(ImageKit, DibConversions) {
    TempFolder folder;
    ImageDesc image = MakeImage(7, 5, 4);
    DibHandle dib = ImageToDib(image);
    ASSERT_NE(dib, nullptr);
    ImageDesc back = DibToImageDesc(dib.get());
    EXPECT_EQ(MaxDifference(image, back), 0);
    // These DIB functions answer 1 for success and 0 for failure, the reverse of the image codes,
    // where kImageOk is the good result.
    EXPECT_EQ(SaveDibAsImageFile(folder / "d.png", dib.get(), 0), 1);
    DibHandle loaded = LoadImageFileAsDib(folder / "d.png");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(DibWidth(loaded.get()), 7);
    EXPECT_EQ(SaveDibAsImageFile(folder / "e.png", nullptr, 0), 0);
    // A save that failed is reported: an unknown ending, a folder in the way of the file.
    EXPECT_EQ(SaveDibAsImageFile(folder / "e.xyz", dib.get(), 0), 0);
    std::filesystem::create_directory(folder / "taken.png");
    EXPECT_EQ(SaveDibAsImageFile(folder / "taken.png", dib.get(), 0), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.png"));
    EXPECT_EQ(LoadImageFileAsDib(folder / "none.png"), nullptr);
    EXPECT_FALSE(DibToImageDesc(nullptr).IsAllocated());

    // A core-header DIB becomes an info-header kit image.
    PackedDib core;
    // A 12-byte core header, two palette entries of three bytes, and one row padded to four bytes.
    // Core headers store width, height, planes and bits as 16-bit fields from byte 4 on.
    core.bytes.assign(12 + 6 + 4, 0);
    StoreLE32(core.Header(), 12);
    StoreLE16(core.Header() + 4, 2);
    StoreLE16(core.Header() + 6, 1);
    StoreLE16(core.Header() + 8, 1);
    StoreLE16(core.Header() + 10, 1);
    // Bytes 15 to 17 are the second palette entry, made white; the first stays black. In a 1-bit
    // row the highest bit is the leftmost pixel, so 0x40 in the pixel byte sets pixel 1 only.
    core.bytes[12 + 3] = core.bytes[12 + 4] = core.bytes[12 + 5] = 255;
    core.bytes[18] = 0x40; // second pixel set
    ImageDesc fromCore = DibToImageDesc(&core);
    ASSERT_TRUE(fromCore.IsAllocated());
    EXPECT_EQ(DibHeaderSize(fromCore.bitmapHeader), 40u);
    EXPECT_EQ(GetImagePixel(fromCore, 0, 0), platform::kBlack);
    EXPECT_EQ(GetImagePixel(fromCore, 1, 0), platform::kWhite);
}

TEST(ImageKit, DrawingAndGeoLoading) {
    TempFolder folder;
    ImageDesc image = MakeImage(7, 5, 24);
    platform::RecordingDC dc;
    // The result equals the picture's 5 rows, not the 50 rows of the target rectangle; an image
    // without pixels gives 0.
    EXPECT_EQ(DrawImageDesc(dc, platform::Rect{0, 0, 70, 50}, image), 5);
    EXPECT_EQ(dc.Count(platform::RecordKind::StretchImage), 1);
    EXPECT_EQ(DrawImageDesc(dc, platform::Rect{0, 0, 70, 50}, ImageDesc{}), 0);
    ASSERT_EQ(SaveImageFile(folder / "geo.png", image, 0), kImageOk);
    // Clears the earlier drawing, so that the count and the rectangle below belong to
    // DrawImageFile alone.
    dc.Clear();
    DrawImageFile(dc, folder / "geo.png", platform::Rect{1, 2, 3, 4});
    ASSERT_EQ(dc.Count(platform::RecordKind::StretchImage), 1);
    EXPECT_EQ(dc.OfKind(platform::RecordKind::StretchImage)[0]->rect, (platform::Rect{1, 2, 3, 4}));

    char title[128] = "x";
    double west = 1, east = 1, south = 1, north = 1;
    DibHandle dib = LoadGeoImageFile(folder / "geo.png", title, west, east, south, north);
    ASSERT_NE(dib, nullptr);
    // The picture loads even without a header file beside it; the title then carries this message
    // and the four bounds, which started at 1, are set to zero.
    EXPECT_STREQ(title, "Head File not found");
    EXPECT_EQ(west + east + south + north, 0.0);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the load. The numbers are in the order west, north, east, south, which differs from
    // the order of the parameters.
    std::ofstream(folder / "geo.hdr") << "Test area\n1.5 4.5 2.5 3.5\n";
    ImageDesc desc = LoadGeoImageDesc(folder / "geo.png", title, west, east, south, north);
    EXPECT_TRUE(desc.IsAllocated());
    EXPECT_STREQ(title, "Test area");
    EXPECT_DOUBLE_EQ(west, 1.5);
    EXPECT_DOUBLE_EQ(north, 4.5);
    EXPECT_DOUBLE_EQ(east, 2.5);
    EXPECT_DOUBLE_EQ(south, 3.5);
    EXPECT_TRUE(LoadImageDesc(folder / "geo.png").IsAllocated());
    EXPECT_FALSE(LoadImageDesc(folder / "none.png").IsAllocated());
}

TEST(ImageKit, ScanToByte) {
    const std::uint8_t bytes[] = {5, 7, 9, 0xFF};
    // Each result is the place, counted from 1, of the first byte larger than the value. A byte
    // equal to it is passed over, so 5 gives 2 and not 1; the closing 0xFF gives the search for 9
    // its stop.
    EXPECT_EQ(ScanToByte(bytes, 5), 2);
    EXPECT_EQ(ScanToByte(bytes, 9), 4);
    EXPECT_EQ(ScanToByte(bytes, 3), 1);
}

// ---------------------------------------------------------------------------------------------
// The HTML image browser

namespace {

class RecordingView : public ImageBrowserView {
public:
    void Navigate(const std::string& path) override { log.push_back("go " + path); }
    void SendCommand(int id) override { log.push_back("command " + std::to_string(id)); }
    // Both calls write to the same list, so a test can check how page changes and commands follow
    // each other, not just how often they occur.
    std::vector<std::string> log;
};

} // namespace

TEST(ImageBrowser, ThumbnailsAndPages) {
    TempFolder folder;
    ASSERT_EQ(SaveImageFile(folder / "wide.bmp", MakeImage(640, 480, 24), 9), kImageOk);
    ASSERT_EQ(SaveImageFile(folder / "tall.png", MakeImage(480, 640, 8, true), 0), kImageOk);
    std::ofstream(folder / "notes.txt") << "not an image\n";
    RecordingView view;
    // Counts the two pictures; the text file is passed over.
    EXPECT_EQ(WriteImageIndexHtml(folder.Path(), "s_", 160, 120, false, true, &view), 2);
    ImageDesc thumbnail;
    ASSERT_EQ(LoadImageFile(folder / "s_wide.bmp", thumbnail), kImageOk);
    EXPECT_EQ(thumbnail.Width(), 160);
    EXPECT_EQ(thumbnail.Height(), 120);
    ASSERT_EQ(LoadImageFile(folder / "s_tall.png", thumbnail), kImageOk);
    // The picture is fitted into 160 x 120 with its proportions kept. Here the height decides: 120
    // / 640 applied to 480 gives a width of 90. The 640 x 480 picture fills the box exactly.
    EXPECT_EQ(thumbnail.Width(), 90);
    EXPECT_EQ(thumbnail.Height(), 120);
    // The files are visited by name, tall before wide, although wide was saved first, and each
    // picture is shown before its thumbnail.
    EXPECT_EQ(view.log, (std::vector<std::string>{"go " + (folder / "tall.png"), "command 15",
                                                  "go " + (folder / "s_tall.png"), "command 15",
                                                  "go " + (folder / "wide.bmp"), "command 15",
                                                  "go " + (folder / "s_wide.bmp"), "command 15"}));

    EXPECT_EQ(ReadText(folder / "Index.htm"),
              "<HTML>\r\n<HEAD>\r\n<TITLE>Melto</TITLE>\r\n</HEAD>\r\n<FRAMESET COLS=240,*>\r\n"
              "  <FRAME NAME=menu SRC=Menu.htm SCROLLING=AUTO>\r\n  <FRAMESET ROWS=90%,*>\r\n"
              "    <FRAME NAME=\"frm_img\" SCROLLING=AUTO>\r\n    <FRAME NAME=\"frm_txt\" SCROLLING=AUTO>\r\n"
              "  </FRAMESET>\r\n</FRAMESET>\r\n</HTML>\r\n");
    const std::string menu = ReadText(folder / "Menu.htm");
    EXPECT_EQ(
        menu.rfind("<HTML>\r\n<HEAD>\r\n<TITLE>Menu</TITLE>\r\n<script language=\"JavaScript1.2\">\r\n", 0),
        0u);
    EXPECT_NE(menu.find("var ldFile=\"\"; \r\n"), std::string::npos);
    EXPECT_NE(menu.find("      <OPTION VALUE=\"200\">240\r\n"), std::string::npos);
    const std::string table = "<TABLE BORDER=0 ALIGN=CENTER CELLPADDING=0 CELLSPACING=1>\r\n";
    // The cell shows the thumbnail by its full path, but hands the script the bare name of the
    // original picture.
    const std::string cells =
        " <TR>\r\n  <TD><image src=" + (folder / "s_tall.png") +
        " onMouseDown=loadImg(\"tall.png\")></TD>\r\n  <TD><image src=" + (folder / "s_wide.bmp") +
        " onMouseDown=loadImg(\"wide.bmp\")></TD>\r\n </TR>\r\n</BODY>\r\n</HTML>\r\n";
    ASSERT_GE(menu.size(), table.size() + cells.size());
    // Comparing the end of the page also proves that the rows follow the table tag at once and
    // that nothing comes after them.
    EXPECT_EQ(menu.substr(menu.size() - table.size() - cells.size()), table + cells);

    // A second run skips the thumbnails it made.
    EXPECT_EQ(WriteImageIndexHtml(folder.Path(), "s_", 160, 120, false, false), 2);
    EXPECT_FALSE(fs::exists(folder / "s_s_wide.bmp"));
}

TEST(ImageBrowser, PercentSizesAndHalfRows) {
    TempFolder folder;
    ASSERT_EQ(SaveImageFile(folder / "one.tga", MakeImage(40, 20, 24), 7), kImageOk);
    // With the percent flag set the two numbers scale each side by itself: 25 % of 40 and 50 % of
    // 20 both give 10, so the proportions may change.
    EXPECT_EQ(WriteImageIndexHtml(folder.Path(), "s_", 25, 50, true, true), 1);
    ImageDesc thumbnail;
    ASSERT_EQ(LoadImageFile(folder / "s_one.tga", thumbnail), kImageOk);
    EXPECT_EQ(thumbnail.Width(), 10);
    EXPECT_EQ(thumbnail.Height(), 10);
    const std::string menu = ReadText(folder / "Menu.htm");
    // A row has two cells, and an odd number of pictures leaves the last one to be filled with a
    // blank cell.
    const std::string end =
        "onMouseDown=loadImg(\"one.tga\")></TD>\r\n  <TD> </TD>\r\n </TR>\r\n</BODY>\r\n</HTML>\r\n";
    ASSERT_GE(menu.size(), end.size());
    EXPECT_EQ(menu.substr(menu.size() - end.size()), end);
    EXPECT_EQ(WriteImageIndexHtml(folder / "missing/", "s_", 25, 50, true, true), 0);
}

TEST(ImageBrowser, FileNamesAreEscapedInTheMarkupAndScript) {
    TempFolder folder;
    const std::string name = "a\"b<c>&'d e.bmp";
    ASSERT_EQ(SaveImageFile(folder / name, MakeImage(8, 8, 24), 9), kImageOk);
    ASSERT_EQ(WriteImageIndexHtml(folder.Path(), "s_", 4, 4, false, true), 1);
    const std::string menu = ReadText(folder / "Menu.htm");
    // The name is escaped in two ways. In the image address special characters become percent
    // codes. In the script argument it is first escaped as HTML and the special characters of that
    // result then as hexadecimal codes: a quote becomes &quot; and ends as \x26quot\x3B.
    const std::string cell =
        "  <TD><image src=" + folder.Path() + "s_a%22b%3Cc%3E%26%27d%20e.bmp onMouseDown=loadImg(\"" +
        "a\\x26quot\\x3Bb\\x26lt\\x3Bc\\x26gt\\x3B\\x26amp\\x3B\\x26\\x2339\\x3Bd\\x20e.bmp" +
        "\")></TD>\r\n";
    EXPECT_NE(menu.find(cell), std::string::npos) << menu.substr(menu.find("<TABLE"));
    EXPECT_EQ(menu.find(name), std::string::npos);
    EXPECT_EQ(menu.find("<c>"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Files of an outside writer (tests/data/image/README)

TEST(ImageFileFixtures, OutsideFilesLoadWithTheirPixels) {
    const ImageDesc expected = MakeImage(9, 6, 24);
    struct Case {
        const char* name;
        int tolerance;
    } cases[] = {{"outside_rgb24.bmp", 0},
                 {"outside_rle8.bmp", 0},
                 {"outside_bitfields32.bmp", 0},
                 {"outside_rle24.tga", 0},
                 {"outside_palette.pcx", 0},
                 {"outside_rgb.pcx", 0},
                 {"outside.gif", 0},
                 {"outside_interlaced.gif", 0},
                 {"outside_palette.png", 0},
                 {"outside_interlaced.png", 0},
                 {"outside_lzw_palette.tif", 0},
                 {"outside_deflate_rgb.tif", 0},
                 {"outside_q95.jpg", 16}};
    for (const Case& c : cases) {
        ImageDesc image;
        ASSERT_EQ(LoadImageFile(std::string(KELMU_TEST_DATA) + "/image/" + c.name, image), kImageOk)
            << c.name;
        ASSERT_EQ(image.Width(), 9) << c.name;
        ASSERT_EQ(image.Height(), 6) << c.name;
        EXPECT_LE(MaxDifference(expected, image), c.tolerance) << c.name;
    }
    // Makes sure the two interlaced samples really carry the interlace flag; otherwise the exact
    // match above would say nothing about putting the rows back in order.
    GifFileInfo gif;
    ASSERT_EQ(ReadGifInfo(std::string(KELMU_TEST_DATA) + "/image/outside_interlaced.gif", gif), kImageOk);
    EXPECT_EQ(gif.interlace, 1);
    PngFileInfo png;
    ASSERT_EQ(ReadPngInfo(std::string(KELMU_TEST_DATA) + "/image/outside_interlaced.png", png), kImageOk);
    EXPECT_EQ(png.interlace, 1);
}

TEST(ImageFileFixtures, OutsideBmpsAsBlocks) {
    const ImageDesc expected = MakeImage(9, 6, 24);
    const std::string folder = std::string(KELMU_TEST_DATA) + "/image/";
    for (const char* name : {"outside_rgb24.bmp", "outside_rle8.bmp"}) {
        DibHandle dib;
        ASSERT_EQ(DibReadFile(dib, folder + name), 1) << name;
        EXPECT_EQ(MaxDifference(expected, DibToImageDesc(dib.get())), 0) << name;
    }
    DibHandle dib;
    // DibReadFile does not accept this bit-field file, while LoadImageAsDib reads it with the
    // correct pixels. The test keeps that difference between the two.
    EXPECT_EQ(DibReadFile(dib, folder + "outside_bitfields32.bmp"), 0);
    ASSERT_EQ(LoadImageAsDib(dib, folder + "outside_bitfields32.bmp"), 1);
    EXPECT_EQ(MaxDifference(expected, DibToImageDesc(dib.get())), 0);
}

TEST(ImageKit, RunLengthAndTopDownDibsConvert) {
    // A 4 x 2 RLE4 DIB: bottom row a run of 1, 2, 1, 2; top row 3, 4, 5 in absolute mode, then 6.
    const std::vector<std::uint8_t> stream = {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 1, 0x60, 0, 1};
    // The stream reads as follows: 4, 0x12 is four pixels alternating 1 and 2; 0, 0 ends the row;
    // 0, 3 announces three literal pixels, packed as 0x34, 0x50; 1, 0x60 is a single 6; 0, 1 ends
    // the picture.
    PackedDib rle;
    rle.bytes.assign(40 + 64, 0);
    DibInitHeader(rle.Header(), 4, 2, 4);
    // Compression 2 is RLE4, and the next field gives the length of the packed data, which a
    // reader cannot derive from width and height.
    StoreLE32(rle.Header() + 16, 2);
    StoreLE32(rle.Header() + 20, static_cast<std::uint32_t>(stream.size()));
    // A grey table in steps of 17, so index 15 reaches exactly 255 and an expected colour is
    // simply 17 times its index.
    for (int i = 0; i < 16; ++i)
        rle.bytes[40 + 4 * i] = rle.bytes[40 + 4 * i + 1] = rle.bytes[40 + 4 * i + 2] =
            static_cast<std::uint8_t>(17 * i);
    rle.bytes.insert(rle.bytes.end(), stream.begin(), stream.end());
    ASSERT_TRUE(DibIsWellFormed(&rle));
    ImageDesc image = DibToImageDesc(&rle);
    ASSERT_TRUE(image.IsAllocated());
    const int top[4] = {3, 4, 5, 6}, bottom[4] = {1, 2, 1, 2};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(GetImagePixel(image, x, 0), platform::Rgb(17 * top[x], 17 * top[x], 17 * top[x])) << x;
        EXPECT_EQ(GetImagePixel(image, x, 1), platform::Rgb(17 * bottom[x], 17 * bottom[x], 17 * bottom[x]))
            << x;
    }
    // An absolute run that leaves the stream is damage.
    PackedDib cut = rle;
    // Seven of the twelve bytes remain, ending after 0x34, so the three literal pixels need two
    // bytes and find one. The size field is lowered as well, so the header still agrees with the
    // data and the fault lies only in the stream.
    cut.bytes.resize(cut.bytes.size() - 5);
    StoreLE32(cut.Header() + 20, static_cast<std::uint32_t>(stream.size() - 5));
    EXPECT_FALSE(DibToImageDesc(&cut).IsAllocated());

    // Rows stored top first (negative height).
    DibHandle topDown = DibCreate(2, 2, 24);
    StoreLE32(topDown->Header() + 8, static_cast<std::uint32_t>(-2));
    std::uint8_t* rows = DibBits(topDown->Header());
    // Bytes run blue, green, red, so the third is red. With a negative height the first row in
    // memory is the top one, and the red pixel must appear at (0, 0) instead of in the bottom row.
    rows[2] = 255; // first row in memory, first pixel: red
    ImageDesc flipped = DibToImageDesc(topDown.get());
    ASSERT_TRUE(flipped.IsAllocated());
    EXPECT_EQ(flipped.Height(), 2);
    EXPECT_EQ(GetImagePixel(flipped, 0, 0), platform::Rgb(255, 0, 0));
    EXPECT_EQ(GetImagePixel(flipped, 0, 1), platform::kBlack);
}

TEST(ImageFileFixtures, CutAndDamagedOutsideFilesFailCleanly) {
    TempFolder folder;
    for (const auto& entry : fs::directory_iterator(std::string(KELMU_TEST_DATA) + "/image")) {
        const std::string name = entry.path().filename().string();
        // The limit of 10 rows leaves out names without a known ending as well as the save-only
        // kind.
        if (ImageFormatRow(name, 10) < 0)
            continue;
        const std::vector<std::uint8_t> bytes = ReadBytes(entry.path().string());
        // The ending is kept, because it alone decides which loader reads the damaged copy.
        const std::string path = folder / ("damaged" + entry.path().extension().string());
        // Tries each length from zero up to one byte short of the whole file. A cut file may still
        // load, but only at the full 9 x 6 size.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            WriteBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n));
            ImageDesc image;
            if (LoadImageFile(path, image) == kImageOk) {
                EXPECT_EQ(image.Width(), 9) << name << " cut at " << n;
                EXPECT_EQ(image.Height(), 6) << name << " cut at " << n;
            }
        }
        // Every header byte, then every seventh byte, set to 0xFF: any result but a crash.
        for (std::size_t at = 0; at < bytes.size(); at += at < 64 ? 1 : 7) {
            std::vector<std::uint8_t> bad = bytes;
            bad[at] = 0xFF;
            WriteBytes(path, bad);
            ImageDesc image;
            if (LoadImageFile(path, image) == kImageOk) {
                EXPECT_GT(image.Width(), 0) << name << " damaged at " << at;
            }
            std::string text;
            // The result is deliberately not checked; reading the information from a damaged file
            // merely has to come back.
            ImageFileSummaryText(path, text);
        }
    }
}

// An 8-bit RLE file of about a kilobyte declaring 14847 x 65542 pixels: nothing its runs could fill.
// It is refused before the 973 MB picture is made.
TEST(ImageFileDamage, RunLengthBmpFarLargerThanItsRuns) {
    TempFolder folder;
    std::vector<std::uint8_t> b(14 + 40 + 256 * 4 + 177, 0);
    b[0] = 'B';
    b[1] = 'M';
    StoreLE32(b.data() + 2, static_cast<std::uint32_t>(b.size()));
    StoreLE32(b.data() + 10, 14 + 40 + 256 * 4);
    StoreLE32(b.data() + 14, 40);
    StoreLE32(b.data() + 18, 14847);
    StoreLE32(b.data() + 22, 65542);
    b[26] = 1;  // planes
    b[28] = 8;  // bits
    b[30] = 1;  // RLE8
    // The 177 data bytes hold 88 pairs and one odd byte, which the bound leaves at zero. Together
    // the runs cover 88 * 255 = 22440 pixels, against about 973 million declared.
    for (std::size_t i = 14 + 40 + 256 * 4; i + 1 < b.size(); i += 2)
        b[i] = 255, b[i + 1] = 7; // runs of 255 pixels
    const std::string path = folder / "huge.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    ImageDesc image;
    EXPECT_NE(LoadImageFile(path, image), kImageOk);
    EXPECT_FALSE(image.IsAllocated());
}
