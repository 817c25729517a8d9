/*
 * Shows one of three things on a plot page: a table as an x-y, polar or rose plot, an image
 * rendered from an elevation grid, or whatever a callback paints. The setters and menu commands
 * store a source or a kind and ask for a repaint; Draw picks its branch from that kind and, for
 * tables, from the table's own plot type. A mouse press and release over an x-y plot become two
 * data values, which are written back to the x column as its range.
 */
#include "app/graph_view.h"

#include "app/prop_pages.h"
#include "maps/dem_ex.h"
#include "platform/clipboard.h"
#include "plot/palette.h"
#include "plot/ui/qz_frame.h"
#include "plot/ui/session_document.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "tables/draw/table_plot.h"
#include "tables/multi_var.h"

#include <cstdio>

namespace {

constexpr int kAppTitleString = 57344;

} // namespace

CGraphView::CGraphView() {
    setObjectName(QStringLiteral("CGraphView"));
    m_hintMask = kHintGraph;
    m_marginX = 2000;
    m_marginY = -1500;
    m_page = {10000, 6000};
    m_extent = {32000, 45000};
    Map().On(kDrawXY, [this] { OnGraphXY(); });
    Map().On(kDrawPolar, [this] { OnGraphPolar(); });
    Map().On(kDrawRose, [this] { OnGraphRose(); });
    Map().On(kProperty, [this] { OnGraphProperty(); });
    Map().On(kFont, [this] { OnFont(); });
    Map().On(ids::kFileExportPicture, [this] { OnExport(); });
    Map().On(ids::kEditCopyDib, [this] { OnCopyDib(); });
    Map().On(ids::kEditCopyEmf, [this] { OnCopyEmf(); });
    // The pop-up's copy and export items do what the Edit and File menus' items do.
    Map().On(kExportPicture, [this] { OnExport(); });
    Map().On(kCopyGraphDib, [this] { OnCopyDib(); });
    Map().On(kCopyGraphEmf, [this] { OnCopyEmf(); });
    // The item of the current kind is ticked and greyed, so it cannot be chosen again.
    for (const auto& [id, kind] : {std::pair{kDrawXY, kGraphXY}, {kDrawPolar, kGraphPolar}, {kDrawRose, kGraphRose}})
        Map().OnUpdate(id, [this, kind = kind](platform::CmdUI& ui) {
            ui.Enable(m_kind != kind);
            ui.SetCheck(m_kind == kind);
        });
}

CGraphView::~CGraphView() = default;

void CGraphView::OnInitialUpdate() {
    QZ_View::OnInitialUpdate();
    m_extent = {32000, 48000};
    SetScrollSizes(platform::MapMode::HiMetric, m_extent);
    UpdateScreenDib();
}

void CGraphView::OnUpdate(platform::View*, long hint) {
    if (hint == 0 || (hint & kHintGraph) == 0)
        return;
    UpdateScreenDib();
    Refresh();
}

void CGraphView::SetTable(QZ_MultiVarObj* table) {
    m_table = table;
    // The callback kind (-1) and the image kind would keep Draw from reaching the table, so both
    // fall back to x-y; polar and rose stay. The shape drawn still follows the table's plotType.
    if (m_kind < 0 || m_kind == kGraphImage)
        m_kind = kGraphXY;
    UpdateScreenDib();
    Refresh();
}

void CGraphView::SetDrawRoutine(DrawCallback routine, void* data) {
    m_kind = kGraphRoutine;
    m_drawCallback = routine;
    m_drawCallbackData = data;
    Refresh();
}

void CGraphView::ShowElevationImage(const QZ_DemEx* grid, const QZ_Pal1C* colors) {
    FreeImage(m_image);
    if (!grid) {
        Refresh();
        return;
    }
    QZ_Pal1C scale;
    scale.SetLabel("H, m");
    const DemHeader& h = *grid->GetHeader();
    if (colors)
        scale.SetScale(h.Zmin, h.Zmax, colors->FirstHue(), colors->SecondHue(), colors->ScaleIndex());
    else
        scale.SetScale(h.Zmin, h.Zmax, 240.0, 20.0, 3);
    const int pages = grid->GetPageCount();
    // Four or more pages show index 2, fewer show the last page: 3 pages give index 2, 2 pages
    // give 1.
    const int page = pages < 4 ? pages - 1 : 2;
    grid->RenderPage(m_image, page, &scale, -1, 0, 1.0f);
    // The kind changes only once a usable image exists; a failed render leaves the previous kind
    // and asks for no repaint.
    if (m_image.IsAllocated() && m_image.Width() > 0 && m_image.Height() > 0) {
        m_kind = kGraphImage;
        Refresh();
    }
}

void CGraphView::Draw(platform::DC& dc) {
    if (width() < 10)
        return;
    // An image leaves the view in Text mode with pixel scroll sizes, so the other kinds restore
    // HiMetric and the page extent before drawing. Printing leaves the screen's scrolling alone.
    if (!dc.IsPrinting() && (GetMapMode() != platform::MapMode::HiMetric || GetTotalSize() != m_extent) &&
        m_kind != kGraphImage)
        SetScrollSizes(platform::MapMode::HiMetric, m_extent);
    switch (m_kind) {
    case kGraphRoutine:
        if (m_drawCallback)
            m_drawCallback(m_drawCallbackData, dc, m_marginX, m_marginY, m_page.cx, m_page.cy);
        return;
    case kGraphImage:
        DrawImage(dc);
        return;
    default:
        break;
    }
    if (!m_table)
        return;
    if (m_table->plotType == 0)
        DrawXYPlot(*m_table, dc, m_marginX, m_marginY, m_page.cx, m_page.cy, true);
    else if (m_table->plotType == 1)
        DrawPolarPlot(*m_table, dc, m_marginX, m_marginY, m_page.cx, m_page.cy);
    else
        DrawRosePlot(*m_table, dc, m_marginX, m_marginY, m_page.cx, m_page.cy);
}

void CGraphView::DrawImage(platform::DC& dc) {
    const int w = m_image.Width();
    const int h = m_image.Height();
    if (w <= 0 || h <= 0)
        return;
    const platform::Rect source{0, 0, w, h};
    if (dc.IsPrinting()) {
        // 120 mm wide, in printer pixels, a sixth of its size in from the corner.
        const platform::Size size = dc.LPtoDP(platform::Size{12000, h * 12000 / w});
        // The height keeps the proportions: 400 by 300 pixels gives 300 * 12000 / 400 = 9000, or
        // 90 mm. The conversion must come before the switch to Text mode, and abs drops the sign
        // that an upward y axis can give.
        const int dw = std::abs(size.cx);
        const int dh = std::abs(size.cy);
        dc.SetMapMode(platform::MapMode::Text);
        DrawImageDesc(dc, platform::Rect{dw / 6, dh / 6, dw / 6 + dw, dh / 6 + dh}, m_image, &source);
        return;
    }
    const platform::Size total{w, h};
    if (GetMapMode() != platform::MapMode::Text || GetTotalSize() != total)
        SetScrollSizes(platform::MapMode::Text, total);
    DrawImageDesc(dc, platform::Rect{0, 0, w, h}, m_image, &source);
}

// ---- Commands ----

void CGraphView::SetKind(int kind, int plotType) {
    // The kind is stored even without a table, but then no repaint is asked for.
    m_kind = kind;
    if (!m_table)
        return;
    m_table->plotType = plotType;
    Refresh();
}

void CGraphView::OnGraphXY() {
    SetKind(kGraphXY, 0);
}

void CGraphView::OnGraphPolar() {
    SetKind(kGraphPolar, 1);
}

void CGraphView::OnGraphRose() {
    SetKind(kGraphRose, 2);
}

int CGraphView::RunPropertySheet(CPPMap& page) {
    platform::PropertySheet sheet(kAppTitleString, this);
    sheet.AddPage(&page);
    return sheet.DoModal();
}

void CGraphView::OnGraphProperty() {
    CPPMap page;
    // The sheet works in whole millimetres, 100 HiMetric units each, with a positive top margin:
    // m_marginY = -1500 shows as 15 and returns as -1500. Integer division drops any remainder
    // below 100.
    page.sizeX = static_cast<unsigned>(m_page.cx / 100);
    page.sizeY = static_cast<unsigned>(m_page.cy / 100);
    page.marginX = m_marginX / 100;
    page.marginY = -m_marginY / 100;
    if (RunPropertySheet(page) != 1)
        return;
    m_page = {static_cast<int>(page.sizeX) * 100, static_cast<int>(page.sizeY) * 100};
    m_marginX = page.marginX * 100;
    m_marginY = -page.marginY * 100;
    SetScrollSizes(platform::MapMode::HiMetric, m_extent);
    if (SessionDocument* doc = SessionDocument::Of(this))
        doc->UpdateViews(static_cast<ViewUpdateHint>(m_hintMask));
    else
        Refresh();
}

void CGraphView::OnFont() {
    ChooseFont();
    Refresh();
}

void CGraphView::OnExport() {
    SaveToGraphicFile("");
}

void CGraphView::OnCopyDib() {
    CopyDib();
}

void CGraphView::OnCopyEmf() {
    CopyEmf();
}

platform::View::ContextPopup CGraphView::GetContextPopup() const {
    return {ids::kContextMenu, ids::kPopupGraph};
}

// ---- The x-range drag ----

QZ_Var1D* CGraphView::ZoomColumn(bool button) const {
    if (!m_table || m_table->plotType != 0)
        return nullptr;
    // While the mouse moves, a three-component axis always blocks the readout; for the buttons it
    // blocks only when it holds values, so an axis with count 0 still allows a drag.
    const QZ_Var1D* axis = m_table->GetColumnAxis();
    if (axis && axis->kind == kVarVector3 && !(button && axis->count <= 0))
        return nullptr;
    const int x = m_table->FindXColumn();
    return x >= 0 ? m_table->GetColumn(x) : nullptr;
}

// Linear from page units: the left margin gives displayMin, a point m_page.cx further right
// displayMax. With margin 2000, width 10000 and a range of 0 to 20, x = 7000 gives 5000 * 20 /
// 10000 = 10. Positions outside the plot are extrapolated, not clamped.
double CGraphView::ValueAt(const QZ_Var1D& column, int x) const {
    const double d0 = column.displayMin;
    const double d1 = column.displayMax;
    return d0 + static_cast<double>(x - m_marginX) * (d1 - d0) / m_page.cx;
}

void CGraphView::OnLButtonDown(platform::Point p, Qt::KeyboardModifiers) {
    if (const QZ_Var1D* column = ZoomColumn(true))
        m_zoomStart = ValueAt(*column, p.x);
}

void CGraphView::OnMouseMove(platform::Point p, Qt::MouseButtons) {
    const QZ_Var1D* column = ZoomColumn(false);
    if (!column)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", ValueAt(*column, p.x));
    if (QZ_Frame* frame = QZ_Frame::FrameOf(this))
        frame->SetStatusText(text, 0);
}

void CGraphView::OnLButtonUp(platform::Point p, Qt::KeyboardModifiers) {
    QZ_Var1D* column = ZoomColumn(true);
    // The distance counts from the left margin, not from the press: with margin 2000, a release at
    // x below 2300 is dropped.
    if (!column || p.x - m_marginX < kMinimumDrag)
        return;
    const double end = ValueAt(*column, p.x);
    // A click without a drag would leave an empty axis, which the plots cannot scale.
    if (end == m_zoomStart)
        return;
    m_zoomEnd = end;
    // The values keep the drag's order, so dragging from right to left on an ascending axis passes
    // the larger one first.
    column->SetRange(m_zoomStart, m_zoomEnd);
    Refresh();
    char text[96];
    std::snprintf(text, sizeof text, "%.4f\n%.4f", m_zoomStart, m_zoomEnd);
    platform::SetClipboardText(text);
}
