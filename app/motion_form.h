#pragma once
// The control form of the particle-motion window (dialog 5200 in a pane): a working copy of the
// document's motion settings. "&OK" stores it; "Polarization" finds the mean direction of the shown
// motion; "Rotation" stores, then turns the three components in place; "XZ.YZ.XY" returns the view
// to the coordinate planes in 2-D. A click never makes the form the frame's active view, so the
// tool bar keeps serving the motion pane; the form's buttons call the form itself.

#include "platform/data_exchange.h"
#include "platform/qt/document.h"

class CKelmuDoc;

class CFrmVwMotion : public platform::View {
    Q_OBJECT

public:
    CFrmVwMotion();
    ~CFrmVwMotion() override;
    CKelmuDoc* GetDocument() const;

    double m_azimuth = 0.0;
    double m_dip = 0.0;
    int m_position = 0;
    unsigned int m_step = 0;
    unsigned int m_length = 0;
    unsigned int m_xTrace = 0;
    unsigned int m_yTrace = 0;
    unsigned int m_zTrace = 0;
    unsigned int m_separation = 0;

    bool CanBeActive() const override { return false; }
    // The members and their controls, with the ranges checked; the trace numbers must name traces of
    // the record (traceCount of them).
    void DoDataExchange(platform::DataExchange& dx, int traceCount);
    // Members into the controls (save false) or back (true, the prompt shown on a refused value).
    bool UpdateData(bool save);

    // Hint 0 or kHintMotionForm: the members and the 2-D / 3-D buttons from the motion settings.
    void OnUpdate(platform::View* sender, long hint) override;
    void OnApply();
    void OnPolarization();
    void OnRotation();
    void OnCoordinatePlanes();
    // The 2-D / 3-D buttons, read and set directly.
    bool IsThreeD() const;
    void SetThreeD(bool threeD);
    // The page of the template's controls.
    QWidget& Page() const { return *m_page; }

private:
    QWidget* m_page = nullptr;
    void paintEvent(QPaintEvent* event) override;
};
