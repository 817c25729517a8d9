#pragma once
// The comparison pane in the middle of the waveform window's right column: the selected trace (red)
// over the reference trace (blue) in windows of one length, beside a square with the cross-plot of
// one against the other and its fitted line, whose slope is the amplitude ratio "As/Ar". The
// reference trace is the reference record's trace at the selected index when the document holds a
// reference record, else the compare trace of the target. Sliding with the left button moves the
// selection against the reference; clicks in the square step the selected trace; Ctrl- and
// Shift-releases place picks; menu 530 "Micro" sets the reference, matches, weights and subtracts.
//
// Drawing is in 0.01 mm with y up: the pane is x 0 .. W, y -H .. 0; the square x 0 .. S (S = H),
// the overlay area x S .. W. Every edit goes through the record session.

#include "platform/qt/document.h"
#include "session/view_hint.h"

#include <QPoint>

#include <cstdint>
#include <string>

class CKelmuDoc;
class QZ_WaveTrace;
struct WaveDisplay;

class CCompView : public platform::View {
    Q_OBJECT

public:
    CCompView();
    ~CCompView() override;
    CKelmuDoc* GetDocument() const;

    float m_xScale = 0.0f;     // 0.01 mm per sample in the overlay area, at every drawing
    int m_square = 0;          // S: the pane's height in 0.01 mm at the last drawing
    int m_pressX = 0;          // device x of the last left-button press
    int m_dragX = 0;           // device x of the last drag step
    int m_referenceStart = 0;  // first sample of the reference window
    double m_ratio = 0.0;      // As/Ar of the last drawing with a fit

    // OnUpdate with hint 0, then the reference window starts at the selection and the compare trace
    // is the selected one.
    void OnInitialUpdate() override;
    // On hint 0 or kHintCompare: a compare index past the traces back to 0, Set as Reference while
    // the document holds a reference record, and a repaint.
    void OnUpdate(platform::View* sender, long hint) override;
    // The 0.01 mm mapping of the drawing.
    void OnPrepareDC(platform::DC& dc) override;
    void OnDraw(platform::DC& dc) override;

    // The sample of the selected trace under the device point: selection start + (x - S) / x scale in
    // 0.01 mm, truncated; -1 without a selected trace. time, when given, gets the sample's time.
    std::int64_t PointToSample(QPoint device, double* time = nullptr) const;

    // Menu 530 "Micro".
    void OnSetAsReference();
    void OnMatchRefSel();
    void OnRemoveWavesUsingRef();
    void OnSetRelativeAmplitude();

    ContextPopup GetContextPopup() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void RegisterCommands();
    // The reference trace of the session; null when there is none.
    QZ_WaveTrace* ReferenceTrace() const;
    WaveDisplay* Display() const;
    void Hint(ViewUpdateHint hint);
    void SetStatus(const std::string& text, int pane);
    void SetCursorIndex(int index);
    void Activate();
    // After another trace was selected: with a reference record the shown window moves to the new
    // reference pick; the utility panel takes over the display settings.
    void FollowSelection();
};
