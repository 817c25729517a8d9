#pragma once
// The "PS" page of the waveform window: the selected trace against the compare trace over the shown
// window, their power spectra by segment-averaged FFT and by AR modelling with their ratio, the
// document's filter response and the AIC curve of the last change-point search. Its numbers come
// from the record session and session/spectrum_analysis.h, computed at each update it accepts and
// drawn once into the cached page; the paint only copies that picture. It owns the modeless
// "Filter design" dialog from its first use to its own end.

#include "plot/ui/qz_view.h"
#include "session/spectrum_analysis.h"
#include "session/view_hint.h"

#include <memory>

class CDlgFft;
class CKelmuDoc;

class CSpectrumView : public QZ_View {
    Q_OBJECT

public:
    CSpectrumView();
    ~CSpectrumView() override;
    CKelmuDoc* GetDocument() const;

    ChangePointResult m_changePoint;          // the AIC curve of the last search; index -1: none yet
    std::unique_ptr<float[]> m_arSelected;   // log10 AR power of the selected trace
    std::unique_ptr<float[]> m_arCompare;    // log10 AR power of the compare trace
    int m_arLength = kArSpectrumLength;      // AR spectrum points
    float m_traceXScale = 0.0f;              // plot width / shown count
    std::unique_ptr<CDlgFft> m_filterDialog; // made on first use

    // Scroll sizes from the spectrum settings, the frequency range to the selected trace's sampling
    // (kept without one), the page rendered.
    void OnInitialUpdate() override;
    // On hint 0 or kHintSpectrum: with kHintDataChanged the record counts an edit; the scroll sizes,
    // the AR and FFT spectra again, the change-point curve hidden, the page rendered.
    void OnUpdate(platform::View* sender, long hint) override;
    void Draw(platform::DC& dc) override;

    // The selected and the compare trace's AR spectra over the shown window; nothing without a
    // selected trace.
    void ComputeArSpectra();
    // The change-point search with that AR order on the selected trace (see FindTraceChangePoint);
    // the page rendered again, no other view told.
    void FindChangePoint(int order);
    // The dialog made on first use (owner: the main window), its band edges preset from the
    // selected trace's Nyquist frequency (kept without one), shown.
    void ShowFilterDialog();

    // "Create filter": without the dialog ShowFilterDialog; with it the document's filter designed
    // from its values and the page rendered again.
    void OnCreateFilter();
    // The designed filter applied to the selected trace, or to every trace; hint 11 when it was.
    void OnFiltering();
    void OnFilteringAll();
    // "Power Spectrum (AR) for all Traces": the record saved under the name asked for, and opened
    // as a new document only when the save succeeded.
    void OnArSpectraAllTraces();
    // "Save PSD data": the PSDATA02 file of the selected FFT spectrum.
    void OnSavePsData();

    ContextPopup GetContextPopup() const override;

protected:
    // The page rendered again whenever its tab comes forward: the traces it draws follow display
    // settings (the amplitude among them) whose edits send it no hint.
    void showEvent(QShowEvent* event) override;

private:
    void RegisterCommands();
    void DrawTraces(platform::DC& dc, const SpectrumSettings& s);
    void DrawSpectra(platform::DC& dc, const SpectrumSettings& s);
};
