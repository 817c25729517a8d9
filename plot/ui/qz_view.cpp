/*
 * Draws a plot page to the window, the printer, bitmaps, metafiles and the clipboard, all through
 * DrawScaled except the callback bitmap. They share m_screenDib: while it is null OnDraw paints
 * directly, and once filled it is what the screen shows and what bitmap saves and copies take.
 * Refresh rebuilds that cache but does not start one, and a save or copy that had to render it
 * frees it again. UpdateScreenDib has no effect until the scroll sizes are set.
 */
#include "plot/ui/qz_view.h"

#include "core/save_file.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/metafile_dc.h"
#include "platform/prompt.h"
#include "platform/qt/qpainter_dc.h"
#include "plot/image_file.h"
#include "plot/plot_font.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <chrono>

using platform::DC;
using platform::MapMode;
using platform::Rect;
using platform::Size;

namespace {

// Without a screen the width is 0, and the constructor hands that on to DefaultPlotFont.
int PrimaryScreenWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

// The last three characters of the name, upper-cased (the whole name when shorter).
std::string Ending3(const std::string& path) {
    // No dot is looked for: "plot.emf" gives "EMF" but "plot.jpeg" gives "PEG".
    std::string e = path.size() > 3 ? path.substr(path.size() - 3) : path;
    // The cast through unsigned char keeps bytes above 127 from reaching toupper as negative
    // values, which is undefined.
    for (char& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

// A white memory surface of the box at scale pixels per unit, the box from (0, 0) mapped onto it, y up
// (the page) or down.
std::unique_ptr<DC> ScaledMemorySurface(DC& like, Size extent, double scale, bool yUp, Size& pixels) {
    // Sizes are cut to whole pixels: 23180 units at scale 0.24 give 5563.2, so 5563 pixels.
    pixels = Size{static_cast<int>(extent.cx * scale), static_cast<int>(extent.cy * scale)};
    std::unique_ptr<DC> memory = like.CreateCompatibleDC(pixels.cx, pixels.cy);
    if (!memory)
        return nullptr;
    // The fill is given in pixels, so it has to come before the mapping is set.
    memory->PatBlt(Rect{0, 0, pixels.cx, pixels.cy}, platform::RasterOp::Whiteness);
    memory->SetMapMode(MapMode::Anisotropic);
    memory->SetWindowOrg(0, 0);
    memory->SetViewportOrg(0, 0);
    memory->SetWindowExt(extent.cx, extent.cy);
    // The negative height flips y, so page points below the top edge, whose y is negative, land on
    // positive pixel rows.
    memory->SetViewportExt(pixels.cx, yUp ? -pixels.cy : pixels.cy);
    return memory;
}

} // namespace

QZ_View::QZ_View() {
    // The extent leaves room around the page: width + 2 x margin + 5000, height - 2 x margin + 5000.
    m_extent = Size{m_page.cx + 2 * m_marginX + 5000, m_page.cy - 2 * m_marginY + 5000};
    PlotFont = DefaultPlotFont(PrimaryScreenWidth());
    using Clock = std::chrono::steady_clock;
    // A nanosecond clock has 1000000000 ticks per second; shifted right by 10 that leaves 976562.
    m_delayTicks = static_cast<std::int64_t>(Clock::period::den / Clock::period::num) >> 10;
}

QZ_View::~QZ_View() = default;

void QZ_View::Draw(DC&) {}

void QZ_View::SetPageSize(int width, int height) {
    m_page = Size{std::clamp(width, 4000, 80000), std::clamp(height, 4000, 120000)};
    // The cap can take effect before the page's own limit: a width of 30000 asks for 37000, so the
    // extent stops at 32000 while m_page stays 30000.
    m_extent = Size{std::min(m_page.cx + 2 * m_marginX + 5000, 32000),
                    std::min(m_page.cy - 2 * m_marginY + 5000, 45000)};
    SetScrollSizes(MapMode::HiMetric, m_extent);
}

void QZ_View::OnInitialUpdate() {
    // Set ahead of the base call, because UpdateScreenDib returns at once while there are no
    // scroll sizes.
    SetScrollSizes(MapMode::HiMetric, m_extent);
    ScrollView::OnInitialUpdate();
}

void QZ_View::OnUpdate(platform::View*, long hint) {
    // Hint 0 reaches every view. With mask 2, hint 6 shares a bit and refreshes, while hint 5 does
    // not; a view left at mask 0 answers hint 0 alone.
    if (hint != 0 && (hint & m_hintMask) == 0)
        return;
    Refresh();
}

void QZ_View::Refresh() {
    // A view without a cache stays without one. If the rebuild fails the old bitmap is already
    // gone, so OnDraw falls back to direct painting instead of showing a stale page.
    if (m_screenDib)
        UpdateScreenDib();
    Invalidate();
}

void QZ_View::OnDraw(DC& dc) {
    // Printing bypasses the cache, whose pixels are the screen's, and draws again at the printer's
    // resolution.
    if (dc.IsPrinting() || !m_screenDib) {
        DrawScaled(dc);
        return;
    }
    // One bitmap pixel per device pixel from the page's top left corner.
    const int w = DibWidth(m_screenDib.get()), h = DibHeight(m_screenDib.get());
    const Rect source{0, 0, w, h};
    DrawDib(dc, Rect{0, 0, w, h}, m_screenDib.get(), &source);
}

void QZ_View::DrawScaled(DC& dc) {
    // Starting from PlotFont each time keeps the ratios of successive draws from multiplying up.
    PlotFontScaled = PlotFont;
    // Logical units per device pixel: the font's size counts pixels of the device drawn on.
    const Size device = dc.LPtoDP(Size{m_extent.cx, 0});
    // At 96 dpi in 0.01 mm units, 23180 units cover about 876 pixels, so the ratio is about 26.46
    // and a font height of 16 becomes 423 units. A device width of 0 would divide by zero, hence
    // the 1.
    float ratio = device.cx != 0 ? static_cast<float>(m_extent.cx) / static_cast<float>(device.cx) : 1.0f;
    // On paper the font keeps the size it has on screen: its pixels are the screen's.
    if (dc.IsPrinting() && ScreenDpi() > 0)
        ratio = ratio * static_cast<float>(dc.LogPixelsX()) / static_cast<float>(ScreenDpi());
    // On a 600 dpi printer the device ratio is about 4.23; times 600 / 96 it is again about 26.46,
    // the same physical size as on screen.
    PlotFontScaled.width = static_cast<int>(static_cast<float>(PlotFontScaled.width) * ratio);
    PlotFontScaled.height = static_cast<int>(static_cast<float>(PlotFontScaled.height) * ratio);
    platform::ScopedFont font(dc, PlotFontScaled);
    Draw(dc);
}

std::unique_ptr<DC> QZ_View::CreateClientDC() {
    // One pixel is enough, as the callers here take only mapping, resolution and compatible
    // surfaces from it and draw elsewhere.
    return platform::QPainterDC::CreateImageDC(1, 1, ScreenDpi());
}

void QZ_View::UpdateScreenDib() {
    if (!HasScrollSizes())
        return;
    platform::ScopedWaitCursor wait;
    // The old bitmap goes first, so each failure below leaves the cache null, which OnDraw takes
    // as the sign to paint directly.
    m_screenDib.reset();
    std::unique_ptr<DC> client = CreateClientDC();
    if (!client)
        return;
    OnPrepareDC(*client);
    // The conversion depends on the mapping set by OnPrepareDC, so the two can't change places.
    const Size pixels = client->LPtoDP(m_extent);
    std::unique_ptr<DC> memory = client->CreateCompatibleDC(pixels.cx, pixels.cy);
    if (!memory)
        return; // no bitmap: the view paints directly
    memory->PatBlt(Rect{0, 0, pixels.cx, pixels.cy}, platform::RasterOp::Whiteness);
    // The page's top left at the origin, whatever the scroll position.
    memory->SetMapMode(MapMode::HiMetric);
    DrawScaled(*memory);
    m_screenDib = BitmapToDib(*memory);
}

void QZ_View::RenderDib(int factor) {
    platform::ScopedWaitCursor wait;
    // The result replaces the screen-resolution cache, so OnDraw, CopyDib and bitmap saves use
    // this size until the next Refresh or FreeDib.
    m_screenDib.reset();
    std::unique_ptr<DC> client = CreateClientDC();
    if (!client)
        return;
    // Factor 100 gives 0.24 pixels per 0.01 mm, which is 24 pixels per mm or about 610 dpi.
    const double scale = factor * 2.4 / 1000.0;
    Size pixels;
    std::unique_ptr<DC> memory = ScaledMemorySurface(*client, m_extent, scale, true, pixels);
    if (!memory)
        return;
    platform::Font font = PlotFont;
    font.width = static_cast<int>(font.width * scale);
    font.height = static_cast<int>(font.height * scale);
    memory->SelectFont(font);
    DrawScaled(*memory);
    m_screenDib = BitmapToDib(*memory);
}

DibHandle QZ_View::RenderCallbackDib(int width, int height, int resolution) {
    // This path neither reads nor changes m_screenDib; the caller owns the bitmap it gets.
    if (!m_drawCallback)
        return nullptr;
    std::unique_ptr<DC> client = CreateClientDC();
    if (!client)
        return nullptr;
    Size pixels;
    std::unique_ptr<DC> memory =
        ScaledMemorySurface(*client, Size{width, height}, resolution * 2.4 / 1000.0, false, pixels);
    if (!memory)
        return nullptr;
    m_drawCallback(m_drawCallbackData, *memory, 0, 0, width, height);
    return BitmapToDib(*memory);
}

void QZ_View::FreeDib() {
    m_screenDib.reset();
}

void QZ_View::ChooseFont() {
    platform::FontDialogRequest request;
    request.font = PlotFont;
    request.parent = this;
    platform::Font chosen = PlotFont;
    if (!platform::CurrentFileDialogs().AskFont(request, chosen))
        return;
    PlotFont = chosen;
    Invalidate();
}

void QZ_View::SaveToGraphicFile(const std::string& given) {
    std::string path = given;
    if (path.empty()) {
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogKind::Save;
        request.title = "Save to graphic file";
        request.filter = "Picture(*.wmf;*.emf;*.bmp)|*.wmf;*.emf;*.bmp||";
        request.overwritePrompt = false;
        const std::vector<std::string> chosen = platform::CurrentFileDialogs().AskFiles(request);
        // An empty list means no file was chosen, and nothing is drawn or written.
        if (chosen.empty())
            return;
        path = chosen.front();
    }
    platform::ScopedWaitCursor wait;
    const std::string ending = Ending3(path);
    // Metafiles record the drawing itself, so both are handled before any bitmap is rendered.
    if (ending == "EMF") {
        MakeEnhMetafile(path.c_str());
        return;
    }
    if (ending == "WMF") {
        MakeMetafile(path.c_str());
        return;
    }
    // Remembers whether the cache was made just for this save; a bitmap that was already there is
    // used as it is and kept.
    const bool rendered = !m_screenDib;
    if (rendered)
        UpdateScreenDib();
    if (ending == "BMP") {
        if (m_screenDib)
            DibSaveFile(m_screenDib.get(), path.c_str());
    } else if (!m_screenDib || !SaveDibAsImageFile(path, m_screenDib.get(), 75)) {
        platform::ShowMessage("Failed on creating file!");
    }
    // Leaving the bitmap in place would switch the view from direct painting to the cache.
    if (rendered)
        FreeDib();
}

void QZ_View::CopyDib() {
    const bool rendered = !m_screenDib;
    if (rendered)
        UpdateScreenDib();
    if (!m_screenDib) {
        platform::ShowMessage("Con not create DIB!");
        return;
    }
    // The clipboard call gets a duplicate, so the view's own bitmap is not handed over.
    if (DibHandle copy = DibCopy(m_screenDib.get()))
        DibCopyToClipboard(copy.get());
    if (rendered)
        FreeDib();
}

// The EMF with a bitmap of the page beside it, so that pasting works where only images are read.
void QZ_View::CopyEmf() {
    // Made first, so that a failure leaves the clipboard as it was.
    MetafileHandle emf = MakeEnhMetafile(nullptr);
    if (!emf)
        return;
    platform::ClipboardData data;
    data.enhMetafile = std::move(emf->bytes);
    const bool rendered = !m_screenDib;
    if (rendered)
        UpdateScreenDib();
    // The bytes have to be taken before FreeDib below. Without a bitmap the metafile is put on the
    // clipboard alone.
    if (m_screenDib)
        data.dib = m_screenDib->bytes;
    if (rendered)
        FreeDib();
    platform::CurrentClipboard().Put(data);
}

void QZ_View::CopyWmf() {
    if (MetafileHandle wmf = MakeMetafile(nullptr))
        platform::SetClipboardMetafile(wmf->bytes);
}

namespace {

// The picture's bytes handed back, and written to the path when one is given: to a temporary file
// beside it that replaces it only when complete. Null when the file cannot be written.
MetafileHandle KeepPicture(std::vector<std::uint8_t> bytes, const char* path) {
    // No bytes counts as failure, and an existing file at the path is left alone.
    if (bytes.empty())
        return nullptr;
    if (path) {
        SaveFile file(path);
        if (!file.IsOpen() || !file.File())
            return nullptr;
        // Commit runs only after a full write, since a short count ends the test first.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size() || !file.Commit())
            return nullptr;
    }
    auto handle = std::make_unique<MetafileData>();
    handle->bytes = std::move(bytes);
    return handle;
}

} // namespace

MetafileHandle QZ_View::MakeEnhMetafile(const char* path) {
    platform::ScopedWaitCursor wait;
    std::unique_ptr<DC> client = CreateClientDC();
    if (!client)
        return nullptr;
    OnPrepareDC(*client);
    // A view without a document, or with an untitled one, names the picture "Plot".
    const std::string title = GetDocument() ? GetDocument()->GetTitle() : std::string();
    platform::EmfDC emf(*client, m_extent, title.empty() ? std::string("Plot") : title);
    emf.SetMapMode(MapMode::HiMetric);
    DrawScaled(emf);
    return KeepPicture(emf.Finish(), path);
}

MetafileHandle QZ_View::MakeMetafile(const char* path) {
    platform::ScopedWaitCursor wait;
    std::unique_ptr<DC> client = CreateClientDC();
    if (!client)
        return nullptr;
    OnPrepareDC(*client);
    platform::WmfDC wmf(*client, m_extent);
    platform::MapWmfPage(wmf, m_extent);
    DrawScaled(wmf);
    return KeepPicture(wmf.Finish(), path);
}

void QZ_View::Delay(int n) {
    using Clock = std::chrono::steady_clock;
    const std::int64_t start = Clock::now().time_since_epoch().count();
    // Delay(512) waits 512 x 976562 ticks, just under half a second, and blocks the calling thread
    // throughout. A negative n ends at the first test.
    const std::int64_t wait = static_cast<std::int64_t>(n) * m_delayTicks;
    while (Clock::now().time_since_epoch().count() - start <= wait) {
    }
}

bool QZ_View::OnPreparePrinting(platform::PrintInfo& info) {
    // The range is set before the base call so that it already sees a single page.
    info.minPage = info.maxPage = 1;
    return ScrollView::OnPreparePrinting(info);
}

void QZ_View::OnBeginPrinting(DC&, platform::PrintInfo&) {}

void QZ_View::OnPrint(DC& dc, platform::PrintInfo&) {
    // OnDraw tells paper from screen by IsPrinting, so no separate print drawing is needed.
    OnDraw(dc);
}

void QZ_View::OnEndPrinting(DC&, platform::PrintInfo&) {}
