// The base plot view, offscreen at 96 dpi: the page and its extent, the shared plot font, update
// hints, the cached page picture against direct drawing, printing to a PDF file and the preview,
// export as a picture file, Copy as DIB, and a surface that cannot make a bitmap.

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/wave_frame.h"
#include "app/waves_view.h"
#include "gui/qt_printers.h"
#include "platform/clipboard.h"
#include "platform/command.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/qt/file_dialogs_qt.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/qpainter_dc.h"
#include "plot/packed_dib.h"
#include "plot/plot_font.h"
#include "plot/ui/qz_view.h"
#include "resources/ids.h"
#include "support/support.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace platform;
using kelmu_test::ReadText;
using kelmu_test::TempFolder;

namespace {

// Walks PATH folder by folder, skipping empty entries, and stops at the first one that holds an
// executable of that name. An unset PATH reads as an empty list, so the tool counts as missing.
bool ToolAvailable(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs an outside tool; its exit status (-1 when it could not run), its output in output.
int RunTool(const TempFolder& folder, const std::vector<std::string>& argv, std::string& output) {
    // The log lands in the caller's own folder and stays there, so a test that counts the files in
    // that folder must count it too.
    const std::string log = folder / "tool-output.txt";
    int status = -1;
    // When the tool cannot be run, output keeps what the caller had in it; a failure message that
    // prints it may therefore be empty.
    if (RunRedirected(argv, "/dev/null", log, &status) != 0)
        return -1;
    output = ReadText(log);
    return status;
}

// A plot of lines, a filled box and a text label, counting its drawings.
class TestPlotView : public QZ_View {
public:
    // While this constructor runs, overrides of a derived class are not in force yet. The initial
    // update of a NoBitmapView or GrowingView therefore still uses the functions known at this
    // level.
    TestPlotView() {
        m_hintMask = 0x1;
        // The commands the plot views give their users.
        Map().On(33280, [this] { SaveToGraphicFile(std::string()); });
        Map().On(33040, [this] { CopyDib(); });
        resize(400, 300);
        show();
        OnInitialUpdate();
    }
    // Coordinates are page units with y pointing up, so going down the page subtracts. With the
    // default margins (1000, -1000) and page 16180 x 10000 the diagonal runs from (1000, -1000) to
    // (17180, -11000). Tests compare pixels, text and counts that come from these shapes, so
    // moving one changes their expectations.
    void Draw(DC& dc) override {
        ++draws;
        // Adds one for a printing surface and nothing for a screen or picture surface.
        printed += dc.IsPrinting();
        dc.SetBkMode(BackgroundMode::Transparent);
        dc.MoveTo(m_marginX, m_marginY);
        dc.LineTo(m_marginX + m_page.cx, m_marginY - m_page.cy);
        dc.Rectangle(m_marginX, m_marginY, m_marginX + 3000, m_marginY - 2000);
        dc.FillSolidRect(Rect{5000, -3000, 7000, -5000}, Rgb(200, 30, 30));
        dc.TextOut(m_marginX, m_marginY - 6000, label);
        // Records the font height in force on this surface, in its logical units; the tests read
        // back() to see how the latest drawing was scaled.
        fontHeights.push_back(dc.GetFont().height);
    }
    int draws = 0;
    int printed = 0;
    std::string label = "FIRSTLABEL";
    std::vector<int> fontHeights;
};

// A window surface whose memory bitmaps cannot be made (its pixel is made before the surface).
struct OnePixel {
    QImage image{1, 1, QImage::Format_RGB32};
};
// Bases are built in the order listed and destroyed in reverse. The image thus exists when its
// address goes to QPainterDC, and outlives the surface that paints on it.
class NoBitmapDC : private OnePixel, public QPainterDC {
public:
    NoBitmapDC() : QPainterDC(&image, 96, false) {}
    std::unique_ptr<DC> CreateCompatibleDC(int, int) override { return nullptr; }
};

// The view gets its client surface from here, so building the page bitmap fails, while painting
// straight to the window goes on working.
class NoBitmapView : public TestPlotView {
protected:
    std::unique_ptr<DC> CreateClientDC() override { return std::make_unique<NoBitmapDC>(); }
};

// Each scoped member is built from the double declared just before it. Members are destroyed in
// reverse order, so a scope ends before the double it refers to; keep the pairs in this order.
class QzViewTest : public ::testing::Test {
protected:
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    RecordingClipboard clipboard_;
    ScopedClipboard scopedClipboard_{clipboard_};
};

// A text shorter than n comes back whole, so a truncated file shows as a failed comparison and not
// as an exception.
std::string FileHead(const std::string& path, std::size_t n) {
    return ReadText(path).substr(0, n);
}

} // namespace

TEST_F(QzViewTest, ConstructionGivesTheDefaultPageAndResetsThePlotFont) {
    // PlotFont is shared by the whole program. It is set to values the defaults never have, so
    // that the reset by the constructor can be seen.
    PlotFont.height = -30;
    PlotFont.faceName = "Chosen";
    QZ_View view;
    EXPECT_EQ(view.m_hintMask, 0);
    EXPECT_EQ(view.m_marginX, 1000);
    EXPECT_EQ(view.m_marginY, -1000);
    EXPECT_EQ(view.m_page, (Size{16180, 10000}));
    // The extent is the page plus 7000 units each way: 16180 + 7000 = 23180 and 10000 + 7000 =
    // 17000.
    EXPECT_EQ(view.m_extent, (Size{23180, 17000}));
    EXPECT_EQ(view.m_screenDib, nullptr);
    EXPECT_GT(view.m_delayTicks, 0);
    // A font chosen before is gone once a new plot view is made.
    EXPECT_EQ(PlotFont, DefaultPlotFont(QGuiApplication::primaryScreen()->geometry().width()));
    EXPECT_FALSE(view.HasScrollSizes());
}

// The steps lie just above 1000 and 2000 pixels: a width of exactly 1000 still gives -8 and 1001
// gives -10. The cases sit on both sides of each step.
TEST(PlotFontTest, HeightFollowsTheScreenWidth) {
    const struct {
        int width;
        int height;
    } cases[] = {{800, -8}, {1000, -8}, {1001, -10}, {2000, -10}, {2001, -12}, {3840, -12}};
    for (const auto& c : cases) {
        const Font f = DefaultPlotFont(c.width);
        EXPECT_EQ(f.height, c.height) << c.width;
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.weight, 400);
        EXPECT_EQ(f.charSet, 1);
        EXPECT_EQ(f.outPrecision, 5);
        EXPECT_EQ(f.faceName, "Times New Roman");
    }
}

TEST_F(QzViewTest, SetPageSizeClampsThePageAndTheExtent) {
    // Both sides of the page are raised to at least 4000, the width is held to 80000 and the
    // height to 120000. The extent adds 7000 and has its own limits, 32000 x 45000. A height of
    // 200000 becomes 120000, and its extent 127000 is cut to 45000; the width of 10000 passes
    // unchanged and gives 17000.
    const struct {
        int width, height;
        Size page, extent;
    } cases[] = {
        {100000, 2000, {80000, 4000}, {32000, 11000}},
        {10000, 200000, {10000, 120000}, {17000, 45000}},
        {16180, 10000, {16180, 10000}, {23180, 17000}},
        {0, -5, {4000, 4000}, {11000, 11000}},
    };
    for (const auto& c : cases) {
        QZ_View view;
        view.SetPageSize(c.width, c.height);
        EXPECT_EQ(view.m_page, c.page) << c.width << "x" << c.height;
        EXPECT_EQ(view.m_extent, c.extent) << c.width << "x" << c.height;
        EXPECT_TRUE(view.HasScrollSizes());
        EXPECT_EQ(view.GetTotalSize(), c.extent);
    }
}

TEST_F(QzViewTest, ScrollSizesStepsAndPointConversionAt96Dpi) {
    TestPlotView view;
    view.resize(200, 150);
    view.show();
    // The pixel numbers below hold at this resolution only, so the test stops here on another one.
    ASSERT_EQ(view.ScreenDpi(), 96);
    // 23180 x 17000 units are 876 x 643 pixels; a page step is a tenth of that, a line a tenth of a page.
    EXPECT_EQ(view.TotalDeviceSize(), (Size{876, 643}));
    QScrollBar* h = view.ScrollArea()->horizontalScrollBar();
    QScrollBar* v = view.ScrollArea()->verticalScrollBar();
    // Units become pixels by units * 96 / 2540, rounded. 2318 units give 87.6, so 88, and 231 give
    // 8.7, so 9; in height 1700 give 64.3, so 64, and 170 give 6.4, so 6.
    EXPECT_EQ(h->pageStep(), 88);  // 2318 units
    EXPECT_EQ(h->singleStep(), 9); // 231 units
    EXPECT_EQ(v->pageStep(), 64);  // 1700 units
    EXPECT_EQ(v->singleStep(), 6); // 170 units
    // The range ends where the right edge of the page meets the right edge of the viewport, hence
    // the total less the visible width.
    EXPECT_EQ(h->maximum(), 876 - view.ScrollArea()->viewport()->width());

    // The page's top left at the scroll origin, y up: one pixel is 26.46 units.
    EXPECT_EQ(view.DeviceToLogical(QPoint(0, 0)), (Point{0, 0}));
    // 100 pixels right are 100 * 26.46 = 2646 units; 50 pixels down are -1323, since y points up.
    EXPECT_EQ(view.DeviceToLogical(QPoint(100, 50)), (Point{2646, -1323}));
    view.ScrollToPosition(QPoint(100, 50));
    EXPECT_EQ(view.GetScrollPosition(), QPoint(100, 50));
    // The scroll position is added before the conversion, so after scrolling by (100, 50) the
    // window's corner gives the point that pixel (100, 50) gave before.
    EXPECT_EQ(view.DeviceToLogical(QPoint(0, 0)), (Point{2646, -1323}));
    EXPECT_EQ(view.LogicalToDevice(Point{2646, -1323}), QPoint(0, 0));
}

TEST_F(QzViewTest, HintZeroAndTheViewsBitRebuildTheCacheAForeignHintDoesNot) {
    TestPlotView view;
    view.UpdateScreenDib();
    ASSERT_NE(view.m_screenDib, nullptr);
    // A hint rebuilds when it is zero or shares a bit with m_hintMask, which is 0x1 here. 0x101 &
    // 0x1 is 1 and rebuilds despite the extra bit; 0x2 & 0x1 and 0x40 & 0x1 are 0 and leave the
    // cache alone.
    const struct {
        long hint;
        bool rebuilds;
    } cases[] = {{0, true}, {0x1, true}, {0x101, true}, {0x2, false}, {0x40, false}};
    for (const auto& c : cases) {
        // The cache was already drawn before the loop, so the change in the counter is measured
        // and not its value.
        const int before = view.draws;
        view.OnUpdate(nullptr, c.hint);
        EXPECT_EQ(view.draws - before, c.rebuilds ? 1 : 0) << c.hint;
        EXPECT_NE(view.m_screenDib, nullptr);
    }
    // Without a cache an update only repaints: nothing is drawn until the paint.
    view.FreeDib();
    const int before = view.draws;
    view.OnUpdate(nullptr, 0);
    EXPECT_EQ(view.draws, before);
    EXPECT_EQ(view.m_screenDib, nullptr);
    // Refreshing does not build a cache either; it takes UpdateScreenDib to make one.
    view.Refresh();
    EXPECT_EQ(view.m_screenDib, nullptr);
}

TEST_F(QzViewTest, TheCachedPageShowsTheSamePixelsAsDirectDrawing) {
    TestPlotView view;
    view.resize(500, 400);
    // Taken before any cache exists, so this is the picture drawn straight to the window. The deep
    // copy keeps its pixels apart from later painting.
    const QImage direct = view.RenderBacking().copy();
    view.UpdateScreenDib();
    ASSERT_NE(view.m_screenDib, nullptr);
    EXPECT_EQ(DibWidth(view.m_screenDib.get()), 876);
    EXPECT_EQ(DibHeight(view.m_screenDib.get()), 643);
    const int draws = view.draws;
    const QImage cached = view.RenderBacking().copy();
    EXPECT_EQ(view.draws, draws) << "a cached view paints without drawing";
    ASSERT_EQ(direct.size(), cached.size());
    // ink counts the pixels that are not white. Without it, two blank pictures would agree and the
    // comparison would prove nothing.
    int differing = 0, ink = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
            differing += direct.pixel(x, y) != cached.pixel(x, y);
            ink += direct.pixel(x, y) != qRgb(255, 255, 255);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ink, 500);

    // Scrolled, the cache keeps the page's top left at the scroll origin: window pixel (x, y) is page
    // pixel (x + 37, y + 21).
    view.ScrollToPosition(QPoint(37, 21));
    const QImage scrolled = view.RenderBacking().copy();
    const ImageBits page = DibImageBits(*view.m_screenDib);
    int misplaced = 0;
    // The bounds also stop at the edge of the cached page, so the shifted index never reads beyond
    // its bitmap.
    for (int y = 0; y < scrolled.height() && y + 21 < page.height; ++y)
        for (int x = 0; x < scrolled.width() && x + 37 < page.width; ++x) {
            // A ColorRef is not laid out like a QRgb, so the color is rebuilt from its channels
            // before the comparison.
            const ColorRef c = page.PixelColor(x + 37, y + 21);
            misplaced += scrolled.pixel(x, y) != qRgb(RedOf(c), GreenOf(c), BlueOf(c));
        }
    EXPECT_EQ(misplaced, 0);

    // The font was scaled for the screen: PlotFont's pixels times 26.46 units.
    EXPECT_EQ(view.fontHeights.back(),
              static_cast<int>(static_cast<float>(PlotFont.height) * (23180.0f / 876.0f)));
}

TEST_F(QzViewTest, PrintingDrawsTheDataNeverTheStaleCache) {
    ASSERT_TRUE(ToolAvailable("gs")) << "ghostscript (tools/setup.sh) reads the printed text";
    TempFolder folder;
    TestPlotView view;
    view.UpdateScreenDib();
    ASSERT_NE(view.m_screenDib, nullptr);
    // The data change behind the cache: the screen still shows the old picture.
    view.label = "SECONDLABEL";
    // The repaint comes from the cache, so the counter must stand still: SECONDLABEL is not drawn
    // until the page is printed.
    const int draws = view.draws;
    view.RenderBacking();
    EXPECT_EQ(view.draws, draws);

    // The font check below counts on 1200 dpi. The width of the page in printer pixels is 23180 *
    // 1200 / 2540 = 10951 in whole numbers, so a printer pixel is about 2.117 units. Times 1200 /
    // 96 that makes 26.46 units for a screen pixel, and a font of -8 pixels becomes -211 after
    // truncation.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "page.pdf"));
    PrintInfo info;
    info.direct = true;
    view.PrintOn(printer, info);
    // One more drawing than before means that one page was printed, and that it came from Draw.
    EXPECT_EQ(view.draws, draws + 1);
    EXPECT_EQ(view.printed, 1);
    // Drawn at the printer's resolution with the font at its size on screen (its pixels the screen's).
    EXPECT_EQ(view.fontHeights.back(),
              static_cast<int>(PlotFont.height * (23180.0f / static_cast<float>(23180 * 1200 / 2540) *
                                                  1200.0f / static_cast<float>(view.ScreenDpi()))));
    std::string text;
    // The txtwrite device turns the PDF into plain text on standard output, which RunTool hands
    // back in text.
    ASSERT_EQ(RunTool(folder,
                      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-",
                       folder / "page.pdf"},
                      text),
              0)
        << text;
    // A bitmap put on the page would hold no text to extract, so finding the new label shows that
    // the page was drawn anew with the current data.
    EXPECT_NE(text.find("SECONDLABEL"), std::string::npos) << text;
    EXPECT_EQ(text.find("FIRSTLABEL"), std::string::npos) << text;
}

TEST_F(QzViewTest, PrintPreviewRendersOnePageFromTheDrawing) {
    TestPlotView view;
    view.UpdateScreenDib();
    const int draws = view.draws;
    int pages = -1;
    // The preview is modal and blocks OnCommand, so the timer is set first and fires within the
    // dialog's own event loop. It reads the page count and then rejects the dialog, which lets the
    // command return. pages stays -1 if no preview appeared.
    QTimer::singleShot(0, [&pages] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(w)) {
                if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
                    pages = preview->pageCount();
                dialog->reject();
            }
    });
    EXPECT_TRUE(view.OnCommand(57609));
    EXPECT_EQ(pages, 1);
    // The preview may ask for its page more than once, so these are lower bounds; it is enough
    // that the drawing was used and not the cache.
    EXPECT_GT(view.draws, draws);
    EXPECT_GE(view.printed, 1);
}

TEST_F(QzViewTest, ExportWritesTheExtentAsBmpPngOrJpegByTheEnding) {
    ASSERT_TRUE(ToolAvailable("identify")) << "ImageMagick (tools/setup.sh) reads the pictures";
    ASSERT_TRUE(ToolAvailable("pngcheck"));
    TempFolder folder;
    TestPlotView view;
    const struct {
        const char* name;
        const char* format;
    } cases[] = {{"plot.bmp", "BMP3"}, {"plot.Bmp", "BMP3"}, {"plot.png", "PNG"}, {"plot.jpg", "JPEG"}};
    for (const auto& c : cases) {
        // The command calls SaveToGraphicFile with an empty path, which makes the view ask the
        // file dialog; the path queued here is the answer. "plot.Bmp" shows that the case of the
        // ending does not matter.
        dialogs_.QueueFile(folder / c.name);
        ASSERT_TRUE(view.OnCommand(33280));
        std::string output;
        // identify prints the format, width and height it finds in the file itself, so a picture
        // written in the wrong format under the right name fails, as in "PNG 876 643".
        ASSERT_EQ(RunTool(folder, {"identify", "-format", "%m %w %h", folder / c.name}, output), 0) << c.name;
        EXPECT_EQ(output, std::string(c.format) + " 876 643") << c.name;
        // Rendered for the export only.
        EXPECT_EQ(view.m_screenDib, nullptr);
    }
    const FileDialogRequest& request = dialogs_.FileRequests().front();
    EXPECT_EQ(request.kind, FileDialogKind::Save);
    EXPECT_EQ(request.title, "Save to graphic file");
    EXPECT_EQ(request.filter, "Picture(*.wmf;*.emf;*.bmp)|*.wmf;*.emf;*.bmp||");
    EXPECT_FALSE(request.overwritePrompt);
    EXPECT_EQ(FileHead(folder / "plot.Bmp", 2), "BM");
    std::string output;
    EXPECT_EQ(RunTool(folder, {"pngcheck", folder / "plot.png"}, output), 0) << output;

    // A cache is written as it is and kept.
    view.UpdateScreenDib();
    // A path given by the caller is used directly, without the dialog, so nothing is queued for
    // this call.
    view.SaveToGraphicFile(folder / "cached.png");
    EXPECT_NE(view.m_screenDib, nullptr);
    EXPECT_EQ(FileHead(folder / "cached.png", 4), "\x89PNG");

    // Cancel writes nothing.
    dialogs_.QueueCancel();
    EXPECT_TRUE(view.OnCommand(33280));
    // The six entries are four pictures from the loop, cached.png and the tool-output.txt that
    // RunTool leaves behind. The count relies on a file system that keeps plot.bmp and plot.Bmp
    // apart.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 6);
    EXPECT_TRUE(prompter_.Requests().empty());
}

// The metafiles of the page, as the outside converters show them: the label inside the picture.
TEST_F(QzViewTest, MetafileExportsAreReadByOutsideConverters) {
    TempFolder folder;
    TestPlotView view;
    struct Case {
        const char* name;
        // The first four bytes expected in the file. The EMF head contains zero bytes, so that
        // string needs its explicit length; from a plain literal it would end after the first
        // byte.
        std::string head;
        // The two converters take their arguments in different orders, so the full command is
        // spelled out for each. Its output must be the name of the picture plus ".svg", since that
        // is the file read afterwards.
        std::vector<std::string> convert;
    } cases[] = {
        {"page.emf",
         std::string("\x01\0\0\0", 4),
         {"emf2svg-conv", "-i", folder / "page.emf", "-o", folder / "page.emf.svg"}},
        {"page.WMF", "\xd7\xcd\xc6\x9a", {"wmf2svg", "-o", folder / "page.WMF.svg", folder / "page.WMF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.QueueFile(folder / c.name);
        ASSERT_TRUE(view.OnCommand(33280));
        EXPECT_EQ(FileHead(folder / c.name, 4), c.head);
        ASSERT_TRUE(ToolAvailable(c.convert.front())) << "installed by tools/setup.sh";
        std::string output;
        ASSERT_EQ(RunTool(folder, c.convert, output), 0) << output;
        const std::string svg = ReadText(folder / (std::string(c.name) + ".svg"));
        EXPECT_NE(svg.find("FIRSTLABEL"), std::string::npos);
        EXPECT_EQ(view.m_screenDib, nullptr);
    }
    // The same bytes in memory as in the file.
    MetafileHandle emf = view.MakeEnhMetafile(nullptr);
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(emf->bytes.size(), ReadText(folder / "page.emf").size());
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(QzViewTest, AnExportIntoAnUnwritableFolderLeavesNoFileAndSaysNothing) {
    TempFolder folder;
    TestPlotView view;
    for (const char* name : {"page.emf", "page.wmf"}) {
        // A parent folder that does not exist makes the write fail for any user, whereas cleared
        // permission bits would not stop root.
        const std::string path = folder / (std::string("no such folder/") + name);
        view.SaveToGraphicFile(path);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(view.MakeEnhMetafile((folder / "no such folder/x.emf").c_str()), nullptr);
    // No entries at all: the missing folder was not created along the way, and no tool ran here
    // that would leave its log.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 0);
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(QzViewTest, CopyAsEmfPutsTheMetafileBesideABitmap) {
    TestPlotView view;
    view.CopyEmf();
    ASSERT_EQ(clipboard_.History().size(), 1u);
    const ClipboardData data = clipboard_.Current();
    // Stops the test before the fixed offsets are read if the data are too short. An EMF starts
    // with a header record of type 1 and carries the signature " EMF" at bytes 40 to 43.
    ASSERT_GT(data.enhMetafile.size(), 108u);
    EXPECT_EQ(data.enhMetafile[0], 1);
    EXPECT_EQ(std::string(data.enhMetafile.begin() + 40, data.enhMetafile.begin() + 44), " EMF");
    PackedDib dib{data.dib};
    EXPECT_EQ(DibWidth(&dib), 876);
    EXPECT_EQ(DibHeight(&dib), 643);
    EXPECT_EQ(view.m_screenDib, nullptr); // rendered for the copy only

    // This copy replaces the earlier contents: the clipboard now holds a metafile in the older
    // format and no enhanced one.
    view.CopyWmf();
    ASSERT_EQ(clipboard_.History().size(), 2u);
    ASSERT_GT(clipboard_.Current().metafile.size(), 40u);
    EXPECT_TRUE(clipboard_.Current().enhMetafile.empty());

    // A refusing clipboard takes nothing and says nothing.
    clipboard_.SetRefusing(true);
    // The view renders as before, but the history stays at two entries.
    view.CopyEmf();
    EXPECT_EQ(clipboard_.History().size(), 2u);
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(QzViewTest, AnEndingTheImageWriterDoesNotKnowIsReportedAndWritesNothing) {
    TempFolder folder;
    TestPlotView view;
    // ".bm" is not ".BMP": it goes to the image writer, which knows no such ending.
    view.SaveToGraphicFile(folder / "plot.bm");
    EXPECT_FALSE(std::filesystem::exists(folder / "plot.bm"));
    // The whole list is compared, so a second message would fail the test as well as a missing
    // one.
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Failed on creating file!"});
}

TEST_F(QzViewTest, CopyAsDibPutsThePageOnTheClipboard) {
    TestPlotView view;
    ASSERT_TRUE(view.OnCommand(33040));
    ASSERT_EQ(clipboard_.History().size(), 1u);
    const ClipboardData data = clipboard_.Current();
    PackedDib dib{data.dib};
    // The size is read from the header of the bitmap, so the data must be known to be well formed
    // first.
    ASSERT_TRUE(DibIsWellFormed(&dib));
    EXPECT_EQ(DibWidth(&dib), 876);
    EXPECT_EQ(DibHeight(&dib), 643);
    // Rendered for the copy only: the view keeps no cache.
    EXPECT_EQ(view.m_screenDib, nullptr);

    // With a cache the copy is of the cache, which stays.
    view.UpdateScreenDib();
    // A copy of the bytes from before the call, so that a change of the cache by CopyDib would
    // show in the comparison.
    const std::vector<std::uint8_t> cache = view.m_screenDib->bytes;
    view.CopyDib();
    ASSERT_EQ(clipboard_.History().size(), 2u);
    EXPECT_EQ(clipboard_.Current().dib, cache);
    ASSERT_NE(view.m_screenDib, nullptr);

    // A refusing clipboard takes nothing and says nothing.
    clipboard_.SetRefusing(true);
    // With the cache gone, CopyDib has to render its own bitmap; it must not leave that one behind
    // when the clipboard refuses it.
    view.FreeDib();
    view.CopyDib();
    EXPECT_EQ(clipboard_.History().size(), 2u);
    EXPECT_EQ(view.m_screenDib, nullptr);
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(QzViewTest, ASurfaceWithoutBitmapsPaintsDirectlyAndReportsCopyAndExport) {
    TempFolder folder;
    NoBitmapView view;
    // The failure shows only in the null handle. It brings up no message, as the list at the end
    // of the test confirms.
    view.UpdateScreenDib();
    EXPECT_EQ(view.m_screenDib, nullptr);
    const int draws = view.draws;
    view.RenderBacking();
    // Without a cache each repaint goes through Draw, so the counter rises by one.
    EXPECT_EQ(view.draws, draws + 1);

    view.CopyDib();
    EXPECT_TRUE(clipboard_.History().empty());
    // An existing picture stays as it was after a failed export.
    kelmu_test::WriteText(folder / "old.png", "old picture");
    view.SaveToGraphicFile(folder / "old.png");
    EXPECT_EQ(ReadText(folder / "old.png"), "old picture");
    view.SaveToGraphicFile(folder / "new.bmp");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.bmp"));
    EXPECT_EQ(prompter_.Texts(),
              (std::vector<std::string>{"Con not create DIB!", "Failed on creating file!"}));
}

TEST_F(QzViewTest, ChooseFontReplacesThePlotFontOnlyOnOk) {
    TestPlotView view;
    const Font original = PlotFont;
    // An empty optional stands for Cancel.
    dialogs_.QueueFont(std::nullopt);
    view.ChooseFont();
    EXPECT_EQ(PlotFont, original);
    ASSERT_EQ(dialogs_.FontRequests().size(), 1u);
    // The dialog must open with the font in use, not with a default.
    EXPECT_EQ(dialogs_.FontRequests()[0].font, original);

    Font chosen = original;
    chosen.faceName = "DejaVu Sans";
    chosen.height = -20;
    chosen.weight = 700;
    dialogs_.QueueFont(chosen);
    view.ChooseFont();
    EXPECT_EQ(PlotFont, chosen);
    // The next drawing takes it, scaled for the screen.
    view.RenderBacking();
    // One pixel is 23180 / 876 = 26.46 units, so -20 pixels give -529.2, and the cast cuts this to
    // -529.
    EXPECT_EQ(view.fontHeights.back(), static_cast<int>(-20 * (23180.0f / 876.0f)));
}

TEST(QtFontConversion, ThePlotFontRoundTripsThroughAQFont) {
    // A width of 1500 lies in the middle step and gives a height of -10. The sign marks a
    // character height in pixels, so the QFont below has a pixel size of 10.
    Font f = DefaultPlotFont(1500);
    f.italic = true;
    const QFont q = FontToQFont(f);
    EXPECT_EQ(q.pixelSize(), 10);
    EXPECT_EQ(q.family(), QStringLiteral("Times New Roman"));
    EXPECT_TRUE(q.italic());
    const Font back = QFontToFont(q, f);
    EXPECT_EQ(back, f);
    // A font given in points: 12 pt at 96 dpi is 16 pixels.
    QFont points(QStringLiteral("Liberation Serif"));
    // A QFont set in points reports a pixel size of -1, so the height must come from the points
    // and the dpi: 12 * 96 / 72 = 16, stored as -16.
    points.setPointSize(12);
    EXPECT_EQ(QFontToFont(points, f, 96).height, -16);
    // "Times New Roman" is drawn with a metric-compatible serif face.
    EXPECT_TRUE(QFontInfo(q).family().contains(QStringLiteral("Liberation Serif")) ||
                QFontInfo(q).family() == QStringLiteral("Times New Roman"))
        << QFontInfo(q).family().toStdString();
}

namespace {

// Runs the whole application with a recording open, on top of the doubles of QzViewTest. Those
// belong to the base class, so they are in place before SetUp starts the program and remain until
// after TearDown has destroyed it.
class RecordWindowTest : public QzViewTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        // Must come before the application is made: the path applies to QSettings objects created
        // afterwards, and the user's own settings stay out of the test.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(20);
        dialogs_.QueueFile(kelmu_test::DataPath("sac", "test.sac"));
        ASSERT_TRUE(app_->ExecuteCommand(ids::kFileOpen));
        // Forgets the request made for opening the recording, so that the tests start with an
        // empty dialog log.
        dialogs_.Clear();
        // The "Wave" page becomes the active view.
        auto* frame = dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
        ASSERT_NE(frame, nullptr);
        frame->ShowMainTab(0);
    }
    // The program is shut down before its object goes, while the profile folder and the doubles
    // still exist.
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    // Null when the active view is of another type, so callers check it before use.
    CWavesView* WavesView() { return dynamic_cast<CWavesView*>(app_->Route().view); }
    // Sends an update request along the current command route and reads back the state the
    // handlers left in it; the answer therefore depends on the active view.
    bool Enabled(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui.Enabled();
    }

    // Declared before app_, so the folder is removed only after the application object is gone.
    QTemporaryDir profileDir_;
    std::unique_ptr<CKelmuApp> app_;
    kelmu_test::ReportCapture reports_;
};

} // namespace

TEST_F(RecordWindowTest, TheRecordsWindowExportsCopiesAndPrintsItsTraces) {
    CWavesView* view = WavesView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_hintMask, 0x1);
    EXPECT_EQ(view->m_marginX, 1500);
    EXPECT_EQ(view->m_marginY, -500);
    EXPECT_TRUE(view->HasScrollSizes());
    for (int id : {ids::kFileExportPicture, ids::kEditCopyDib, ids::kEditCopyEmf, ids::kFilePrint,
                   ids::kFilePrintDirect, ids::kFilePrintPreview, ids::kFilePrintSetup})
        EXPECT_TRUE(Enabled(id)) << id;

    TempFolder folder;
    dialogs_.QueueFile(folder / "record.png");
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFileExportPicture));
    const std::string png = ReadText(folder / "record.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    // The traces and their labels are on the page.
    QImage picture(QString::fromStdString(folder / "record.png"));
    ASSERT_EQ(picture.size(), QSize(964, 340));
    // Counts dark pixels only, with a gray value below 128, so a page with nothing but faint marks
    // would not pass.
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(ink, 200);

    ASSERT_TRUE(app_->ExecuteCommand(ids::kEditCopyDib));
    ASSERT_EQ(clipboard_.History().size(), 1u);
    PackedDib dib{clipboard_.Current().dib};
    EXPECT_EQ(DibWidth(&dib), 964);
    EXPECT_EQ(DibHeight(&dib), 340);
    EXPECT_TRUE(prompter_.Requests().empty());

    // Copy as EMF, and the page exported as .emf and .wmf through the dialog, converted by the
    // outside readers; the pictures are kept beside a screenshot of the window.
    ASSERT_TRUE(app_->ExecuteCommand(ids::kEditCopyEmf));
    ASSERT_EQ(clipboard_.History().size(), 2u);
    EXPECT_FALSE(clipboard_.Current().enhMetafile.empty());
    EXPECT_FALSE(clipboard_.Current().dib.empty());
    // Lies under the working directory and not in the TempFolder, so the pictures remain for
    // inspection after the test.
    const std::filesystem::path keep = std::filesystem::current_path() / "record-window-metafiles";
    std::filesystem::create_directories(keep);
    // The path of the SVG is read back from the command by its position: index 4 here and index 2
    // in the command for wmf2svg. Changing the arguments means changing those indexes too.
    const std::vector<std::string> emfCommand = {"emf2svg-conv", "-i", folder / "record.emf", "-o",
                                                 (keep / "record-emf.svg").string()};
    const std::vector<std::string> wmfCommand = {"wmf2svg", "-o", (keep / "record-wmf.svg").string(),
                                                 folder / "record.wmf"};
    for (const auto& [name, command] :
         {std::pair{"record.emf", emfCommand}, std::pair{"record.wmf", wmfCommand}}) {
        SCOPED_TRACE(name);
        dialogs_.QueueFile(folder / name);
        ASSERT_TRUE(app_->ExecuteCommand(ids::kFileExportPicture));
        ASSERT_TRUE(std::filesystem::exists(folder / name));
        // An earlier run may have left the same names in the kept folder; without the overwrite
        // option copy_file would throw on them.
        std::filesystem::copy_file(folder / name, keep / name,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string output;
        ASSERT_EQ(RunTool(folder, command, output), 0) << output;
        const std::string svg = ReadText(command.front() == "wmf2svg" ? command[2] : command[4]);
        // Drawn traces: many lines and some text.
        EXPECT_NE(svg.find("<text"), std::string::npos);
        EXPECT_GT(svg.size(), 2000u);
    }
    view->grab().save(QString::fromStdString((keep / "record-window.png").string()));
    EXPECT_TRUE(prompter_.Requests().empty());

    int pages = -1;
    QTimer::singleShot(0, [&pages] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(w)) {
                if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
                    pages = preview->pageCount();
                dialog->reject();
            }
    });
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFilePrintPreview));
    EXPECT_EQ(pages, 1);
}

namespace {
struct CallbackLog {
    int calls = 0;
    Rect box;
};
// The data pointer must be a CallbackLog. The box keeps x, y, width and height in the four fields
// of the Rect, and the fill covers the left half of the width: 500 of 1000 units.
void LogCallback(void* data, DC& dc, int x, int y, int width, int height) {
    auto* log = static_cast<CallbackLog*>(data);
    ++log->calls;
    log->box = Rect{x, y, width, height};
    dc.FillSolidRect(Rect{0, 0, width / 2, height}, kBlack);
}

// Changes its scroll range while it draws.
class GrowingView : public TestPlotView {
public:
    void Draw(DC& dc) override {
        // Draws first and then asks for twice the default extent, 46360 x 34000, so the request
        // arrives while the view is still painting.
        TestPlotView::Draw(dc);
        SetScrollSizes(MapMode::HiMetric, Size{46360, 34000});
    }
};
} // namespace

TEST_F(QzViewTest, BitmapsAtOtherResolutionsAndOfTheDrawingCallback) {
    TestPlotView view;
    // factor x 2.4 / 1000 pixels per unit: 23180 x 17000 units at factor 10 are 556 x 408 pixels.
    view.RenderDib(10);
    ASSERT_NE(view.m_screenDib, nullptr);
    EXPECT_EQ(DibWidth(view.m_screenDib.get()), 556);
    EXPECT_EQ(DibHeight(view.m_screenDib.get()), 408);

    // No callback is set yet, so there is nothing to render and the result is null.
    EXPECT_EQ(view.RenderCallbackDib(1000, 500, 100), nullptr);
    CallbackLog log;
    view.m_drawCallback = LogCallback;
    view.m_drawCallbackData = &log;
    DibHandle dib = view.RenderCallbackDib(1000, 500, 100);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.box, (Rect{0, 0, 1000, 500}));
    // The same scale as above: 1000 * 100 * 2.4 / 1000 = 240 pixels wide, and 500 units give 120.
    EXPECT_EQ(DibWidth(dib.get()), 240);
    EXPECT_EQ(DibHeight(dib.get()), 120);
    // The left half of the box is black, the rest white.
    const ImageBits bits = DibImageBits(*dib);
    // The black half ends at pixel 120 of 240, so columns 10 and 200 lie well to either side of
    // the edge.
    EXPECT_EQ(bits.PixelColor(10, 60), kBlack);
    EXPECT_EQ(bits.PixelColor(200, 60), kWhite);
    view.Delay(1);
}

TEST_F(QzViewTest, AScrollRangeChangedWhileDrawingWaitsForThePaintToEnd) {
    GrowingView view;
    QScrollBar* h = view.ScrollArea()->horizontalScrollBar();
    const int before = h->maximum();
    view.RenderBacking();
    EXPECT_EQ(h->maximum(), before);
    EXPECT_EQ(view.GetTotalSize(), (Size{46360, 34000}));
    // The new size is recorded at once, but the scroll bars follow only when the event loop runs.
    // Until then they keep the old range.
    QCoreApplication::processEvents();
    // 46360 * 96 / 2540 gives 1752 pixels, less the visible width.
    EXPECT_EQ(h->maximum(), 1752 - view.ScrollArea()->viewport()->width());
}

namespace {
// Closes the first modal dialog of the kind once the event loop turns; tells whether one came.
template <class Dialog> void RejectWhenShown(bool& shown) {
    // Set the timer before the call that opens the dialog, since that call blocks until the dialog
    // closes. shown is held by reference and must still exist when the timer fires. Hidden dialogs
    // of the same type are passed over.
    QTimer::singleShot(0, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<Dialog*>(w); dialog && dialog->isVisible()) {
                shown = true;
                dialog->reject();
            }
    });
}
} // namespace

TEST_F(QzViewTest, ACancelledPrintDialogPrintsNothing) {
    TestPlotView view;
    bool shown = false;
    RejectWhenShown<QPrintDialog>(shown);
    EXPECT_TRUE(view.OnCommand(57607));
    // Without this check, a command that opened no dialog would also print nothing and pass.
    EXPECT_TRUE(shown);
    EXPECT_EQ(view.printed, 0);
}

TEST_F(RecordWindowTest, PrintSetupShowsThePageSetUpOfTheProgramsPrinter) {
    bool shown = false;
    RejectWhenShown<QPageSetupDialog>(shown);
    EXPECT_TRUE(app_->ExecuteCommand(ids::kFilePrintSetup));
    EXPECT_TRUE(shown);
}

namespace {
// Inverts a box of the page over the picture, as a selection mark does.
class MarkedView : public TestPlotView {
protected:
    // The box encloses the red fill of Draw, which spans 5000 to 7000 and -3000 to -5000, so it
    // inverts both white paper and color.
    void OnDrawOverlay(DC& dc) override { dc.InvertRect(Rect{4000, -2500, 8000, -5500}); }
};
} // namespace

TEST_F(QzViewTest, OverlaysInvertTheCachedAndTheDirectPictureAlike) {
    MarkedView view;
    const QImage direct = view.RenderBacking().copy();
    view.UpdateScreenDib();
    const QImage cached = view.RenderBacking().copy();
    // Both ways of painting must lay the overlay on top in the same manner, down to the pixel.
    EXPECT_EQ(direct, cached);
    // White inside the box turned black, the red fill its inverse; outside untouched.
    const QPoint inside = view.LogicalToDevice(Point{4200, -2700});
    // The centre of the red fill. The point before it lies in the marked box but clear of the
    // other shapes: the rectangle of Draw ends at x = 4000, and its diagonal passes x = 4200 at
    // about y = -2978.
    const QPoint fill = view.LogicalToDevice(Point{6000, -4000});
    const QPoint outside = view.LogicalToDevice(Point{9000, -3000});
    EXPECT_EQ(cached.pixel(inside), qRgb(0, 0, 0));
    // Inversion takes each channel from 255, so (200, 30, 30) becomes (55, 225, 225).
    EXPECT_EQ(cached.pixel(fill), qRgb(255 - 200, 255 - 30, 255 - 30));
    EXPECT_EQ(cached.pixel(outside), qRgb(255, 255, 255));
    // A second paint starts from the picture again: the mark does not cancel itself.
    EXPECT_EQ(view.RenderBacking(), cached);
}
