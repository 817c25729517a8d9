#pragma once
// "Create New Trace Section" (template 5110): the traces, S, the weighting window, the 8x8 box and the
// jump of a section combined from dropped files. It has no OK button: each of the four combination
// buttons closes it with its own id once every value passes its check; Cancel closes it with 2, and
// Enter (on no button) with 1 after the checks, as OK would.

#include "formats/trace_section.h"
#include "platform/qt/template_dialog.h"

class CDlgCombine : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kS = 2320;
    static constexpr int kTrace1 = 2560;
    static constexpr int kTrace2 = 2570;
    static constexpr int kWindowLength = 2700;
    static constexpr int kSet8x8 = 1460;
    static constexpr int kJump = 2120;

    explicit CDlgCombine(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    // The values as the combination takes them.
    TraceSectionValues Values() const;

    float s = 0.0f;            // -1000 .. 1000
    int trace1 = 0;            // 1 .. 512
    int trace2 = 0;            // 1 .. trace2Maximum
    float windowLength = 1.0f; // 0.01 .. 100
    int set8x8 = 0;
    int jump = 0; // 1 .. 100
    // The waveform view's drop takes trace #2 up to 9999, the file's last trace.
    int trace2Maximum = 512;

protected:
    // The combination buttons: the values checked and stored, then closed with the button's id.
    void OnCommand(int id) override;
    // Enter presses the button that has the focus, else closes as OK would.
    void keyPressEvent(QKeyEvent* event) override;
};
