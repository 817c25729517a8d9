/*
 * Shows the selected trace beside the comparison trace, and below them their power spectra and the
 * ratio of the two, or just the component spectra when hvRatio is set. OnUpdate does the
 * computing: it resizes the page, fills the view's two AR buffers, has the document compute its
 * FFT spectra and then renews the cached page. Drawing reads those results and recomputes none of
 * them, so a change to the data or settings must come through OnUpdate to be seen. The filter
 * commands go through a dialog that is created on first use and kept, with the filter itself held
 * by the document.
 */
#include "app/spectrum_view.h"

#include "app/dlg_fft.h"
#include "app/kelmu_doc.h"
#include "core/path_dialogs.h"
#include "core/text.h"
#include "platform/dc.h"
#include "platform/qt/app.h"
#include "platform/qt/main_frame.h"
#include "plot/axes.h"
#include "plot/poly_plot.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "wave/butterworth.h"
#include "wave/record_draw.h"
#include "wave/trace_draw.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

using platform::Rgb;

namespace {

constexpr int kLeft = 1500;
constexpr int kTop = -500;
constexpr char kArSaveTitle[] = "Save SPD Data";
constexpr char kArSaveFilter[] = "Seg2 File(*.sg2)|*.sg2|Text(*.txt)|*.txt|";
constexpr char kPsSaveTitle[] = "Save spectrum data";
constexpr char kPsSaveFilter[] = "Text File(*.ps0)|*.ps0||";

// The x title from the record's X/T title: its part from "(" (or ","), the frequency unit it
// implies, or the wavelength with that part.
std::string SpectrumXTitle(const char* timeTitle, bool frequencyAxis) {
    // The title must not be null, since a std::string is built from it directly.
    const std::string title = timeTitle;
    std::size_t from = title.find('(');
    if (from == std::string::npos)
        from = title.find(',');
    std::string part = from == std::string::npos ? std::string() : title.substr(from);
    if (!frequencyAxis)
        return "Wavelength " + part;
    // Upper case makes the unit tests below independent of case. The cast to unsigned char is
    // needed because toupper is undefined for negative char values.
    for (char& c : part)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The order matters, because "USEC" and "MSEC" both contain "SEC". A title "Time (msec)" gives
    // "(MSEC)" and so KHz; with the plain test first it would come out as Hz. A title with no such
    // unit, such as "Distance (m)", falls through to the wave number.
    if (part.find("USEC") != std::string::npos)
        return "Frequence, MHz";
    if (part.find("MSEC") != std::string::npos)
        return "Frequence, KHz";
    if (part.find("SEC") != std::string::npos)
        return "Frequence, Hz";
    return "Wave number";
}

// Gives a logical page coordinate, not a screen pixel. With f.left = 1, f.xScale = 4000 and an
// axis value of 2.5, a panel at 1500 gives 1500 + 6000 = 7500.
int PixelX(const SpectrumFrame& f, int panelX, double frequency) {
    return panelX + static_cast<int>((SpectrumAxisValue(f, frequency) - f.left) * f.xScale);
}

} // namespace

CSpectrumView::CSpectrumView()
    : m_arSelected(std::make_unique<float[]>(kArSpectrumSlots)),
      m_arCompare(std::make_unique<float[]>(kArSpectrumSlots)) {
    setObjectName(QStringLiteral("CSpectrumView"));
    m_hintMask = kHintSpectrum;
    m_marginX = 1500;
    m_marginY = -500;
    RegisterCommands();
}

// Defined here, where CDlgFft is a complete type, because destroying the unique_ptr to the dialog
// needs that.
CSpectrumView::~CSpectrumView() = default;

CKelmuDoc* CSpectrumView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

void CSpectrumView::RegisterCommands() {
    const std::pair<int, int> orders[] = {{ids::kChangePointOrder2, 2},
                                          {ids::kChangePointOrder5, 5},
                                          {ids::kChangePointOrder10, 10},
                                          {ids::kChangePointOrder20, 20}};
    for (auto [id, order] : orders)
        Map().On(id, [this, order = order] { FindChangePoint(order); });
    Map().On(ids::kArSpectraAllTraces, [this] { OnArSpectraAllTraces(); });
    Map().On(ids::kFilterDialog, [this] { ShowFilterDialog(); });
    Map().On(ids::kCreateFilter, [this] { OnCreateFilter(); });
    Map().On(ids::kFiltering, [this] { OnFiltering(); });
    Map().On(ids::kFilteringAll, [this] { OnFilteringAll(); });
    Map().On(ids::kSavePsData, [this] { OnSavePsData(); });
    Map().On(ids::kFileExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kEditCopyDib, [this] { CopyDib(); });
    Map().On(ids::kEditCopyEmf, [this] { CopyEmf(); });
    Map().On(ids::kChooseFont, [this] { ChooseFont(); });
}

platform::View::ContextPopup CSpectrumView::GetContextPopup() const {
    return {ids::kContextMenu, ids::kPopupModel};
}

void CSpectrumView::OnInitialUpdate() {
    QZ_View::OnInitialUpdate();
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    SpectrumSettings& s = *doc->GetSpectrumSettings();
    // Leaves room for two panels side by side, or one with hvRatio. A plot of 8000 by 6000 gives a
    // page of 20500 by 13000; DrawSpectra then has its lower edge at -10500 and the axis title at
    // -11700, inside the page. OnUpdate repeats this formula, so the two must be changed together.
    m_extent = {(s.hvRatio ? 1 : 2) * s.plotWidth + 1500 + 3000, static_cast<int>(s.plotHeight * 1.5) + 4000};
    SetScrollSizes(platform::MapMode::HiMetric, m_extent);
    // Without a selected trace the range stays as it is.
    if (const QZ_WaveTrace* t = doc->GetSelectedTrace(); t && t->GetSampleInterval() > 0.0) {
        // Opening the view overwrites the range held in the document's settings: an interval of
        // 0.01 gives 0.01 to 100. The lower end stays above zero, as a logarithmic axis needs.
        s.maxFrequency = static_cast<float>(1.0 / t->GetSampleInterval());
        s.minFrequency = 0.01f;
    }
    UpdateScreenDib();
}

void CSpectrumView::showEvent(QShowEvent* event) {
    QZ_View::showEvent(event);
    UpdateScreenDib();
}

void CSpectrumView::OnUpdate(platform::View*, long hint) {
    if (!HintReaches(hint, kHintSpectrum))
        return;
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    // A hint of 0 redraws the view but does not count as an edit.
    if (hint != 0 && (hint & kHintDataChanged) != 0)
        static_cast<void>(doc->Session().CountEdit(kHintSpectrum));
    const SpectrumSettings& s = *doc->GetSpectrumSettings();
    m_extent = {(s.hvRatio ? 1 : 2) * s.plotWidth + 1500 + 3000, static_cast<int>(s.plotHeight * 1.5) + 4000};
    SetScrollSizes(platform::MapMode::HiMetric, m_extent);
    // The AR buffers are not used while hvRatio is set, so the work is skipped then and they keep
    // their older contents.
    if (s.psdByAr && !s.hvRatio)
        ComputeArSpectra();
    doc->ComputeSpectra(0, s.fftWindow, 0);
    // The change-point curve belongs to the earlier data or window. With a count of -1 DrawTraces
    // adds no points to it.
    m_changePoint.count = -1;
    UpdateScreenDib();
    Invalidate();
}

// Fills the buffers with logarithmic spectra, which is why DrawSpectra subtracts them directly but
// takes log10 of the FFT values first. Both traces use the same window and m_arLength, so their
// bins can be compared one by one. Without a selected trace or display the buffers stay unchanged.
void CSpectrumView::ComputeArSpectra() {
    CKelmuDoc* doc = GetDocument();
    const WaveDisplay* d = doc ? doc->GetDisplay() : nullptr;
    const QZ_WaveTrace* sel = doc ? doc->GetSelectedTrace() : nullptr;
    if (!sel || !d)
        return;
    // The 64-bit sample count is limited before it is narrowed, so a negative count becomes 0 and
    // a huge one cannot wrap.
    const int n = static_cast<int>(std::clamp<std::int64_t>(d->sampleCount, 0, INT32_MAX));
    TraceArLogSpectrum(*sel, d->firstSample, n, m_arLength, m_arSelected.get());
    if (const QZ_WaveTrace* cmp = doc->GetCompareTrace())
        TraceArLogSpectrum(*cmp, d->firstSample, n, m_arLength, m_arCompare.get());
}

void CSpectrumView::FindChangePoint(int order) {
    CKelmuDoc* doc = GetDocument();
    const WaveDisplay* d = doc ? doc->GetDisplay() : nullptr;
    QZ_WaveTrace* sel = doc ? doc->GetSelectedTrace() : nullptr;
    if (!sel || !d)
        return;
    // A pick set is an edit of the record (saved or asked for on closing); no other view is told.
    if (FindTraceChangePoint(*sel, d->firstSample, d->sampleCount, order, doc->Session().GetAnalyser(),
                             m_changePoint))
        static_cast<void>(doc->Session().CountEdit(kHintNone));
    UpdateScreenDib();
    Invalidate();
}

// Creates the dialog once and shows the same one afterwards. Each call derives the four
// frequencies again from the selected trace, replacing what was entered for them, while the other
// values stay. An interval of 0.01 gives f = 50, and so fP 0, fL 5, fH 25 and fS 30.
void CSpectrumView::ShowFilterDialog() {
    if (!m_filterDialog) {
        platform::App* app = platform::App::Instance();
        m_filterDialog = std::make_unique<CDlgFft>(app ? app->MainWindow() : nullptr);
    }
    CKelmuDoc* doc = GetDocument();
    if (const QZ_WaveTrace* t = doc ? doc->GetSelectedTrace() : nullptr; t && t->GetSampleInterval() > 0.0) {
        const auto f = static_cast<float>(0.5 / t->GetSampleInterval());
        FftDialogValues& v = m_filterDialog->values;
        v.fP = 0.0f;
        v.fL = 0.1f * f;
        v.fH = 0.5f * f;
        v.fS = 0.6f * f;
    }
    m_filterDialog->UpdateData(false);
    m_filterDialog->Show();
}

void CSpectrumView::OnCreateFilter() {
    // The first use just opens the dialog with its starting values; the filter is designed when
    // the command is given again.
    if (!m_filterDialog) {
        ShowFilterDialog();
        return;
    }
    // Calls Show directly, because ShowFilterDialog would reset the frequencies before they are
    // read below.
    m_filterDialog->Show();
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    const FftDialogValues& v = m_filterDialog->values;
    doc->DesignFilter(v.type, v.fP, v.fL, v.fH, v.fS, v.ap, v.as);
    UpdateScreenDib();
    Invalidate();
}

void CSpectrumView::OnFiltering() {
    CKelmuDoc* doc = GetDocument();
    if (doc && doc->GetTraceCount() > 0)
        doc->UpdateViews(doc->Session().FilterTrace(doc->GetSelectedIndex()));
}

void CSpectrumView::OnFilteringAll() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || doc->GetTraceCount() <= 0)
        return;
    // The hints are gathered so that the views are updated once after the loop, not once per
    // trace. One filtered trace is enough for kHintFiltered, and a trace that yields kHintNone
    // does not stop the others.
    ViewUpdateHint hint = kHintNone;
    for (int i = 0; i < doc->GetTraceCount(); ++i)
        if (doc->Session().FilterTrace(i) != kHintNone)
            hint = kHintFiltered;
    doc->UpdateViews(hint);
}

void CSpectrumView::OnArSpectraAllTraces() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    // The name is asked for before the spectra are computed, so cancelling costs no work.
    const std::string name = AskSaveFileName(kArSaveTitle, kArSaveFilter, static_cast<QWidget*>(this));
    if (name.empty())
        return;
    std::unique_ptr<QZ_WaveData> record = ArSpectraRecord(doc->Session());
    if (!record)
        return;
    Invalidate();
    // The record is freed when the method ends; what gets opened is the saved file, so a failed
    // save must stop here.
    if (!record->SaveTo(name))
        return;
    if (platform::App* app = platform::App::Instance())
        app->OpenDocumentFile(name);
}

void CSpectrumView::OnSavePsData() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    const std::string name = AskSaveFileName(kPsSaveTitle, kPsSaveFilter, static_cast<QWidget*>(this));
    if (!name.empty())
        WritePsData(name, doc->Session());
}

void CSpectrumView::Draw(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    // DrawTraces and DrawSpectra use the document without testing it, so they rely on this check.
    if (!doc || width() < 10 || doc->GetTraceCount() <= 0)
        return;
    SpectrumSettings& s = *doc->GetSpectrumSettings();
    dc.SetBkMode(platform::BackgroundMode::Transparent);
    if (s.hvRatio) {
        DrawComponentSpectra(*doc->GetWaveData(), dc, kLeft, kTop, doc->GetSelectedIndex(), s);
        return;
    }
    DrawTraces(dc, s);
    DrawSpectra(dc, s);
}

void CSpectrumView::DrawTraces(platform::DC& dc, const SpectrumSettings& s) {
    CKelmuDoc* doc = GetDocument();
    const WaveDisplay* d = doc->GetDisplay();
    const QZ_WaveTrace* sel = doc->GetSelectedTrace();
    if (!d || !sel || d->sampleCount <= 0)
        return;
    const int w = s.plotWidth, h = s.plotHeight;
    const auto first = static_cast<int>(d->firstSample);
    // The limit keeps first + n within an int, since that sum is used as the end of the drawn
    // range.
    const auto n = static_cast<int>(std::min<std::int64_t>(d->sampleCount, INT32_MAX - first));
    // Both traces share this scale, so equal distances mean equal numbers of samples. With a width
    // of 8000 and 2000 samples each takes 4 units, and a pick 500 samples into the window stands
    // at 1500 + 2000 = 3500.
    m_traceXScale = static_cast<float>(w) / static_cast<float>(n);
    const int y0 = kTop - h / 4;
    dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    auto drawTrace = [&](const QZ_WaveTrace& t, int x, platform::ColorRef color, const char* label) {
        const auto yScale = static_cast<float>(t.GetDescale() * d->ampZoom * 2.0);
        DrawSegment(t, dc, x, y0, first, first + n, m_traceXScale, yScale, 0, 10, color, 0);
        dc.SetTextColor(platform::kBlack);
        dc.TextOut(x, kTop - h / 2, Format(label, t.GetChannelNumber()));
    };
    drawTrace(*sel, kLeft, platform::kBlack, "Sel:Trc(%d)");
    if (const QZ_WaveTrace* cmp = doc->GetCompareTrace())
        drawTrace(*cmp, kLeft + w + 1000, Rgb(255, 0, 0), "/Ref:Trc(%d)");
    const int pick = sel->GetPickP();
    // Both comparisons are strict, so a pick exactly on the first sample of the window has no
    // mark.
    if (first < pick && pick < first + n) {
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 0, Rgb(255, 0, 0)});
        const int x = kLeft + static_cast<int>((pick - first) * m_traceXScale);
        dc.MoveTo(x, y0 + 250);
        dc.LineTo(x, y0 - 250);
    }
    const ChangePointResult& cp = m_changePoint;
    // An index outside the stored values means there is no result to draw, and the check also
    // guards the access to aic[cp.index] below.
    if (cp.index < 0 || cp.index >= static_cast<int>(cp.aic.size()))
        return;
    const int base = -1000;
    // Places the curve relative to its value at cp.index, which falls half a plot height below
    // base; a value 1000 higher reaches base. With h = 6000 the step is 3, so if aic[index] is
    // -5000 that point lies at -4000 and a value of -4500 lies at -2500.
    const double top = cp.aic[static_cast<std::size_t>(cp.index)] + 1000.0;
    const double step = h * 0.5 / 1000.0;
    QZ_PolyPlot curve;
    // Bounded by the stored values as well as by the count, and the -1 set in OnUpdate makes the
    // loop empty.
    const int count = std::min<int>(cp.count, static_cast<int>(cp.aic.size()));
    for (int k = 0; k < count; ++k)
        curve.Add(kLeft + static_cast<int>((cp.start + k) * m_traceXScale),
                  base - static_cast<int>((top - cp.aic[static_cast<std::size_t>(k)]) * step));
    curve.DrawLine(dc, platform::PenStyle::Solid, 10, Rgb(255, 0, 255), true, false);
    dc.TextOut(2500, base - h / 4, Format("AR order: %d", cp.order));
}

void CSpectrumView::DrawSpectra(platform::DC& dc, const SpectrumSettings& s) {
    CKelmuDoc* doc = GetDocument();
    const QZ_WaveTrace* sel = doc->GetSelectedTrace();
    if (!sel)
        return;
    const double dt = sel->GetSampleInterval();
    const SpectrumFrame f = SpectrumPlotFrame(s, dt, m_arLength);
    if (!f.panels)
        return;
    const int w = s.plotWidth, h = s.plotHeight;
    // The lower edge of both spectrum panels, from which the curves rise. For h = 6000 it is
    // -10500, so the panels start at -4500, 1000 below the trace area that ends at -3500.
    const int e = static_cast<int>(kTop - h * 0.5 - 1000 - h);
    const int right = kLeft + w + 1000;
    // The log-log frames take their horizontal limits as ints while PixelX uses f.left uncut, so
    // the limits must be whole decades here or the curves would be shifted against the grid.
    if (f.logX) {
        DrawLogLogFrame(dc, kLeft, e, w, h, static_cast<int>(f.left), static_cast<int>(f.right), s.psdMinDecade,
                        s.psdMaxDecade, "", "");
        DrawLogLogFrame(dc, right, e, w, h, static_cast<int>(f.left), static_cast<int>(f.right), s.ratioMinDecade,
                        s.ratioMaxDecade, "", "");
    } else {
        DrawSemiLogFrame(dc, kLeft, e, w, h, static_cast<float>(f.left), static_cast<float>(f.right),
                         s.psdMinDecade, s.psdMaxDecade, "", "PSD");
        DrawSemiLogFrame(dc, right, e, w, h, static_cast<float>(f.left), static_cast<float>(f.right),
                         s.ratioMinDecade, s.ratioMaxDecade, "", "PSD(sel)/PSD(ref)");
    }
    dc.SetTextColor(platform::kBlack);
    dc.SetTextAlign(platform::TextAlign::Center | platform::TextAlign::Top);
    dc.TextOut(kLeft + w / 2, e - 1200, SpectrumXTitle(doc->GetFileHeader()->TIMEUNITS, f.frequencyAxis));

    const int psdMin = s.psdMinDecade, ratioMin = s.ratioMinDecade;
    const int m = doc->GetSpectrumSegmentLength();
    const std::vector<float>& fsel = doc->GetSelectedSpectrum();
    const std::vector<float>& fref = doc->GetCompareSpectrum();
    // The m bins share the range up to half the sampling rate: an interval of 0.01 and m = 500
    // give steps of 0.1 up to 50.
    const double df = m > 0 ? 0.5 / (m * dt) : 0.0;
    // Computed even when the FFT curve is off, because the AR part takes its starting bin for the
    // peak search from it.
    const BinSpan fft = SpectrumBins(f, df, m, FirstFftBin(f));
    auto y = [e](double value, int scale) { return e + static_cast<int>(value * scale); };
    if (s.psdByFft && m > 0 && fsel.size() >= static_cast<std::size_t>(m)) {
        // Raises the curves so that the decade psdMin lies on the lower edge. Normalizing also
        // subtracts the logarithm of the largest value found: with psdMin = -4 and a largest value
        // of 100 the offset is 2, and a bin of 100 stands 4 decades up, where level 1 is on the
        // axis. The comparison curve gets the same offset, so the distance between the curves is
        // kept.
        double offset = -psdMin;
        if (s.normalize && fft.count > 0)
            offset -= std::log10(*std::max_element(fsel.begin(), fsel.begin() + fft.count) + 1e-25);
        const bool withCompare = fref.size() >= static_cast<std::size_t>(m);
        QZ_PolyPlot a, b, ratio;
        for (int k = fft.first; k < fft.first + fft.count; ++k) {
            const int x = PixelX(f, kLeft, k * df);
            // The small term keeps log10 finite for an empty bin, which then counts as -25.
            const double ls = std::log10(fsel[static_cast<std::size_t>(k)] + 1e-25);
            a.Add(x, y(ls + offset, f.psdYScale));
            if (!withCompare)
                continue;
            const double lr = std::log10(fref[static_cast<std::size_t>(k)] + 1e-25);
            b.Add(x, y(lr + offset, f.psdYScale));
            // A ratio of two values is a difference of their logarithms, so the offset does not
            // enter here and normalizing leaves this curve unchanged.
            ratio.Add(PixelX(f, right, k * df), y(ls - lr - ratioMin, f.ratioYScale));
        }
        a.DrawLine(dc, platform::PenStyle::Solid, 20, Rgb(0, 0, 255), true, false);
        b.DrawLine(dc, platform::PenStyle::Solid, 20, Rgb(255, 0, 0), true, false);
        ratio.DrawLine(dc, platform::PenStyle::Solid, 20, Rgb(255, 0, 255), true, false);
    }
    if (s.psdByAr) {
        const float* as = m_arSelected.get();
        const float* ar = m_arCompare.get();
        // Kept within the AR buffers, since the FFT's first bin may lie beyond their last one.
        const int peakFrom = std::min(fft.first, m_arLength - 1);
        double offset = -psdMin;
        if (s.normalize)
            offset -= as[PeakBin(as, peakFrom, m_arLength)];
        const BinSpan bins = SpectrumBins(f, f.arStep, m_arLength, FirstFftBin(f));
        QZ_PolyPlot a, b, ratio;
        for (int k = bins.first; k < bins.first + bins.count; ++k) {
            const int x = PixelX(f, kLeft, k * f.arStep);
            a.Add(x, y(offset + as[k], f.psdYScale));
            b.Add(x, y(offset + ar[k], f.psdYScale));
        }
        const RatioSpan r = ArRatioBins(as, ar, m_arLength, peakFrom, bins, s.matchPeaks != 0);
        // The shift pairs different bins of the two spectra: with a shift of 3, bin 40 of the
        // selected trace is compared with bin 43 of the other. k + r.shift has to stay inside the
        // buffer over the whole span that ArRatioBins returns.
        for (int k = r.first; k < r.first + r.count; ++k)
            ratio.Add(PixelX(f, right, k * f.arStep), y(as[k] - ar[k + r.shift] - ratioMin, f.ratioYScale));
        a.DrawLine(dc, platform::PenStyle::Solid, 40, Rgb(255, 0, 125), true, false);
        b.DrawLine(dc, platform::PenStyle::Solid, 40, Rgb(255, 0, 125), true, false);
        ratio.DrawLine(dc, platform::PenStyle::Solid, 40, Rgb(125, 255, 124), true, false);
    }
    const QZ_ButterworthFilter* filter = doc->GetFilter();
    if (filter && filter->GetResponse() && filter->GetResponseCount() > 0) {
        const int c = filter->GetResponseCount();
        const double dfc = 0.5 / (c * dt);
        QZ_PolyPlot response;
        for (int k = 0; k < c; ++k) {
            // Uses the middle of each response bin, so the first frequency is above zero and has a
            // logarithm. With 500 values and an interval of 0.01 the bins are 0.1 wide and the
            // first point is at 0.05.
            const double frequency = (k + 0.5) * dfc;
            if (SpectrumAxisValue(f, frequency) > f.right)
                break;
            // Levels below the panel are held on its lower edge. With psdMin = -4 a response of 1
            // lies 4 decades up, and one of 0.00001 is drawn at 0.
            const double level = std::max(0.0, std::log10(filter->GetResponse()[k] + 1e-15) - psdMin);
            response.Add(PixelX(f, kLeft, frequency), y(level, f.psdYScale));
        }
        response.DrawLine(dc, platform::PenStyle::Solid, 40, Rgb(255, 0, 0), true, false);
    }
}
