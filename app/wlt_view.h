#pragma once
// The "WVLT" page of the waveform window: the document's latest wavelet transform as a scalogram
// with the analysed samples above it, drawn by the transform itself into the cached page, and its
// save as a SEG-2 record of one trace per scale. It holds no analysis state of its own.

#include "plot/ui/qz_view.h"

class CKelmuDoc;

class CWLTView : public QZ_View {
    Q_OBJECT

public:
    CWLTView();
    ~CWLTView() override;
    CKelmuDoc* GetDocument() const;

    int m_plotWidth = 14000;  // 0.01 mm
    int m_plotHeight = 15000; // 0.01 mm

    // On hint 0 or kHintWavelet: the scroll sizes and the page rendered.
    void OnUpdate(platform::View* sender, long hint) override;
    void Draw(platform::DC& dc) override;

    // "Save WLT as SEG2": the record of WaveletRecord saved under the name asked for; no document
    // is opened. Enabled only while the document holds a wavelet result.
    void OnSaveWaveletSeg2();
    bool HasWaveletResult() const;

    ContextPopup GetContextPopup() const override;
};
